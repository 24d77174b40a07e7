#pragma once
// What the tool tests share: a scratch folder, a logged-on session on a real
// database file, and the headless front end running a script in-process.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/launcher/modules.h"
#include "runtime/sql/sql.h"

namespace kova::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag = "kova");
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file as its bytes stand; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The host's side of a tool test: tran_orcl connected to url, the globals set,
// drive C: mapped into the scratch folder, the modules loaded from the build.
class HostSession {
 public:
  explicit HostSession(const std::string& url, const std::string& user = "KOVA", const std::string& password = "kova",
                       const std::string& connect_string = "");
  ~HostSession();
  sql::Transaction& tran() { return tran_; }
  const std::filesystem::path& drive_c() const { return scratch_.path(); }
  // Runs the script through the headless front end; returns what it printed.
  // *exit_code gets the runner's result (0 when every line ran).
  std::string run(const std::string& script, int* exit_code = nullptr);

 private:
  ScratchFolder scratch_;
  sql::Transaction tran_;
  host::Modules modules_;
};

// The test server's admin URL (KOVA_TEST_PG_URL); throws when none is given.
std::string server_admin_url();

// The engines every engine test is listed for, "sqlite" and "postgresql",
// whatever the environment: the list of tests is taken when they are built,
// not when they run.
std::vector<std::string> test_engines();

// Whether a test on the engine is skipped here: a server engine ("postgresql",
// "odbc" on the server) when no server is given, outside CI. Under CI (CI or
// KOVA_TEST_REQUIRE_PG set) nothing is skipped, so a missing server fails the
// server tests rather than leave a green run in which no server path ran.
bool engine_skipped(const std::string& engine);

// Skips the running test when engine_skipped(engine); in a fixture's SetUp or the test body.
#define KOVA_SKIP_WITHOUT_ENGINE(engine) \
  if (::kova::testing::engine_skipped(engine)) GTEST_SKIP() << "no test server (KOVA_TEST_PG_URL)"

// A fresh, empty database: a file in a scratch folder, or a new database on the
// test server, dropped again at the end. On the server the database is set up
// as create-demo sets up a district's (the roles, the district's groups, only
// CONNECT logging on), and the district's administrator KOVA (password kova),
// made as create-demo makes it and no superuser, is who url() logs on as; a
// HostSession logs on to it as KOVA as the host does on the embedded engine.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& engine);
  // A fresh database holding what `original` holds now: its file copied, or
  // on the server a database made with it as the template (no session may be
  // open on the original then), set up as above, with the district's tables'
  // rights given to this database's groups as well.
  TestDatabase(const std::string& engine, const TestDatabase& original);
  ~TestDatabase();
  // The district's administrator on the server; the file on the embedded engine.
  const std::string& url() const { return url_; }
  // The server's superuser on the database, for the set-up only a superuser
  // may do (a server setting); empty for a file.
  const std::string& admin_url() const { return admin_url_; }
  const std::string& engine() const { return engine_; }
  // The server database's name (empty for a file).
  const std::string& server_database() const { return server_database_; }

 private:
  TestDatabase(const std::string& engine, const TestDatabase* original);
  void create_server_database(const std::string& template_database);
  std::string engine_;
  std::string url_;
  std::string admin_url_;
  std::string server_database_;
  ScratchFolder scratch_;
};

// A database of the engine filled by `fill` (given its url), made once for
// the whole test program under the name `what` and kept until the program
// ends: a test that does not change it reads it, one that does works on a
// copy (TestDatabase(engine, original)).
const TestDatabase& shared_database(const std::string& what, const std::string& engine,
                                    const std::function<void(const std::string& url)>& fill);

// Ends every session on a database of the test server, as a server that
// stops would; returns how many it ended.
long end_server_sessions(const std::string& database);

// A URL for a logon over the network to a database of the test server, where
// the password is checked (the admin's socket logons are trusted).
std::string server_network_url(const std::string& database, const std::string& user);

// The lines of a transcript that start with one of the prefixes, in their
// order: what a test compares where the order of what was shown matters.
std::vector<std::string> lines_starting(const std::string& transcript, const std::vector<std::string>& prefixes);

// A SQLite database file made from statements (one per element), for small fixtures.
void run_statements(sql::Transaction& session, const std::vector<std::string>& statements);

// Each table's rows as sorted texts (null written <null>), so two states of a
// database compare whatever order the engine gives; a table it lacks is left out.
using TableRows = std::map<std::string, std::vector<std::string>>;
TableRows table_rows(const std::string& url, const std::vector<std::string>& tables);

// The demo district, small (a few schools a year), in the database of url; throws on failure.
void create_small_demo(const std::string& url);

// A login role of the test server with this password, a district
// administrator as create-demo makes KOVA; made once for the whole server.
void create_server_login(const std::string& name, const std::string& password);

}  // namespace kova::testing
