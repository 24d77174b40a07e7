#pragma once
// The ODBC data sources of the tests. The legacy data source Kova96: the SQLite ODBC driver over one
// database file, written by scripts/make-legacy-dsn.sh into ini files of a
// scratch folder that this process's ODBC calls read instead of the machine's.
#include <string>

namespace kova::testing {

class LegacyDsn {
 public:
  // Points Kova96 at database_file (a native path); throws when the driver is
  // missing. The driver manager keeps what it read of the ini files while any
  // ODBC session of the process is open: set up a new file only when none is.
  explicit LegacyDsn(const std::string& database_file);
  // Kova96 names no data source again.
  ~LegacyDsn();
  LegacyDsn(const LegacyDsn&) = delete;
  LegacyDsn& operator=(const LegacyDsn&) = delete;

  // Whether the SQLite ODBC driver can be found on this machine.
  static bool driver_installed();
};

// The data source KovaServer for tests: PostgreSQL's ODBC driver reaching
// the test server (KOVA_TEST_PG_URL) over the local socket, in the same ini
// files as Kova96. The URL of a session of the district's administrator
// KOVA on one of the server's databases (made by TestDatabase); throws when
// the driver or the server is missing.
std::string server_odbc_url(const std::string& database);
// Whether PostgreSQL's ODBC driver can be found on this machine.
bool server_odbc_driver_installed();

}  // namespace kova::testing
