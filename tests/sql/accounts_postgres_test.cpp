// Account statements on the real server, through libpq and through ODBC.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "runtime/data/text_case.h"
#include "runtime/sql/sql.h"
#include "schema/schema.h"
#include "tests/support/support.h"
#ifdef KOVA_ODBC_BACKEND
#include "tests/support/odbc_dsn.h"
#endif

namespace kova::sql {
namespace {

// The administrator's session on the server: through libpq, and through the
// server's ODBC driver.
class PostgresAccounts : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>("postgresql");
    std::string admin_url = db_->url();
#ifdef KOVA_ODBC_BACKEND
    if (GetParam() == "odbc") admin_url = testing::server_odbc_url(db_->server_database());
#endif
    ASSERT_EQ(admin_.connect({admin_url}), kSuccess) << admin_.error_text;
    std::string error;
    ASSERT_EQ(schema::create_server_roles(admin_, &error), 1) << error;
    name_ = "clerk" + std::to_string(std::random_device{}() % 100000);
  }
  void TearDown() override {
    if (admin_.connected()) admin_.execute("Drop Role If Exists " + name_);
  }

  std::string url_as(const std::string& user) const {
    return testing::server_network_url(db_->server_database(), user);
  }
  long count(const std::string& query, const std::vector<Value>& binds = {}) {
    long n = -1;
    EXPECT_EQ(admin_.select_into(query, binds, n), kSuccess) << admin_.error_text;
    return n;
  }

  std::unique_ptr<testing::TestDatabase> db_;
  Transaction admin_;
  std::string name_;
};

std::vector<std::string> administrator_paths() {
  std::vector<std::string> paths = {"libpq"};
#ifdef KOVA_ODBC_BACKEND
  if (testing::server_odbc_driver_installed()) paths.push_back("odbc");
#endif
  return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, PostgresAccounts, ::testing::ValuesIn(administrator_paths()),
                         [](const auto& info) { return info.param; });

const std::vector<std::string> kEveryPrivilege = {"CREATE TABLE",     "DROP ANY TABLE",   "DELETE ANY TABLE",
                                                  "SELECT ANY TABLE", "INSERT ANY TABLE", "UPDATE ANY TABLE"};

// A real account round trip on the test server: create, log on, change the
// password, log on again, drop with what it owns.
TEST_P(PostgresAccounts, CreateLogOnAlterDrop) {
  // Quotes, a backslash and dollars reach the server as the text they are.
  const std::string first = "pa'ss\\ $$x", second = "n3w'\\";
  ASSERT_EQ(admin_.execute_account(CreateUser{name_, first, "PG_DEFAULT"}), kSuccess) << admin_.error_text;
  EXPECT_EQ(admin_.execute_account(GrantRoles{{"CONNECT", "DBA", "RESOURCE"}, name_}), kSuccess) << admin_.error_text;
  EXPECT_EQ(admin_.execute_account(GrantPrivileges{kEveryPrivilege, name_}), kSuccess) << admin_.error_text;
  EXPECT_EQ(admin_.execute_account(GrantRoles{{}, name_}), kError) << "no role is a malformed grant";
  EXPECT_EQ(admin_.execute_account(CreateUser{name_ + "_x", "pw", "NO_SUCH_SPACE"}), kError);
  EXPECT_NE(admin_.error_text.find("no_such_space"), std::string::npos) << admin_.error_text;
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = :n", {name_ + "_x"}), 0)
      << "a failed create leaves no account behind";

  Transaction as_clerk;
  ASSERT_EQ(as_clerk.connect({url_as(name_), name_, first}), kSuccess) << as_clerk.error_text;
  std::vector<std::string> roles;
  Cursor c = as_clerk.open_cursor("Select Granted_Role From User_Role_Privs Order By 1");
  for (std::string r; c.fetch_into(r) == kSuccess;) roles.push_back(r);
  EXPECT_EQ(roles, (std::vector<std::string>{"CONNECT", "DBA", "RESOURCE"})) << "privileges are no roles";
  ASSERT_EQ(as_clerk.execute("Create Table owned_by_clerk (x Numeric(1))"), kSuccess) << as_clerk.error_text;
  ASSERT_EQ(as_clerk.execute_account(AlterUserPassword{name_, second}), kSuccess) << as_clerk.error_text;
  as_clerk.disconnect();

  Transaction again;
  EXPECT_EQ(again.connect({url_as(name_), name_, first}), kError) << "the old password no longer works";
  ASSERT_EQ(again.connect({url_as(name_), name_, second}), kSuccess) << again.error_text;
  again.disconnect();

  ASSERT_EQ(admin_.execute_account(DropUser{name_, true}), kSuccess) << admin_.error_text;
  EXPECT_EQ(count("Select Count(*) From pg_tables Where tablename = 'owned_by_clerk'"), 0);
  Transaction gone;
  EXPECT_EQ(gone.connect({url_as(name_), name_, second}), kError);
}

