#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "host/script/runner.h"
#include "tests/acctadmin/script_boxes.h"
#include "schema/schema.h"
#include "tests/support/support.h"

namespace kova {
namespace {

using script::quote;

using testing::appear_in_order;
using testing::info;

// Accounts belong to the whole server: whatever the test leaves is dropped
// once its database (and so all the account owns) is gone.
struct AccountCleanup {
  std::string name;
  ~AccountCleanup() {
    const char* admin_url = std::getenv("KOVA_TEST_PG_URL");
    if (!admin_url || !*admin_url) return;
    sql::Transaction admin;
    if (admin.connect({admin_url}) == sql::kSuccess) admin.execute("Drop Role If Exists " + name);
  }
};

std::vector<std::string> granted_roles(sql::Transaction& session) {
  std::vector<std::string> roles;
  sql::Cursor c = session.open_cursor("Select Granted_Role From User_Role_Privs Order By 1");
  for (std::string r; c.fetch_into(r) == sql::kSuccess;) roles.push_back(r);
  return roles;
}

// The window on the test server, end to end: the district's DBA creates an
// account, which logs on with the password given, changes it in Modify mode
// and logs on with the new one; the DBA drops it with what it owns.
TEST(AccountRoundTrip, CreateLogOnModifyAndDropThroughTheWindow) {
  KOVA_SKIP_WITHOUT_ENGINE("postgresql");
  const std::string name = "clerk" + std::to_string(std::random_device{}() % 1000000);
  const std::string first_password = "Pa'ss 1", second_password = "n3w;pass";
  AccountCleanup cleanup{name};
  testing::TestDatabase db("postgresql");
  {
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({db.url()}), sql::kSuccess) << setup.error_text;
    std::string error;
    ASSERT_EQ(schema::create_main_schema(setup, &error), 1) << error;
  }
  const std::string network_url = testing::server_network_url(db.server_database(), name);
  const std::string quoted = "'" + name + "'";
  auto run = [](testing::HostSession& host, const std::string& script) {
    int rc = -1;
    std::string out = host.run(script, &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  };

  {
    testing::HostSession dba(db.url());
    std::string out = run(dba, "open w_users text CU\ntype sle_usrname " + name +
                                   "\nleave sle_usrname\nclear sle_usroldpass\ntype sle_usroldpass " +
                                   quote(first_password) +
                                   "\nselect ddlb_ts PG_DEFAULT\nanswer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(
        out, {info("Create User ", quoted + " Successfully Created."),
              info("Create User", "Roles Successfully Granted to " + quoted),
              // Every box starts ticked, and one privilege has no equivalent on the server.
              info("Error in Granting Previlages to " + quoted,
                   "The privilege DROP ANY TABLE has no equivalent on PostgreSQL (only a table's owner may drop it); "
                   "untick it and grant the others.")}))
        << out;
  }

  {
    sql::Transaction as_account;
    ASSERT_EQ(as_account.connect({network_url, name, first_password}), sql::kSuccess) << as_account.error_text;
    EXPECT_EQ(granted_roles(as_account), (std::vector<std::string>{"CONNECT", "DBA", "RESOURCE"}));
    std::string tablespace;
    as_account.select_into("Select Default_Tablespace From user_users", {}, tablespace);
    EXPECT_EQ(tablespace, "PG_DEFAULT");
    ASSERT_EQ(as_account.execute("Create Table owned_by_" + name + " (x Numeric(1))"), sql::kSuccess)
        << as_account.error_text;
  }

  {
    // The host logged on as the account itself; Modify works on it. Without
    // DBA and DROP ANY TABLE ticked, a DBA may grant the rest.
    testing::HostSession self(network_url, name, first_password);
    std::string out = run(self,
                          "open w_users text AU\nshow sle_usrname\nclick cbx_dba\nclick cbx_drop\nclick cbx_pass\n"
                          "type sle_usrnewpass " + quote(second_password) +
                              "\nanswer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(out, {"sle_usrname: text=" + name + " enabled=no",
                                      info("Alter User ", quoted + " Successfully Altered."),
                                      info("Alter User", "Roles Successfully Granted to " + quoted),
                                      info("Alter User", "Previlages Successfully Granted to " + quoted)}))
        << out;
  }
  {
    sql::Transaction old_password, new_password;
    EXPECT_EQ(old_password.connect({network_url, name, first_password}), sql::kError) << "the old password is gone";
    ASSERT_EQ(new_password.connect({network_url, name, second_password}), sql::kSuccess) << new_password.error_text;
    long held = 0;
    new_password.select_into("Select Count(*) From pg_auth_members m Join pg_roles r On r.oid = m.roleid "
                             "Join pg_roles u On u.oid = m.member Where u.rolname = current_user "
                             "And r.rolname In ('pg_read_all_data', 'pg_write_all_data')",
                             {}, held);
    EXPECT_EQ(held, 2) << "the ANY TABLE privileges were granted to the account itself";
  }

  {
    testing::HostSession dba(db.url());
    std::string out = run(dba, "open w_users text DU\ntype sle_usrname " + name +
                                   "\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(out, {info("Drop user ", quoted + " Successfully removed.")})) << out;
    long left = -1;
    dba.tran().select_into("Select Count(*) From pg_tables Where tablename = :t", {"owned_by_" + name}, left);
    EXPECT_EQ(left, 0) << "what the account owned went with it";
    dba.tran().select_into("Select Count(*) From pg_roles Where rolname = :n", {name}, left);
    EXPECT_EQ(left, 0);
  }
  sql::Transaction gone;
  EXPECT_EQ(gone.connect({network_url, name, second_password}), sql::kError);
}

}  // namespace
}  // namespace kova
