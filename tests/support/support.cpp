// The tests' shared parts: scratch folders, databases, host sessions and fixtures.
#include "tests/support/support.h"

#include "host/launcher/session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "frame/frame.h"
#include "host/script/runner.h"
#include "runtime/os/os.h"
#include "schema/schema.h"
#include "schema/writer.h"

namespace kova::testing {

ScratchFolder::ScratchFolder(const std::string& tag) {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

HostSession::HostSession(const std::string& url, const std::string& user, const std::string& password,
                         const std::string& connect_string)
    : scratch_("kova-drive"), modules_(KOVA_BINARY_DIR "/lib") {
  os::set_drive_folder('C', scratch_.path().string());
  host::Logon logon;
  logon.db_url = url;
  if (!host::map_programs(logon, nullptr)) throw std::runtime_error("cannot map the programs");
  sql::ConnectOptions o;
  o.url = url;
  o.user = user;
  o.password = password;
  if (tran_.connect(o) != sql::kSuccess) throw std::runtime_error("cannot connect " + url + ": " + tran_.error_text);
  auto& h = frame::host();
  h.tran_orcl = &tran_;
  h.usr_name = user;
  h.usr_pass = password;
  h.cnt_string = connect_string;
}

HostSession::~HostSession() {
  frame::host().tran_orcl = nullptr;
  os::set_today(std::nullopt);
}

std::string HostSession::run(const std::string& script, int* exit_code) {
  std::ostringstream out;
  std::istringstream in(script);
  int rc;
  {
    script::Runner runner(modules_, out);
    rc = runner.run(in);
  }
  if (exit_code) *exit_code = rc;
  return out.str();
}

namespace {
bool set(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v && std::string(v) != "0" && std::string(v) != "false";
}

bool server_given() {
  const char* pg = std::getenv("KOVA_TEST_PG_URL");
  return pg && *pg;
}
}  // namespace

std::string server_admin_url() {
  if (!server_given())
    throw std::runtime_error(
        "no test server: KOVA_TEST_PG_URL is not set, and under CI (CI or KOVA_TEST_REQUIRE_PG) "
        "the server tests must run; scripts/test.sh starts one");
  return std::getenv("KOVA_TEST_PG_URL");
}

std::vector<std::string> test_engines() { return {"sqlite", "postgresql"}; }

bool engine_skipped(const std::string& engine) {
  return engine != "sqlite" && !server_given() && !set("CI") && !set("KOVA_TEST_REQUIRE_PG");
}

namespace {
// The test server's URL for the database, logged on as the user (the admin when empty).
std::string server_url_for(const std::string& database, const std::string& user = "") {
  std::string admin = server_admin_url();
  std::string url = admin.substr(0, admin.rfind('/') + 1) + database;
  if (user.empty()) return url;
  const std::string scheme = "postgresql://";
  return scheme + user + url.substr(url.find('@'));
}

// The district's administrator's account, the one create-demo makes.
const char* const kDistrictAdministrator = "kova";

// Roles belong to the whole server, and test programs run side by side: the
// set-up of roles runs one at a time, under a lock of the admin's database
// (a lock of the test's own database would not meet another test's).
class RoleSetUpLock {
 public:
  RoleSetUpLock() {
    if (admin_.connect({server_admin_url()}) != sql::kSuccess) throw std::runtime_error(admin_.error_text);
    long taken = 0;
    if (admin_.select_into("Select Count(pg_advisory_lock(20261231)) From dual", {}, taken) != sql::kSuccess)
      throw std::runtime_error("cannot take the lock of the roles: " + admin_.error_text);
  }
  ~RoleSetUpLock() { admin_.disconnect(); }  // the lock ends with its session

 private:
  sql::Transaction admin_;
};

long admin_count(sql::Transaction& admin, const std::string& query, const std::string& name) {
  long n = 0;
  if (admin.select_into(query, {name}, n) != sql::kSuccess) throw std::runtime_error(admin.error_text);
  return n;
}

// A login role with the password, made as create-demo makes its account: the
// roles CONNECT, RESOURCE and DBA and the right to make accounts, no superuser.
// Servers that older tests ran on hold such a role as a superuser: it is made
// the account it should be.
void make_district_administrator(sql::Transaction& admin, const std::string& name, const std::string& password) {
  std::string error;
  if (schema::create_server_account(admin, name, password, &error) != 1) throw std::runtime_error(error);
  const bool as_made = admin_count(admin,
                                   "Select Count(*) From pg_roles u Where u.rolname = Lower(:n) And u.rolcanlogin "
                                   "And u.rolcreaterole And Not u.rolsuper And (Select Count(*) From pg_auth_members m "
                                   "Join pg_roles r On r.oid = m.roleid Where m.member = u.oid And r.rolname In "
                                   "('connect', 'resource', 'dba')) = 3",
                                   name) == 1;
  if (as_made) return;
  std::string literal = "'";
  for (char c : password) literal += c == '\'' ? std::string("''") : std::string(1, c);
  run_statements(admin, {"Alter Role " + name + " Login NoSuperuser CreateRole Password " + literal + "'",
                         "Grant connect, resource, dba To " + name});
}
}  // namespace

std::string server_network_url(const std::string& database, const std::string& user) {
  std::string admin = server_admin_url();
  auto slash = admin.rfind('/');
  auto colon = admin.rfind(':', slash);
  std::string port = admin.substr(colon + 1, slash - colon - 1);
  return "postgresql://" + user + "@127.0.0.1:" + port + "/" + database;
}

TestDatabase::TestDatabase(const std::string& engine) : TestDatabase(engine, nullptr) {}

TestDatabase::TestDatabase(const std::string& engine, const TestDatabase& original)
    : TestDatabase(engine, &original) {}

TestDatabase::TestDatabase(const std::string& engine, const TestDatabase* original)
    : engine_(engine), scratch_("kova-db") {
  if (original && original->engine() != engine)
    throw std::runtime_error("a " + engine + " database cannot copy a " + original->engine() + " one");
  if (engine == "sqlite") {
    url_ = "sqlite:" + scratch_.file("main.db");
    if (original) {
      std::filesystem::copy_file(original->url().substr(std::string("sqlite:").size()), scratch_.file("main.db"));
      return;
    }
    sql::Transaction t;
    if (t.connect({url_, "", "", true}) != sql::kSuccess) throw std::runtime_error(t.error_text);
    return;
  }
  if (engine != "postgresql") throw std::runtime_error("no test database for the engine " + engine);
  std::random_device rd;
  server_database_ = "kova_test_" + std::to_string(rd()) + std::to_string(rd() % 1000);
  create_server_database(original ? original->server_database() : "");
  admin_url_ = server_url_for(server_database_);
  // What the server's admin does for a district before its administrator
  // takes over: the roles, the district's groups and rights, the account.
  RoleSetUpLock lock;
  sql::Transaction setup;
  if (setup.connect({admin_url_}) != sql::kSuccess) throw std::runtime_error(setup.error_text);
  std::string error;
  if (schema::create_server_roles(setup, &error) != 1) throw std::runtime_error(error);
  // The copy's tables came with the rights of the original's groups only.
  if (original && (schema::grant_district_rights(setup, schema::main_tables(), &error) != 1 ||
                   setup.commit() != sql::kSuccess))
    throw std::runtime_error(error.empty() ? setup.error_text : error);
  make_district_administrator(setup, kDistrictAdministrator, "kova");
  url_ = server_url_for(server_database_, kDistrictAdministrator);
}

// The server copies a template only while no session is on it; the last
// session of the original's set-up may still be closing on the server's side.
void TestDatabase::create_server_database(const std::string& template_database) {
  sql::Transaction admin;
  if (admin.connect({server_admin_url()}) != sql::kSuccess) throw std::runtime_error(admin.error_text);
  const std::string statement =
      "Create Database " + server_database_ + (template_database.empty() ? "" : " Template " + template_database);
  for (int attempt = 0;; ++attempt) {
    if (admin.execute(statement) == sql::kSuccess) return;
    if (template_database.empty() || attempt == 50 || admin.error_text.find("is being accessed") == std::string::npos)
      throw std::runtime_error(admin.error_text);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {
// Dropped when the program ends, before the parts the drop needs (the
// session's engines, made before the first of these) are destroyed: an exit
// handler registered after them runs before their destructors.
using SharedDatabases = std::map<std::pair<std::string, std::string>, std::unique_ptr<TestDatabase>>;
SharedDatabases* shared_databases = nullptr;
void drop_shared_databases() {
  delete shared_databases;
  shared_databases = nullptr;
}
}  // namespace

const TestDatabase& shared_database(const std::string& what, const std::string& engine,
                                    const std::function<void(const std::string& url)>& fill) {
  if (shared_databases) {
    auto known = shared_databases->find({what, engine});
    if (known != shared_databases->end()) return *known->second;
  }
  auto fresh = std::make_unique<TestDatabase>(engine);
  fill(fresh->url());
  if (!shared_databases) {
    shared_databases = new SharedDatabases;
    std::atexit(drop_shared_databases);
  }
  auto& kept = (*shared_databases)[{what, engine}];
  kept = std::move(fresh);
  return *kept;
}

TestDatabase::~TestDatabase() {
  if (server_database_.empty()) return;
  sql::Transaction admin;
  if (admin.connect({server_admin_url()}) == sql::kSuccess)
    admin.execute("Drop Database If Exists " + server_database_ + " With (Force)");
}

long end_server_sessions(const std::string& database) {
  sql::Transaction admin;
  if (admin.connect({server_admin_url()}) != sql::kSuccess) throw std::runtime_error(admin.error_text);
  long ended = 0;
  if (admin.select_into("Select Count(pg_terminate_backend(pid)) From pg_stat_activity Where datname = :db", {database},
                        ended) != sql::kSuccess)
    throw std::runtime_error(admin.error_text);
  return ended;
}

std::vector<std::string> lines_starting(const std::string& transcript, const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);)
    if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return line.rfind(p, 0) == 0; }))
      lines.push_back(line);
  return lines;
}

