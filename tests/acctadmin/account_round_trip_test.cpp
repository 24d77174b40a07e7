// Accounts on the real server: created, logged on with, changed and dropped.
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

std::string fresh_name() { return "clerk" + std::to_string(std::random_device{}() % 1000000); }

// A district database on the test server, the district's DBA logged on to it
// through the window's host.
class AccountsOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE("postgresql");
    db_ = std::make_unique<testing::TestDatabase>("postgresql");
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({db_->url()}), sql::kSuccess) << setup.error_text;
    std::string error;
    ASSERT_EQ(schema::create_main_schema(setup, &error), 1) << error;
  }

  std::string network_url(const std::string& name) const {
    return testing::server_network_url(db_->server_database(), name);
  }

  static std::string run(testing::HostSession& host, const std::string& script) {
    int rc = -1;
    std::string out = host.run(script, &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  // The create as the window opens, less the boxes clicked; the password is the name.
  std::string create(const std::string& name, const std::string& clicks = "") {
    testing::HostSession dba(db_->url());
    return run(dba, "open w_users text CU\n" + clicks + "type sle_usrname " + name +
                        "\nleave sle_usrname\nselect ddlb_ts PG_DEFAULT\nanswer yes\nanswer ok\nanswer ok\nanswer ok\n"
                        "click cb_ok\n");
  }

  std::unique_ptr<testing::TestDatabase> db_;
};

// The window end to end: the district's DBA creates an account with every
// box ticked, which logs on with the password given, changes it in Modify
// mode and logs on with the new one; the DBA drops it with what it owns.
TEST_F(AccountsOnTheServer, CreateLogOnModifyAndDropThroughTheWindow) {
  const std::string name = fresh_name();
  const std::string first_password = "Pa'ss 1", second_password = "n3w;pass";
  AccountCleanup cleanup{name};
  const std::string quoted = "'" + name + "'";

  {
    // A role that is no account is refused, and survives for the grants that follow.
    testing::HostSession dba(db_->url());
    std::string out =
        run(dba, "open w_users text DU\ntype sle_usrname DBA\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n");
    EXPECT_NE(out.find(info("Error in droping user 'DBA'", "ERROR:  user \"dba\" does not exist")), std::string::npos)
        << out;
    out = run(dba, "open w_users text CU\ntype sle_usrname " + name +
                       "\nleave sle_usrname\nclear sle_usroldpass\ntype sle_usroldpass " + quote(first_password) +
                       "\nselect ddlb_ts PG_DEFAULT\nanswer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(out, {info("Create User ", quoted + " Successfully Created."),
                                      info("Create User", "Roles Successfully Granted to " + quoted),
                                      info("Create User", "Previlages Successfully Granted to " + quoted)}))
        << out;
  }

  {
    sql::Transaction as_account;
    ASSERT_EQ(as_account.connect({network_url(name), name, first_password}), sql::kSuccess) << as_account.error_text;
    EXPECT_EQ(granted_roles(as_account), (std::vector<std::string>{"CONNECT", "DBA", "RESOURCE"}));
    std::string tablespace;
    as_account.select_into("Select Default_Tablespace From user_users", {}, tablespace);
    EXPECT_EQ(tablespace, "PG_DEFAULT");
    ASSERT_EQ(as_account.execute("Create Table owned_by_" + name + " (x Numeric(1))"), sql::kSuccess)
        << as_account.error_text;
  }

  {
    // The host logged on as the account itself; Modify works on it. Without
    // DBA ticked, a DBA may grant the rest. A blank new password reaches nothing.
    testing::HostSession self(network_url(name), name, first_password);
    std::string out = run(self, "open w_users text AU\nclick cbx_pass\nanswer ok\nclick cb_ok\n");
    EXPECT_NE(out.find(info("Alter user", "Invalid password. Pl. enter a valid password.")), std::string::npos) << out;
    EXPECT_EQ(out.find("Alter User"), std::string::npos) << out;
    out = run(self,
              "open w_users text AU\nshow sle_usrname\nclick cbx_dba\nclick cbx_pass\n"
              "type sle_usrnewpass " +
                  quote(second_password) + "\nanswer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(
        out, {"sle_usrname: text=" + name + " enabled=no", info("Alter User ", quoted + " Successfully Altered."),
              info("Alter User", "Roles Successfully Granted to " + quoted),
              info("Alter User", "Previlages Successfully Granted to " + quoted)}))
        << out;
  }
  {
    sql::Transaction old_password, new_password;
    EXPECT_EQ(old_password.connect({network_url(name), name, first_password}), sql::kError)
        << "the old password is gone";
    ASSERT_EQ(new_password.connect({network_url(name), name, second_password}), sql::kSuccess)
        << new_password.error_text;
    long held = 0;
    new_password.select_into(
        "Select Count(*) From pg_auth_members m Join pg_roles r On r.oid = m.roleid "
        "Join pg_roles u On u.oid = m.member Where u.rolname = current_user "
        "And r.rolname In ('pg_read_all_data', 'pg_write_all_data', 'district_owner')",
        {}, held);
    EXPECT_EQ(held, 3) << "the ANY TABLE privileges were granted to the account itself";
  }

  {
    testing::HostSession dba(db_->url());
    std::string out = run(
        dba, "open w_users text DU\ntype sle_usrname " + name + "\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n");
    EXPECT_TRUE(appear_in_order(out, {info("Drop user ", quoted + " Successfully removed.")})) << out;
    long left = -1;
    dba.tran().select_into("Select Count(*) From pg_tables Where tablename = :t", {"owned_by_" + name}, left);
    EXPECT_EQ(left, 0) << "what the account owned went with it";
    dba.tran().select_into("Select Count(*) From pg_roles Where rolname = :n", {name}, left);
    EXPECT_EQ(left, 0);
  }
  sql::Transaction gone;
  EXPECT_EQ(gone.connect({network_url(name), name, second_password}), sql::kError);
}

