// The account window on each engine, and the statements an Oracle server would get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/script/runner.h"
#include "runtime/sql/account.h"
#include "tests/acctadmin/script_boxes.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/support.h"

namespace kova {
namespace {

using script::quote;

// No Oracle server can run here: this stands in for one. It renders account
// statements as Oracle would get them, records them and answers from a list
// of refusals; everything else goes to the embedded engine.
class RecordingOracle : public testing::ForwardingBackend {
 public:
  struct Refusal {
    std::string prefix;  // of the statement text
    std::string error;
  };
  RecordingOracle(std::unique_ptr<sql::Backend> engine, std::vector<std::string>& sent, std::vector<Refusal> refusals)
      : ForwardingBackend(std::move(engine)), sent_(sent), refusals_(std::move(refusals)) {}

  std::string dialect() const override { return "oracle"; }
  bool has_accounts() const override { return true; }
  long render_account(const sql::AccountStatement& statement, std::vector<std::string>& parts, sql::Error&) override {
    parts = {sql::render_oracle(statement)};
    return sql::kSuccess;
  }
  // Only an account statement's parts run as they stand.
  long run_as_is(const std::string& text, sql::Error& error) override {
    sent_.push_back(text);
    for (const auto& r : refusals_) {
      if (text.rfind(r.prefix, 0) == 0) {
        error.text = r.error;
        return sql::kError;
      }
    }
    return sql::kSuccess;
  }

 private:
  std::vector<std::string>& sent_;
  std::vector<Refusal> refusals_;
};

using testing::appear_in_order;
using testing::info;
using testing::question;

const std::string kEngineRefusal =
    "This database engine (sqlite) has no user accounts; account statements cannot run on it.";
// The role boxes, then the privilege boxes, as the runner shows them.
const char* const kBoxes[] = {"cbx_cnct: text=&Connect",  "cbx_res: text=&Resource", "cbx_dba: text=D&BA",
                              "cbx_create: text=Cre&ate", "cbx_drop: text=Dr&op",    "cbx_upd: text=&Update",
                              "cbx_sel: text=&Select",    "cbx_ins: text=&Insert",   "cbx_delete: text=&Delete"};

// One test body, every engine. The tablespaces are the engine's own: the
// window lists what its dictionary gives.
class UserWindow : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    host_ = std::make_unique<testing::HostSession>(db_->url());
    auto& tran = host_->tran();
    sql::Cursor listed =
        tran.open_cursor("Select Tablespace_Name From Dba_Tablespaces Where Tablespace_Name ! ='SYSTEM'");
    for (std::string name; listed.fetch_into(name) == sql::kSuccess;) tablespaces_.push_back(name);
    ASSERT_FALSE(tablespaces_.empty()) << tran.error_text;
    ts1_ = tablespaces_.front();
    ts2_ = tablespaces_.back();
    ASSERT_EQ(tran.select_into("Select Default_Tablespace From user_users", {}, default_ts_), sql::kSuccess)
        << tran.error_text;
  }

  bool sqlite() const { return GetParam() == "sqlite"; }

  // The list as the runner shows it.
  std::string items() const {
    std::string list;
    for (const auto& t : tablespaces_) list += (list.empty() ? "" : ", ") + t;
    return "items=[" + list + "]";
  }

  void record_as_oracle(std::vector<RecordingOracle::Refusal> refusals = {}) {
    sent_.clear();
    sql::Error e;
    auto engine = sql::make_backend({db_->url(), "KOVA", "kova"}, e);
    ASSERT_TRUE(engine) << e.text;
    host_->tran().attach(std::make_unique<RecordingOracle>(std::move(engine), sent_, std::move(refusals)));
  }