// Only a role that logs on is an account: a group role, or no role at all,
// is refused as Oracle refuses a name that is no user, and nothing is dropped.
TEST_P(PostgresAccounts, DropRefusesRolesThatAreNoAccounts) {
  const std::string group = name_ + "_team";
  // A group that owns a table, as the server's admin may make one.
  Transaction server_admin;
  ASSERT_EQ(server_admin.connect({db_->admin_url()}), kSuccess) << server_admin.error_text;
  testing::run_statements(server_admin, {"Create Role " + group + " NoLogin", "Create Table owned_by_team (x Numeric(1))",
                                         "Alter Table owned_by_team Owner To " + group});
  struct Case {
    std::string name;
    std::string role;
  } cases[] = {{"DBA", "dba"}, {group, group}, {"District_Owner", "district_owner"}, {name_, name_}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(admin_.execute_account(DropUser{c.name, true}), kError);
    EXPECT_NE(admin_.error_text.find("user \"" + c.role + "\" does not exist"), std::string::npos) << admin_.error_text;
  }
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname In ('dba', 'district_owner', :g)", {group}), 3);
  EXPECT_EQ(count("Select Count(*) From pg_tables Where tablename = 'owned_by_team'"), 1);
  ASSERT_EQ(admin_.execute_account(CreateUser{name_, "pw", ""}), kSuccess) << admin_.error_text;
  EXPECT_EQ(admin_.execute_account(GrantRoles{{"CONNECT", "DBA", "RESOURCE"}, name_}), kSuccess) << admin_.error_text;
  EXPECT_EQ(admin_.execute_account(DropUser{name_, true}), kSuccess) << admin_.error_text;
  server_admin.execute("Drop Table owned_by_team");
  server_admin.execute("Drop Role " + group);
}

