#include <gtest/gtest.h>

#include <random>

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
class PostgresAccounts : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> administrator_paths() {
  std::vector<std::string> paths = {"libpq"};
#ifdef KOVA_ODBC_BACKEND
  if (testing::server_odbc_driver_installed()) paths.push_back("odbc");
#endif
  return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, PostgresAccounts, ::testing::ValuesIn(administrator_paths()),
                         [](const auto& info) { return info.param; });

// A real account round trip on the test server: create, log on, change the
// password, log on again, drop with what it owns.
TEST_P(PostgresAccounts, CreateLogOnAlterDrop) {
  KOVA_SKIP_WITHOUT_ENGINE(GetParam());
  testing::TestDatabase db("postgresql");
  std::string admin_url = db.url();
#ifdef KOVA_ODBC_BACKEND
  if (GetParam() == "odbc") admin_url = testing::server_odbc_url(db.server_database());
#endif
  Transaction admin;
  ASSERT_EQ(admin.connect({admin_url}), kSuccess) << admin.error_text;
  std::string error;
  ASSERT_EQ(schema::create_server_roles(admin, &error), 1) << error;
  const std::string name = "clerk" + std::to_string(std::random_device{}() % 100000);
  auto url_as = [&](const std::string& user) { return testing::server_network_url(db.server_database(), user); };

  ASSERT_EQ(admin.execute_account(CreateUser{name, "pa'ss", "PG_DEFAULT"}), kSuccess) << admin.error_text;
  EXPECT_EQ(admin.execute_account(GrantRoles{{"CONNECT", "DBA", "RESOURCE"}, name}), kSuccess) << admin.error_text;
  EXPECT_EQ(admin.execute_account(GrantPrivileges{{"CREATE TABLE", "SELECT ANY TABLE"}, name}), kSuccess)
      << admin.error_text;
  EXPECT_EQ(admin.execute_account(GrantPrivileges{{"CREATE TABLE", "DROP ANY TABLE"}, name}), kError);
  EXPECT_NE(admin.error_text.find("DROP ANY TABLE has no equivalent"), std::string::npos) << admin.error_text;
  EXPECT_EQ(admin.execute_account(GrantRoles{{}, name}), kError) << "no role is a malformed grant";
  EXPECT_EQ(admin.execute_account(CreateUser{name + "_x", "pw", "NO_SUCH_SPACE"}), kError);
  EXPECT_NE(admin.error_text.find("no_such_space"), std::string::npos) << admin.error_text;
  long created = -1;
  admin.select_into("Select Count(*) From pg_roles Where rolname = :n", {name + "_x"}, created);
  EXPECT_EQ(created, 0) << "a failed create leaves no account behind";

  Transaction as_clerk;
  ASSERT_EQ(as_clerk.connect({url_as(name), name, "pa'ss"}), kSuccess) << as_clerk.error_text;
  std::vector<std::string> roles;
  Cursor c = as_clerk.open_cursor("Select Granted_Role From User_Role_Privs Order By 1");
  for (std::string r; c.fetch_into(r) == kSuccess;) roles.push_back(r);
  EXPECT_EQ(roles, (std::vector<std::string>{"CONNECT", "DBA", "RESOURCE"}));
  ASSERT_EQ(as_clerk.execute("Create Table owned_by_clerk (x Numeric(1))"), kSuccess) << as_clerk.error_text;
  ASSERT_EQ(as_clerk.execute_account(AlterUserPassword{name, "n3w"}), kSuccess) << as_clerk.error_text;
  as_clerk.disconnect();

  Transaction again;
  EXPECT_EQ(again.connect({url_as(name), name, "pa'ss"}), kError) << "the old password no longer works";
  ASSERT_EQ(again.connect({url_as(name), name, "n3w"}), kSuccess) << again.error_text;
  again.disconnect();

  ASSERT_EQ(admin.execute_account(DropUser{name, true}), kSuccess) << admin.error_text;
  long tables = -1;
  admin.select_into("Select Count(*) From pg_tables Where tablename = 'owned_by_clerk'", {}, tables);
  EXPECT_EQ(tables, 0);
  Transaction gone;
  EXPECT_EQ(gone.connect({url_as(name), name, "n3w"}), kError);
}

}  // namespace
}  // namespace kova::sql