  // Runs a script that must run to its end with every queued answer used.
  std::string run(const std::string& script) {
    int rc = -1;
    std::string out = host_->run(script, &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<testing::HostSession> host_;
  std::vector<std::string> sent_;
  std::vector<std::string> tablespaces_;
  std::string ts1_, ts2_, default_ts_;  // the first and last listed, the session user's default
};

INSTANTIATE_TEST_SUITE_P(Engines, UserWindow, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

// ---- the statements Oracle gets ----------------------------------------------

const std::string kAllRoles = "GRANT  CONNECT, DBA, RESOURCE TO ";
const std::string kAllPrivileges =
    "GRANT  CREATE TABLE, DROP ANY TABLE, DELETE ANY TABLE, SELECT ANY TABLE, INSERT ANY TABLE, UPDATE ANY TABLE TO ";
const std::string kCreateOpened = "open w_users text CU\ntype sle_usrname clerk\nleave sle_usrname\n";
const std::string kCreateAnswers = "answer yes\nanswer ok\nanswer ok\nanswer ok\n";
const std::string kConfirmCreate = question("Create User...", "Are you sure to Create user 'clerk'", "yes");
// The password field follows the name; another password is typed over it.
const std::string kOwnPassword = "clear sle_usroldpass\ntype sle_usroldpass s3cret\n";

TEST_P(UserWindow, OracleGetsTheStatementsOfEachOperation) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<RecordingOracle::Refusal> refusals;
    std::vector<std::string> statements;
    std::vector<std::string> boxes;
  } cases[] = {
      {"create with every box ticked",
       kCreateOpened + "clear sle_usroldpass\ntype sle_usroldpass s3cret\nselect ddlb_ts " + ts1_ + "\n" +
           kCreateAnswers + "click cb_ok\n",
       {},
       {"CREATE USER clerk IDENTIFIED BY \"s3cret\" DEFAULT TABLESPACE " + ts1_, kAllRoles + "clerk",
        kAllPrivileges + "clerk"},
       {kConfirmCreate, info("Create User ", "'clerk' Successfully Created."),
        info("Create User", "Roles Successfully Granted to 'clerk'"),
        info("Create User", "Previlages Successfully Granted to 'clerk'")}},
      {"the password field holds exactly the name after leaving it",
       kCreateOpened + "type sle_usroldpass 9\nselect ddlb_ts " + ts2_ + "\n" + kCreateAnswers + "click cb_ok\n",
       {},
       {"CREATE USER clerk IDENTIFIED BY \"clerk9\" DEFAULT TABLESPACE " + ts2_, kAllRoles + "clerk",
        kAllPrivileges + "clerk"},
       {kConfirmCreate}},
      {"create with no role ticked",
       kCreateOpened + kOwnPassword + "click cbx_cnct\nclick cbx_res\nclick cbx_dba\nselect ddlb_ts " + ts1_ + "\n" +
           kCreateAnswers + "click cb_ok\n",
       {{"GRANT TO", "ORA-00990: missing or invalid privilege"}},
       {"CREATE USER clerk IDENTIFIED BY \"s3cret\" DEFAULT TABLESPACE " + ts1_, "GRANT TO clerk",
        kAllPrivileges + "clerk"},
       {info("Error in Granting Roles to 'clerk'", "ORA-00990: missing or invalid privilege"),
        info("Create User", "Previlages Successfully Granted to 'clerk'")}},
      {"create with no privilege and some roles ticked",
       kCreateOpened + kOwnPassword +
           "click cbx_dba\nclick cbx_create\nclick cbx_drop\nclick cbx_upd\nclick cbx_sel\nclick cbx_ins\n"
           "click cbx_delete\nselect ddlb_ts " +
           ts1_ + "\n" + kCreateAnswers + "click cb_ok\n",
       {{"GRANT TO", "ORA-00990: missing or invalid privilege"}},
       {"CREATE USER clerk IDENTIFIED BY \"s3cret\" DEFAULT TABLESPACE " + ts1_, "GRANT  CONNECT, RESOURCE TO clerk",
        "GRANT TO clerk"},
       {info("Create User", "Roles Successfully Granted to 'clerk'"),
        info("Error in Granting Previlages to 'clerk'", "ORA-00990: missing or invalid privilege")}},
      // Enter commits the emptied field (its check complains) and then presses OK.
      {"create with an empty tablespace",
       kCreateOpened + kOwnPassword + "select ddlb_ts " + ts1_ + "\nclear sle_tspace\nanswer ok\n" + kCreateAnswers +
           "enter\n",
       {},
       {"CREATE USER clerk IDENTIFIED BY \"s3cret\"", kAllRoles + "clerk", kAllPrivileges + "clerk"},
       {info("Tablespace name", "Invalid tablespace name. Pl. enter a valid tablespace name."), kConfirmCreate}},
      {"create of an account that exists grants nothing",
       kCreateOpened + kOwnPassword + "select ddlb_ts " + ts1_ + "\nanswer yes\nanswer ok\nclick cb_ok\n",
       {{"CREATE USER", "ORA-01920: user name 'CLERK' conflicts with another user or role name"}},
       {"CREATE USER clerk IDENTIFIED BY \"s3cret\" DEFAULT TABLESPACE " + ts1_},
       {info("Error in Creating User 'clerk'",
             "ORA-01920: user name 'CLERK' conflicts with another user or role name")}},
      {"drop with everything the account owns",
       "open w_users text DU\ntype sle_usrname \" clerk \"\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n",
       {},
       {"DROP USER clerk CASCADE"},
       {info("Drop user ", "'clerk' Successfully removed.")}},
      {"alter without the password change",
       "open w_users text AU\nanswer yes\nanswer ok\nanswer ok\nclick cb_ok\n",
       {},
       {kAllRoles + "KOVA", kAllPrivileges + "KOVA"},
       {question("Alter User...", "Are you sure to Alter user properties 'KOVA'", "yes"),
        info("Alter User", "Roles Successfully Granted to 'KOVA'"),
        info("Alter User", "Previlages Successfully Granted to 'KOVA'")}},
      // Unticked boxes revoke nothing: they are only left out of the grant.
      {"alter with the password change",
       "open w_users text AU\nclick cbx_res\nclick cbx_upd\nclick cbx_pass\ntype sle_usrnewpass \" n3w pw \"\n"
       "answer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n",
       {},
       {"ALTER USER KOVA IDENTIFIED BY \"n3w pw\"", "GRANT  CONNECT, DBA TO KOVA",
        "GRANT  CREATE TABLE, DROP ANY TABLE, DELETE ANY TABLE, SELECT ANY TABLE, INSERT ANY TABLE TO KOVA"},
       {info("Alter User ", "'KOVA' Successfully Altered."),
        info("Alter User", "Roles Successfully Granted to 'KOVA'")}},
      {"alter with the password change failing still grants",
       "open w_users text AU\nclick cbx_pass\ntype sle_usrnewpass x\nanswer yes\nanswer ok\nanswer ok\nanswer ok\n"
       "click cb_ok\n",
       {{"ALTER USER", "ORA-28007: the password cannot be reused"}},
       {"ALTER USER KOVA IDENTIFIED BY \"x\"", kAllRoles + "KOVA", kAllPrivileges + "KOVA"},
       {info("Error in Altering User 'KOVA'", "ORA-28007: the password cannot be reused"),
        info("Alter User", "Roles Successfully Granted to 'KOVA'")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record_as_oracle(c.refusals);
    std::string out = run(c.script + "show cb_cancel\n");
    EXPECT_EQ(sent_, c.statements) << out;
    EXPECT_TRUE(appear_in_order(out, c.boxes)) << out;
    EXPECT_NE(out.find("cb_cancel: text=Exit enabled=yes"), std::string::npos) << out;
  }
}

TEST_P(UserWindow, RefusedConfirmationsSendNothing) {
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"create", kCreateOpened + kOwnPassword + "select ddlb_ts " + ts1_ + "\nanswer no\nclick cb_ok\n"},
      {"drop, first question", "open w_users text DU\ntype sle_usrname clerk\nanswer no\nclick cb_ok\n"},
      {"drop, second question", "open w_users text DU\ntype sle_usrname clerk\nanswer yes\nanswer no\nclick cb_ok\n"},
      {"alter", "open w_users text AU\nclick cbx_pass\ntype sle_usrnewpass x\nanswer no\nclick cb_ok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record_as_oracle();
    std::string out = run(c.script);
    EXPECT_TRUE(sent_.empty()) << out;
  }
}

TEST_P(UserWindow, InputsThatCouldChangeAStatementAreRefusedBeforeAnyQuestion) {
  const std::string rule =
      ": use a letter first, then letters, digits, _, $ or #, at most 30 characters, and no reserved word.";
  const std::string kPasswordRule = "Invalid password: use 1 to 30 characters, and no double quote (\").";
  const std::string kNameAsPassword =
      "The password of 'clerk' may not be its name, in any letter case. Type another password.";
  struct Case {
    std::string script;
    std::string box;
  } cases[] = {
      {"open w_users text CU\ntype sle_usrname \"cl erk\"\nselect ddlb_ts " + ts1_ + "\n",
       info("Create User ", "Invalid user name 'cl erk'" + rule)},
      {"open w_users text CU\ntype sle_usrname \"x\\\";drop\"\nselect ddlb_ts " + ts1_ + "\n",
       info("Create User ", "Invalid user name 'x\";drop'" + rule)},
      {"open w_users text CU\ntype sle_usrname clerk\nselect ddlb_ts " + ts1_ +
           "\nfocus sle_tspace\ntype sle_tspace \"'x\"\n",
       info("Create User ", "Invalid tablespace name '" + ts1_ + "'x'" + rule)},
      {"open w_users text CU\ntype sle_usrname clerk\nleave sle_usrname\ntype sle_usroldpass \"\\\" x\"\n"
       "select ddlb_ts " +
           ts1_ + "\n",
       info("Create User ", kPasswordRule)},
      {"open w_users text CU\ntype sle_usrname clerk\nleave sle_usrname\ntype sle_usroldpass " + std::string(26, 'x') +
           "\nselect ddlb_ts " + ts1_ + "\n",
       info("Create User ", kPasswordRule)},
      // The password the field fills in from the name, in any letter case, or none, which stands for the name.
      {kCreateOpened + "select ddlb_ts " + ts1_ + "\n", info("Create User ", kNameAsPassword)},
      {kCreateOpened + "clear sle_usroldpass\ntype sle_usroldpass CLERK\nselect ddlb_ts " + ts1_ + "\n",
       info("Create User ", kNameAsPassword)},
      {kCreateOpened + "clear sle_usroldpass\ntype sle_usroldpass \" cLeRk \"\nselect ddlb_ts " + ts1_ + "\n",
       info("Create User ", kNameAsPassword)},
      {kCreateOpened + "clear sle_usroldpass\nselect ddlb_ts " + ts1_ + "\n", info("Create User ", kNameAsPassword)},
      {"open w_users text DU\ntype sle_usrname Select\n", info("Drop user ", "Invalid user name 'Select'" + rule)},
      {"open w_users text DU\ntype sle_usrname 9lives\n", info("Drop user ", "Invalid user name '9lives'" + rule)},
      // The new password's own field message, as its field check gives it.
      {"open w_users text AU\nclick cbx_pass\ntype sle_usrnewpass \"a\\\"b\"\n",
       info("Alter user", "Invalid password. Pl. enter a valid password.")},
      {"open w_users text AU\nclick cbx_pass\ntype sle_usrnewpass " + std::string(31, 'x') + "\n",
       info("Alter user", "Invalid password. Pl. enter a valid password.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    record_as_oracle();
    std::string out = run(c.script + "answer ok\nclick cb_ok\n");
    EXPECT_NE(out.find(c.box), std::string::npos) << out;
    EXPECT_EQ(out.find("box question"), std::string::npos) << out;
    EXPECT_TRUE(sent_.empty()) << out;
  }
}

// The server would take a blank password as none and lock the account out.
TEST_P(UserWindow, BlankNewPasswordIsRefusedAsItsFieldRefusesItAndNothingIsAltered) {
  const std::string field = info("Alter user", "Invalid password. Pl. enter a valid password.");
  for (const char* typed : {"", "\"   \""}) {
    SCOPED_TRACE(typed);
    record_as_oracle();
    std::string script = "open w_users text AU\nclick cbx_pass\n";
    if (*typed) script += std::string("type sle_usrnewpass ") + typed + "\n";
    std::string out = run(script + "answer ok\nclick cb_ok\nshow sle_usrnewpass\n");
    EXPECT_NE(out.find(field), std::string::npos) << out;
    EXPECT_EQ(out.find("box question"), std::string::npos) << out;
    EXPECT_NE(out.find("enabled=yes visible=yes focused"), std::string::npos) << out;
    EXPECT_TRUE(sent_.empty()) << out;
  }
}

TEST(OracleIdentifier, LetterFirstThenLettersDigitsAndThreeSignsUpToThirtyAndNoReservedWord) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"clerk", true},
      {"A$#_9", true},
      {std::string(30, 'u'), true},
      {std::string(31, 'u'), false},
      {"", false},
      {"9lives", false},
      {"_x", false},
      {"cl erk", false},
      {"cl-erk", false},
      {"\"clerk\"", false},
      {"cl'erk", false},
      {"select", false},
      {"Resource", false},
      {"VARCHAR2", false},
      {"users", true},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::is_oracle_identifier(c.name), c.valid) << quote(c.name);
  EXPECT_TRUE(sql::is_quotable_password("any thing 'at' all;"));
  EXPECT_TRUE(sql::is_quotable_password(std::string(30, 'p')));
  EXPECT_TRUE(sql::is_quotable_password("ä" + std::string(29, 'p'))) << "characters, not bytes";
  EXPECT_FALSE(sql::is_quotable_password(std::string(31, 'p')));
  EXPECT_FALSE(sql::is_quotable_password(""));
  EXPECT_FALSE(sql::is_quotable_password("ends\" here"));
}

// ---- the window on each engine ------------------------------------------------

TEST_P(UserWindow, ControlStatesAfterOpenInEachMode) {
  struct Row {
    const char* control;
    std::string create;
    std::string drop;
    std::string modify;
    std::string none;
  } rows[] = {
      {"gb_1", "text=\"Create user\"", "text=\"Drop user\"", "text=\"Modify user\"", "text=\"\""},
      {"sle_usrname", "text=\"\" enabled=yes visible=yes focused", "text=\"\" enabled=yes visible=yes focused",
       "text=KOVA enabled=no", "text=\"\" enabled=yes visible=yes focused"},
      {"sle_usroldpass", "text=\"\" enabled=yes", "text=\"\" enabled=no", "text=**** enabled=no",
       "text=\"\" enabled=yes"},
      {"cbx_pass", "text=\"Change &password\" enabled=no visible=yes checked=no",
       "text=\"Change &password\" enabled=no visible=yes checked=no",
       "text=\"Change &password\" enabled=yes visible=yes checked=no focused",
       "text=\"Change &password\" enabled=no visible=yes checked=no"},
      {"sle_usrnewpass", "text=\"\" enabled=no", "text=\"\" enabled=no", "text=\"\" enabled=no",
       "text=\"\" enabled=no"},
      {"ddlb_ts", "enabled=yes visible=yes selected=0 " + items(), "enabled=no visible=yes selected=0 " + items(),
       "enabled=no visible=no selected=0 " + items(), "enabled=yes visible=yes selected=0 " + items()},
      {"sle_tspace", "text=\"\" enabled=yes visible=yes", "text=\"\" enabled=no",
       "text=" + quote(default_ts_) + " enabled=no visible=yes", "text=\"\" enabled=yes"},
      {"cb_ok", "text=&Ok enabled=no", "text=&Ok enabled=no", "text=&Ok enabled=yes", "text=&Ok enabled=no"},
      {"cb_cancel", "text=Cancel enabled=yes", "text=Cancel enabled=yes", "text=Cancel enabled=yes",
       "text=Cancel enabled=yes"},
  };
  struct Mode {
    const char* code;
    const char* title;
    const char* boxes;
    std::string Row::*column;
  } modes[] = {{"CU", "\"Create user\"", "enabled=yes visible=yes checked=yes", &Row::create},
               {"DU", "\"Drop user\"", "enabled=no visible=yes checked=yes", &Row::drop},
               {"AU", "\"Modify user\"", "enabled=yes visible=yes checked=yes", &Row::modify},
               {"XX", "\"\"", "enabled=yes visible=yes checked=yes", &Row::none}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.code);
    std::string script = std::string("open w_users text ") + m.code + "\nshow window\n";
    for (const auto& r : rows) script += std::string("show ") + r.control + "\n";
    for (const char* b : kBoxes) script += "show " + std::string(b).substr(0, std::string(b).find(':')) + "\n";
    std::string out = run(script);
    EXPECT_NE(out.find(std::string("w_users: title=") + m.title), std::string::npos) << out;
    for (const auto& r : rows)
      EXPECT_NE(out.find(std::string(r.control) + ": " + r.*m.column), std::string::npos) << r.control << "\n" << out;
    for (const char* b : kBoxes)
      EXPECT_NE(out.find(std::string(b) + " " + m.boxes), std::string::npos) << b << "\n" << out;
  }
}

