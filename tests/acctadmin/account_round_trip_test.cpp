// Accounts on the real server: created, logged on with, changed and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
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

// A database of the server that is no district's, made and dropped by the server's admin.
struct OtherDatabase {
  const std::string name = "kova_other_" + std::to_string(std::random_device{}() % 1000000);
  OtherDatabase() {
    sql::Transaction admin;
    if (admin.connect({testing::server_admin_url()}) != sql::kSuccess ||
        admin.execute("Create Database " + name) != sql::kSuccess)
      throw std::runtime_error(admin.error_text);
  }
  ~OtherDatabase() {
    sql::Transaction admin;
    if (admin.connect({testing::server_admin_url()}) == sql::kSuccess)
      admin.execute("Drop Database If Exists " + name + " With (Force)");
  }
  std::string admin_url() const {
    const std::string url = testing::server_admin_url();
    return url.substr(0, url.rfind('/') + 1) + name;
  }
};

std::string fresh_name() { return "clerk" + std::to_string(std::random_device{}() % 1000000); }

// A district database on the test server, the district's DBA logged on to it
// through the window's host.
class AccountsOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE("postgresql");
    // Made once for the test program; each test works on a copy of it.
    const auto create_schema = [](const std::string& url) {
      sql::Transaction setup;
      ASSERT_EQ(setup.connect({url}), sql::kSuccess) << setup.error_text;
      std::string error;
      ASSERT_EQ(schema::create_main_schema(setup, &error), 1) << error;
    };
    db_ = std::make_unique<testing::TestDatabase>(
        "postgresql", testing::shared_database("the main schema", "postgresql", create_schema));
  }

  std::string district_group(const std::string& right) const { return db_->server_database() + "_" + right; }

  std::string network_url(const std::string& name) const {
    return testing::server_network_url(db_->server_database(), name);
  }

  static std::string run(testing::HostSession& host, const std::string& script) {
    int rc = -1;
    std::string out = host.run(script, &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  // The create as the window opens, less the boxes clicked.
  std::string create(const std::string& name, const std::string& password, const std::string& clicks) {
    testing::HostSession dba(db_->url());
    return run(dba, "open w_users text CU\n" + clicks + "type sle_usrname " + name +
                        "\nleave sle_usrname\nclear sle_usroldpass\ntype sle_usroldpass " + password +
                        "\nselect ddlb_ts PG_DEFAULT\nanswer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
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
        "And r.rolname In ('district_owner', :s, :i, :u, :d)",
        {district_group("select"), district_group("insert"), district_group("update"), district_group("delete")}, held);
    EXPECT_EQ(held, 5) << "the ANY TABLE privileges were granted to the account itself";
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

// Each box alone (with Connect, which logs on): what the account may do in
// the district's database, on the schema's tables and on one its owner made
// later, and that it may do nothing in another database of the same server.
// Without Connect (or DBA, which holds it) the account cannot log on. Each
// account is dropped again by the district's administrator.
TEST_F(AccountsOnTheServer, EachBoxAloneGivesWhatItSaysInTheDistrictAndNothingElsewhere) {
  const std::vector<std::string> boxes = {"cbx_cnct", "cbx_dba",    "cbx_res", "cbx_create", "cbx_drop",
                                          "cbx_delete", "cbx_sel", "cbx_ins",  "cbx_upd"};
  struct Action {
    const char* right;
    const char* statement;
  } district[] = {
      {"create", "Create Table scratch_of_clerk (x Numeric(1))"},
      {"select", "Select Count(*) From Kova2k_Auth"},
      {"insert", "Insert Into Kova2k_Auth (ALevel, AValue) Values (7, 'seven')"},
      {"select", "Select Count(*) From Kova2k_Later"},
      {"insert", "Insert Into Kova2k_Later (x) Values (1)"},
      {"update", "Update Kova2k_Later Set x = 2"},
      {"delete", "Delete From Kova2k_Later"},
      {"drop", "Drop Table Kova2k_Later"},
  }, elsewhere[] = {
      {"create", "Create Table scratch_of_clerk (x Numeric(1))"},
      {"select", "Select Count(*) From other_table"},
      {"insert", "Insert Into other_table (x) Values (1)"},
      {"update", "Update other_table Set x = 2"},
      {"delete", "Delete From other_table"},
      {"drop", "Drop Table other_table"},
  };
  const std::vector<std::string> everything = {"create", "select", "insert", "update", "delete", "drop"};
  struct Case {
    std::vector<std::string> ticked;
    bool logs_on;
    std::vector<std::string> allowed;
  } cases[] = {
      {{"cbx_cnct"}, true, {}},
      {{"cbx_cnct", "cbx_res"}, true, {"create"}},
      {{"cbx_cnct", "cbx_create"}, true, {"create"}},
      {{"cbx_cnct", "cbx_sel"}, true, {"select"}},
      {{"cbx_cnct", "cbx_ins"}, true, {"insert"}},
      {{"cbx_cnct", "cbx_upd"}, true, {"update"}},
      {{"cbx_cnct", "cbx_delete"}, true, {"delete"}},
      // Only the owner of a table may drop it: the account acts as the owner
      // of the district's tables, which may do all on them.
      {{"cbx_cnct", "cbx_drop"}, true, everything},
      {{"cbx_dba"}, true, everything},
      {{"cbx_res", "cbx_create", "cbx_drop", "cbx_delete", "cbx_sel", "cbx_ins", "cbx_upd"}, false, {}},
      {{"cbx_cnct", "cbx_res", "cbx_create", "cbx_drop", "cbx_delete", "cbx_sel", "cbx_ins", "cbx_upd"}, true, everything},
      {{"cbx_cnct", "cbx_res", "cbx_create", "cbx_delete", "cbx_sel", "cbx_ins", "cbx_upd"},
       true,
       {"create", "select", "insert", "update", "delete"}},
  };

  // Another database of the server, no district's, with a table of its own.
  OtherDatabase other;
  {
    sql::Transaction admin;
    ASSERT_EQ(admin.connect({other.admin_url()}), sql::kSuccess) << admin.error_text;
    testing::run_statements(admin, {"Create Table other_table (x Numeric(1))", "Insert Into other_table Values (1)"});
  }

  for (const auto& c : cases) {
    std::string ticked;
    for (const auto& box : c.ticked) ticked += box + " ";
    SCOPED_TRACE(ticked);
    const std::string name = fresh_name();
    AccountCleanup cleanup{name};
    {
      // A table the owner of the district's tables makes after the schema;
      // the row of the last case's insert gone.
      sql::Transaction dba;
      ASSERT_EQ(dba.connect({db_->url()}), sql::kSuccess) << dba.error_text;
      testing::run_statements(dba, {"Set Role district_owner", "Create Table If Not Exists Kova2k_Later (x Numeric(1))",
                                    "Reset Role", "Delete From Kova2k_Auth Where ALevel = 7"});
    }
    std::string clicks;
    for (const auto& box : boxes)
      if (std::find(c.ticked.begin(), c.ticked.end(), box) == c.ticked.end()) clicks += "click " + box + "\n";
    const std::string password = "pw_" + name;
    std::string out = create(name, password, clicks);
    EXPECT_NE(out.find("' Successfully Created."), std::string::npos) << out;

    sql::Transaction as_account;
    if (!c.logs_on) {
      EXPECT_EQ(as_account.connect({network_url(name), name, password}), sql::kError);
      EXPECT_NE(as_account.error_text.find("permission denied for database"), std::string::npos)
          << as_account.error_text;
    } else {
      ASSERT_EQ(as_account.connect({network_url(name), name, password}), sql::kSuccess) << as_account.error_text;
      for (const auto& a : district) {
        const bool allowed = std::find(c.allowed.begin(), c.allowed.end(), a.right) != c.allowed.end();
        as_account.execute(a.statement);
        EXPECT_EQ(as_account.result_code, allowed ? sql::kSuccess : sql::kError)
            << a.statement << ": " << as_account.error_text;
        if (!allowed) {
          EXPECT_TRUE(as_account.error_text.find("permission denied") != std::string::npos ||
                      as_account.error_text.find("must be owner") != std::string::npos)
              << a.statement << ": " << as_account.error_text;
        }
        as_account.commit();
      }
      as_account.disconnect();
      sql::Transaction in_other;
      ASSERT_EQ(in_other.connect({testing::server_network_url(other.name, name), name, password}),
                sql::kSuccess)
          << in_other.error_text;
      for (const auto& a : elsewhere) {
        EXPECT_EQ(in_other.execute(a.statement), sql::kError) << a.statement;
        in_other.commit();
      }
    }

    testing::HostSession dba(db_->url());
    out = run(dba,
              "open w_users text DU\ntype sle_usrname " + name + "\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n");
    EXPECT_NE(out.find(info("Drop user ", "'" + name + "' Successfully removed.")), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kova