void run_statements(sql::Transaction& session, const std::vector<std::string>& statements) {
  for (const auto& s : statements) {
    if (session.execute(s) != sql::kSuccess)
      throw std::runtime_error("fixture statement failed: " + s + ": " + session.error_text);
  }
  session.commit();
}

TableRows table_rows(const std::string& url, const std::vector<std::string>& tables) {
  sql::Transaction t;
  if (t.connect({url}) != sql::kSuccess) throw std::runtime_error("cannot connect " + url + ": " + t.error_text);
  TableRows all;
  for (const auto& name : tables) {
    auto cursor = t.open_cursor("Select * From " + name);
    if (!cursor.is_open()) continue;
    auto& rows = all[name];
    for (Row row; cursor.fetch(row) == sql::kSuccess;) {
      std::string text;
      for (const auto& v : row) text += (v.is_null() ? std::string("<null>") : v.as_text()) + "|";
      rows.push_back(text);
    }
    std::sort(rows.begin(), rows.end());
  }
  return all;
}

void create_small_demo(const std::string& url) {
  sql::Transaction setup;
  if (setup.connect({url, "", "", true}) != sql::kSuccess) throw std::runtime_error(setup.error_text);
  schema::DemoOptions demo;
  demo.schools = 6;
  std::string error;
  // Roles of the whole server may be made here, as by any create-demo.
  std::unique_ptr<RoleSetUpLock> lock;
  if (setup.dialect() == "postgresql") lock = std::make_unique<RoleSetUpLock>();
  if (schema::create_demo(setup, demo, &error) != 1) throw std::runtime_error("cannot make the demo: " + error);
}

void create_server_login(const std::string& name, const std::string& password) {
  RoleSetUpLock lock;
  sql::Transaction admin;
  if (admin.connect({server_admin_url()}) != sql::kSuccess) throw std::runtime_error(admin.error_text);
  make_district_administrator(admin, name, password);
}

}  // namespace kova::testing