// Without DBA, what an account may do comes from its privilege boxes alone:
// logged on as it, each right is tried on the district's own tables.
TEST_F(AccountsOnTheServer, TheAccountCanDoWhatItsPrivilegeBoxesSay) {
  struct Action {
    const char* what;
    const char* statement;
  } actions[] = {
      {"create", "Create Table scratch_of_clerk (x Numeric(1))"},
      {"insert", "Insert Into Kova2k_Auth (ALevel, AValue) Values (7, 'seven')"},
      {"update", "Update Kova2k_Auth Set AValue = 'SEVEN' Where ALevel = 7"},
      {"select", "Select Count(*) From Kova2k_Auth"},
      {"delete", "Delete From Kova2k_Auth Where ALevel = 7"},
      {"drop", "Drop Table Kova2k_Scratch"},
  };
  struct Case {
    const char* what;
    std::string clicks;  // boxes unticked
    std::vector<std::string> refused;
  } cases[] = {
      {"every privilege", "click cbx_dba\n", {}},
      {"all but drop", "click cbx_dba\nclick cbx_drop\n", {"drop"}},
      {"no privilege",
       "click cbx_dba\nclick cbx_create\nclick cbx_drop\nclick cbx_delete\nclick cbx_sel\n"
       "click cbx_ins\nclick cbx_upd\nclick cbx_res\n",
       {"create", "insert", "update", "select", "delete", "drop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = fresh_name();
    AccountCleanup cleanup{name};
    {
      // A district table for each case to drop, the district's own as the schema's are.
      sql::Transaction admin;
      ASSERT_EQ(admin.connect({db_->url()}), sql::kSuccess) << admin.error_text;
      testing::run_statements(admin, {"Create Table If Not Exists Kova2k_Scratch (x Numeric(1))",
                                      "Alter Table Kova2k_Scratch Owner To district_owner"});
    }
    std::string out = create(name, c.clicks);
    EXPECT_NE(out.find(info("Create User", "Roles Successfully Granted to '" + name + "'")), std::string::npos) << out;
    sql::Transaction as_account;
    ASSERT_EQ(as_account.connect({network_url(name), name, name}), sql::kSuccess) << as_account.error_text;
    for (const auto& a : actions) {
      bool refused = std::find(c.refused.begin(), c.refused.end(), a.what) != c.refused.end();
      as_account.execute(a.statement);
      EXPECT_EQ(as_account.result_code, refused ? sql::kError : sql::kSuccess)
          << a.what << ": " << as_account.error_text;
      if (refused) {
        EXPECT_TRUE(as_account.error_text.find("permission denied") != std::string::npos ||
                    as_account.error_text.find("must be owner") != std::string::npos)
            << a.what << ": " << as_account.error_text;
      }
      as_account.commit();
    }
    as_account.disconnect();
    testing::HostSession dba(db_->url());
    out = run(dba,
              "open w_users text DU\ntype sle_usrname " + name + "\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n");
    EXPECT_NE(out.find("Successfully removed."), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kova
