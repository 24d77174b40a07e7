#pragma once
// A fresh database on each engine a statement can reach: the embedded one,
// the server through libpq, and ODBC to the server and to an SQLite file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/support.h"
#ifdef KOVA_ODBC_BACKEND
#include "tests/support/odbc_dsn.h"
#endif

namespace kova::testing {

inline std::vector<std::string> every_engine() {
  auto engines = test_engines();
#ifdef KOVA_ODBC_BACKEND
  if (server_odbc_driver_installed()) engines.push_back("odbc_server");
  if (LegacyDsn::driver_installed()) engines.push_back("odbc_sqlite");
#endif
  return engines;
}

inline bool on_server(const std::string& engine) { return engine == "postgresql" || engine == "odbc_server"; }

// The database of one of every_engine() and the URL that reaches it.
struct EngineDatabase {
  explicit EngineDatabase(const std::string& engine)
      : db(std::make_unique<TestDatabase>(on_server(engine) ? "postgresql" : "sqlite")), url(db->url()) {
#ifdef KOVA_ODBC_BACKEND
    if (engine == "odbc_server") url = server_odbc_url(db->server_database());
    if (engine == "odbc_sqlite") {
      dsn = std::make_unique<LegacyDsn>(db->url().substr(db->url().find(':') + 1));
      url = "odbc:DSN=Kova96";
    }
#endif
  }

  std::unique_ptr<TestDatabase> db;
#ifdef KOVA_ODBC_BACKEND
  std::unique_ptr<LegacyDsn> dsn;
#endif
  std::string url;
};

}  // namespace kova::testing