// The district's administrator drops what it may and no more: not itself,
// not a superuser; each refusal leaves everything as it was, with no
// membership in the account it tried.
TEST_P(PostgresAccounts, DropRefusesTheAdministratorItselfAndSuperusers) {
  const std::string root = name_ + "_root";
  Transaction server_admin;
  ASSERT_EQ(server_admin.connect({db_->admin_url()}), kSuccess) << server_admin.error_text;
  testing::run_statements(server_admin, {"Create Role " + root + " Login Superuser Password 'pw'"});
  ASSERT_EQ(admin_.execute("Create Table kept_by_kova (x Numeric(1))"), kSuccess) << admin_.error_text;
  struct Case {
    std::string name;
    std::string refusal;
  } cases[] = {{"KOVA", "current user cannot be dropped"}, {root, "permission denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(admin_.execute_account(DropUser{c.name, true}), kError);
    EXPECT_NE(admin_.error_text.find(c.refusal), std::string::npos) << admin_.error_text;
    EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = Lower(:n) And rolcanlogin", {c.name}), 1);
    EXPECT_EQ(count("Select Count(*) From pg_auth_members m Join pg_roles r On r.oid = m.roleid "
                    "Where r.rolname = Lower(:n) And m.member = (Select oid From pg_roles Where rolname = current_user)",
                    {c.name}),
              0);
  }
  EXPECT_EQ(count("Select Count(*) From pg_tables Where tablename = 'kept_by_kova'"), 1);
  server_admin.execute("Drop Role " + root);
}

// A drop is all or nothing: an account that still owns a table in another
// database of the server is refused, and keeps what it owns here, and the
// administrator keeps no membership in it.
TEST_P(PostgresAccounts, ADropThatFailsUndoesEveryPart) {
  ASSERT_EQ(admin_.execute_account(CreateUser{name_, "pw_" + name_, ""}), kSuccess) << admin_.error_text;
  ASSERT_EQ(admin_.execute_account(GrantRoles{{"CONNECT", "RESOURCE"}, name_}), kSuccess) << admin_.error_text;
  testing::TestDatabase elsewhere("postgresql");
  for (const std::string& database : {db_->server_database(), elsewhere.server_database()}) {
    Transaction as_clerk;
    ASSERT_EQ(as_clerk.connect({testing::server_network_url(database, name_), name_, "pw_" + name_}), kSuccess)
        << as_clerk.error_text;
    ASSERT_EQ(as_clerk.execute("Create Table owned_by_clerk (x Numeric(1))"), kSuccess) << as_clerk.error_text;
  }
  EXPECT_EQ(admin_.execute_account(DropUser{name_, true}), kError);
  EXPECT_NE(admin_.error_text.find("cannot be dropped because some objects depend on it"), std::string::npos)
      << admin_.error_text;
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = :n", {name_}), 1);
  EXPECT_EQ(count("Select Count(*) From pg_tables Where tablename = 'owned_by_clerk'"), 1);
  EXPECT_EQ(count("Select Count(*) From pg_auth_members m Join pg_roles r On r.oid = m.roleid "
                  "Where r.rolname = :n And m.member = (Select oid From pg_roles Where rolname = current_user)",
                  {name_}),
            0);
  // Once it owns nothing elsewhere, the same drop succeeds.
  Transaction there;
  ASSERT_EQ(there.connect({testing::server_network_url(elsewhere.server_database(), name_), name_, "pw_" + name_}),
            kSuccess)
      << there.error_text;
  ASSERT_EQ(there.execute("Drop Table owned_by_clerk"), kSuccess) << there.error_text;
  there.disconnect();
  EXPECT_EQ(admin_.execute_account(DropUser{name_, true}), kSuccess) << admin_.error_text;
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = :n", {name_}), 0);
}

// The window lets only plain names through; given anything else, the
// statements still carry it as one quoted name and one literal.
TEST_P(PostgresAccounts, HostileNamesAndPasswordsStayTexts) {
  const std::string hostile = name_ + "\" SUPERUSER; DROP ROLE dba; --";
  const std::string password = "x' SUPERUSER; DROP ROLE dba; --";
  ASSERT_EQ(admin_.execute_account(CreateUser{hostile, password, ""}), kSuccess) << admin_.error_text;
  ASSERT_EQ(admin_.execute_account(GrantRoles{{"CONNECT"}, hostile}), kSuccess) << admin_.error_text;
  EXPECT_EQ(
      count("Select Count(*) From pg_roles Where rolname = :n And rolcanlogin And Not rolsuper", {lower_case(hostile)}),
      1);
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = 'dba'"), 1);
  Transaction as_hostile;
  ASSERT_EQ(as_hostile.connect({url_as(name_), lower_case(hostile), password}), kSuccess) << as_hostile.error_text;
  as_hostile.disconnect();
  EXPECT_EQ(admin_.execute_account(DropUser{hostile, true}), kSuccess) << admin_.error_text;
  EXPECT_EQ(count("Select Count(*) From pg_roles Where rolname = :n", {lower_case(hostile)}), 0);
}

// Through libpq a statement carries the server's verifier of a password,
// never the password: a server that logs every statement logs no secret.
TEST(PostgresAccountPasswords, NeverReachTheServerInTheClear) {
  KOVA_SKIP_WITHOUT_ENGINE("postgresql");
  testing::TestDatabase db("postgresql");
  // Logging every statement of a session, and reading where the log goes,
  // are the server's superuser's to set.
  Transaction admin;
  ASSERT_EQ(admin.connect({db.admin_url()}), kSuccess) << admin.error_text;
  std::string data_directory;
  ASSERT_EQ(admin.select_into("Show data_directory", {}, data_directory), kSuccess) << admin.error_text;
  // Where the test server writes its log.
  const auto log = std::filesystem::path(data_directory).parent_path() / "server.log";
  ASSERT_EQ(admin.execute("Set log_statement = 'all'"), kSuccess) << admin.error_text;
  const std::string tag = std::to_string(std::random_device{}() % 1000000);
  const std::string name = "clerk" + tag, secret = "Secret" + tag;
  ASSERT_EQ(admin.execute_account(CreateUser{name, secret, ""}), kSuccess) << admin.error_text;
  ASSERT_EQ(admin.execute_account(GrantRoles{{"CONNECT"}, name}), kSuccess) << admin.error_text;
  ASSERT_EQ(admin.execute_account(AlterUserPassword{name, secret + "b"}), kSuccess) << admin.error_text;
  Transaction as_clerk;
  EXPECT_EQ(as_clerk.connect({testing::server_network_url(db.server_database(), name), name, secret + "b"}), kSuccess)
      << as_clerk.error_text;
  as_clerk.disconnect();
  EXPECT_EQ(admin.execute_account(DropUser{name, true}), kSuccess) << admin.error_text;
  const std::string logged = testing::read_file(log);
  EXPECT_NE(logged.find("ALTER ROLE \"" + name + "\" PASSWORD 'SCRAM-SHA-256$"), std::string::npos)
      << "the statements were logged, with the verifier";
  EXPECT_EQ(logged.find(secret), std::string::npos);
}

}  // namespace
}  // namespace kova::sql