TEST_P(UserWindow, PickingATablespaceFillsTheFieldAndEnablesOk) {
  std::string out = run("open w_users text CU\nselect ddlb_ts " + ts2_ + "\nshow sle_tspace\nshow cb_ok\n");
  EXPECT_NE(out.find("sle_tspace: text=" + quote(ts2_) + " enabled=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("cb_ok: text=&Ok enabled=yes"), std::string::npos) << out;
  // With no mode OK only renames Cancel, which still closes the window.
  out = run("open w_users text XX\nselect ddlb_ts " + ts1_ + "\nclick cb_ok\nshow cb_cancel\nclick cb_cancel\n");
  EXPECT_NE(out.find("cb_cancel: text=Exit enabled=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("window w_users closed"), std::string::npos) << out;
  EXPECT_EQ(out.find("box "), std::string::npos) << out;
}

TEST_P(UserWindow, ModifyModeOnlyTicksTheRolesTheAccountHolds) {
  std::string out =
      run("sql \"Drop View user_role_privs\"\n"
          "sql \"Create Temp View user_role_privs(granted_role) As Values ('CONNECT'), ('connect'), ('PLUSTRACE')\"\n"
          "sql \"Drop View user_users\"\n"
          "sql \"Create Temp View user_users(default_tablespace) As Values ('KOVA_DATA')\"\n"
          "open w_users text AU\nshow cbx_cnct\nshow cbx_res\nshow cbx_dba\nshow sle_tspace\n");
  EXPECT_EQ(out.find("result_code -1"), std::string::npos) << out;
  for (const char* b : {kBoxes[0], kBoxes[1], kBoxes[2]})
    EXPECT_NE(out.find(std::string(b) + " enabled=yes visible=yes checked=yes"), std::string::npos) << b << out;
  EXPECT_NE(out.find("sle_tspace: text=KOVA_DATA enabled=no"), std::string::npos) << out;
  // Both queries failing: nothing is reported and the boxes and the field keep what they had.
  out =
      run("sql \"Drop View user_role_privs\"\nsql \"Drop View user_users\"\n"
          "open w_users text AU\nshow cbx_res\nshow sle_tspace\n");
  EXPECT_NE(out.find("cbx_res: text=&Resource enabled=yes visible=yes checked=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("sle_tspace: text=\"\" enabled=no"), std::string::npos) << out;
}

TEST_P(UserWindow, FieldChecksShowTheirMessageOnceAndTakeTheFocusBack) {
  const std::string tablespace = info("Tablespace name", "Invalid tablespace name. Pl. enter a valid tablespace name.");
  // Emptied and left: the check runs as the change is committed.
  std::string out = run("open w_users text CU\nselect ddlb_ts " + ts1_ +
                        "\nclear sle_tspace\nanswer ok\nleave sle_tspace\nshow sle_tspace\n");
  EXPECT_NE(out.find(tablespace), std::string::npos) << out;
  EXPECT_EQ(out.find(tablespace), out.rfind(tablespace)) << out;
  EXPECT_NE(out.find("sle_tspace: text=\"\" enabled=yes visible=yes focused"), std::string::npos) << out;
  // Left empty without a change: the check runs as the focus goes.
  out = run("open w_users text CU\nfocus sle_tspace\nanswer ok\ntab\nshow sle_tspace\n");
  EXPECT_NE(out.find(tablespace), std::string::npos) << out;
  EXPECT_NE(out.find("sle_tspace: text=\"\" enabled=yes visible=yes focused"), std::string::npos) << out;

  const std::string password = info("Alter user", "Invalid password. Pl. enter a valid password.");
  out =
      run("open w_users text AU\nclick cbx_pass\nshow sle_usrnewpass\nanswer ok\nleave sle_usrnewpass\n"
          "show sle_usrnewpass\ntype sle_usrnewpass \"  \"\nanswer ok\nleave sle_usrnewpass\nshow sle_usrnewpass\n"
          "type sle_usrnewpass pw\nleave sle_usrnewpass\nclick cbx_pass\nshow sle_usrnewpass\n");
  EXPECT_TRUE(appear_in_order(out, {"sle_usrnewpass: text=\"\" enabled=yes visible=yes focused", password,
                                    "sle_usrnewpass: text=\"\" enabled=yes visible=yes focused", password,
                                    "sle_usrnewpass: text=** enabled=yes visible=yes focused",
                                    // Unticking disables the field and keeps its text.
                                    "sle_usrnewpass: text=**** enabled=no"}))
      << out;
  EXPECT_EQ(out.find(password, out.find(password, out.find(password) + 1) + 1), std::string::npos) << out;
}

TEST_P(UserWindow, PasswordFieldFollowsTheNameOneKeyBehindUntilTheNameIsLeft) {
  std::string out =
      run("open w_users text CU\ntype sle_usrname abc\nshow sle_usroldpass\nleave sle_usrname\n"
          "show sle_usroldpass\n");
  EXPECT_TRUE(appear_in_order(out, {"sle_usroldpass: text=** ", "sle_usroldpass: text=*** "})) << out;
}

TEST_P(UserWindow, DropAsksTwiceWithTheNameInOneCaseAndOkFollowsTheName) {
  // The embedded engine has no accounts; the server has no account clerk.
  const std::string refusal = sqlite() ? kEngineRefusal : "ERROR:  user \"clerk\" does not exist";
  std::string out =
      run("open w_users text DU\ntype sle_usrname \"  \"\nshow cb_ok\ntype sle_usrname Clerk\nshow cb_ok\n"
          "answer yes\nanswer yes\nanswer ok\nclick cb_ok\nshow cb_cancel\n"
          "clear sle_usrname\nleave sle_usrname\nshow cb_ok\n");
  EXPECT_TRUE(appear_in_order(
      out, {"cb_ok: text=&Ok enabled=no", "cb_ok: text=&Ok enabled=yes",
            question("Drop user...", "Are you sure to drop user 'Clerk'", "yes"),
            question("Drop user...",
                     "All the data related to user 'CLERK' will be deleted and will not be undeleted.\r\t"
                     "Are you sure to drop user 'CLERK'",
                     "yes"),
            info("Error in droping user 'Clerk'", refusal), "cb_cancel: text=Exit", "cb_ok: text=&Ok enabled=no"}))
      << out;
  // A name emptied without a key press reaches the operation's own test.
  out = run("open w_users text DU\ntype sle_usrname x\nclear sle_usrname\nanswer ok\nclick cb_ok\n");
  EXPECT_NE(out.find(info("Drop user ", "User name not given.")), std::string::npos) << out;
}

TEST_P(UserWindow, EmbeddedEngineRefusesEveryAccountStatementInTheOperationsBoxes) {
  if (!sqlite()) GTEST_SKIP() << "the server runs them: see the account round trip";
  std::string out = run("open w_users text CU\nselect ddlb_ts " + ts1_ + "\nanswer ok\nclick cb_ok\n" +
                        kCreateOpened.substr(kCreateOpened.find('\n') + 1) + kOwnPassword +
                        "answer yes\nanswer ok\nclick cb_ok\n");
  EXPECT_TRUE(appear_in_order(out, {info("Create User ", "User Name not given."), kConfirmCreate,
                                    info("Error in Creating User 'clerk'", kEngineRefusal)}))
      << out;
  out =
      run("open w_users text AU\nclick cbx_pass\ntype sle_usrnewpass pw\n"
          "answer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n");
  EXPECT_TRUE(appear_in_order(out, {info("Error in Altering User 'KOVA'", kEngineRefusal),
                                    info("Error in Granting Roles to 'KOVA'", kEngineRefusal),
                                    info("Error in Granting Previlages to 'KOVA'", kEngineRefusal)}))
      << out;
}

TEST_P(UserWindow, F1OpensTheModesHelpTopicWhenTheHelpFileExists) {
  const std::string probe = "\nkey F1\nshow window\n";
  std::string out = run("open w_users text CU" + probe);
  EXPECT_EQ(out.find("help "), std::string::npos) << out;

  // The rooted path lies on the current drive; its letter case does not matter.
  auto folder = host_->drive_c() / "KOVA2001" / "kovaasst" / "ORGNISER";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "orgnorcl.HLP") << "help";
  struct Case {
    const char* mode;
    const char* keyword;
  } cases[] = {{"CU", "CREATE USER"}, {"DU", "DROP USER"}, {"AU", "ALTER USER"}, {"XX", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    out = run(std::string("open w_users text ") + c.mode + probe);
    if (c.keyword)
      EXPECT_NE(out.find("help " + quote("\\Kova2001\\KovaAsst\\Orgniser\\OrgnOrcl.Hlp") + " " + quote(c.keyword)),
                std::string::npos)
          << out;
    else
      EXPECT_EQ(out.find("help "), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kova
