// The password window on each engine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/launcher/session.h"
#include "tests/support/support.h"

namespace kova {
namespace {

// One test body, every engine.
class ChangePassword : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({db_->url(), "", "", true}), sql::kSuccess) << setup.error_text;
    testing::run_statements(
        setup, {"Create Table Kova2k_Auth (ALevel Numeric(2), AValue Varchar(20))",
                "Insert Into Kova2k_Auth Values (1, 'Secret')", "Insert Into Kova2k_Auth Values (2, 'other')"});
    setup.disconnect();
    host_ = std::make_unique<testing::HostSession>(db_->url());
  }

  std::string stored(int level) {
    sql::Transaction t;
    t.connect({db_->url()});
    std::string v;
    t.select_into("Select AValue From Kova2k_Auth Where ALevel = :l", {level}, v);
    return v;
  }

  // The host again, on a session whose engine refuses every change: the
  // file opened read-only, or a server session made read-only.
  void log_on_read_only() {
    host_.reset();
    if (GetParam() == "sqlite") {
      host_ = std::make_unique<testing::HostSession>("sqlite:file:" + db_->url().substr(7) + "?mode=ro");
      return;
    }
    host_ = std::make_unique<testing::HostSession>(db_->url());
    ASSERT_EQ(host_->tran().execute("Set Session Characteristics As Transaction Read Only"), sql::kSuccess)
        << host_->tran().error_text;
  }

  // Whether the host's logon takes the password, as it does on the embedded
  // engine: against the stored administrator password.
  bool logs_on_with(const std::string& password) {
    host::Logon logon;
    logon.db_url = db_->url();
    logon.user = "KOVA";
    host::Session session(logon);
    return session.log_on([&](const host::Logon&, const std::string&) { return password; });
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<testing::HostSession> host_;
};

INSTANTIATE_TEST_SUITE_P(Engines, ChangePassword, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

const char* const kTitle = "\"K O V A 2 0 0 1 - C h a n g e   p a s s w o r d\"";

TEST_P(ChangePassword, OldPasswordIsTrimmedButCaseCounts) {
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"  Secret  ", true}, {"secret", false}, {"Secre", false}};
  for (const auto& c : cases) {
    std::string out = host_->run(std::string("open w_changepass\ntype sle_pass1 \"") + c.typed +
                                 "\"\nleave sle_pass1\nshow st_invpass\nshow sle_pass_new1\nshow sle_pass_new2\n");
    SCOPED_TRACE(out);
    EXPECT_NE(out.find(c.accepted ? "st_invpass: text=\"\"" : "st_invpass: text=\"Invalid password\""),
              std::string::npos);
    EXPECT_NE(out.find(std::string("sle_pass_new1: text=\"\" enabled=") + (c.accepted ? "yes" : "no")),
              std::string::npos);
    if (c.accepted) {
      EXPECT_NE(out.find("sle_pass_new1: text=\"\" enabled=yes visible=yes focused"), std::string::npos);
    }
  }
}

TEST_P(ChangePassword, InvalidMarkClearsWhenTheOldFieldIsEnteredAgain) {
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 wrong\nleave sle_pass1\nshow st_invpass\nfocus sle_pass1\nshow st_invpass\n");
  EXPECT_EQ(testing::lines_starting(out, {"st_invpass:"}),
            (std::vector<std::string>{"st_invpass: text=\"Invalid password\" enabled=no visible=yes",
                                      "st_invpass: text=\"\" enabled=no visible=yes"}))
      << out;
}

TEST_P(ChangePassword, ConfirmationLengthAndExactAgreement) {
  const std::string opened = "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\n";
  // Empty confirmation: the length message, nothing enabled.
  std::string out = host_->run(opened + "focus sle_pass_new2\nanswer ok\nleave sle_pass_new2\nshow cb_new\n");
  EXPECT_NE(out.find(std::string("box information ") + kTitle +
                     " \"The valid password is of minimum 1 & maximum 8 characters.\" -> ok"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("cb_new: text=\"Change to &New\" enabled=no"), std::string::npos) << out;
  // The same password typed twice, spaces around it: stored trimmed, and the
  // administrator logs on with it.
  out = host_->run(opened +
                   "type sle_pass_new1 \" NewPw \"\ntype sle_pass_new2 \"NewPw  \"\nleave sle_pass_new2\nshow cb_new\n"
                   "answer ok\nclick cb_new\n");
  // In order: the button enabled by the confirmation, the box of the change, the window closing.
  EXPECT_EQ(testing::lines_starting(out, {"cb_new:", "box ", "window "}),
            (std::vector<std::string>{"cb_new: text=\"Change to &New\" enabled=yes visible=yes focused",
                                      std::string("box information ") + kTitle + " \"Password successfully modified.\" -> ok",
                                      "window w_changepass closed"}))
      << out;
  EXPECT_EQ(stored(1), "NewPw");
  EXPECT_EQ(stored(2), "other");
  if (GetParam() == "sqlite") {
    if (std::getenv("KOVA_PASSWORD")) GTEST_SKIP() << "KOVA_PASSWORD would stand for the typed password";
    EXPECT_TRUE(logs_on_with("NewPw"));
    EXPECT_TRUE(logs_on_with(" NewPw "));
    EXPECT_FALSE(logs_on_with("Secret"));
  }
}

// The confirmation is the very text that is stored: letter case counts. It
// keeps "Change to New" disabled; and a confirmation changed after the button
// was enabled is refused by the button.
TEST_P(ChangePassword, AConfirmationInOtherLettersDoesNotConfirm) {
  const std::string opened = "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\n";
  std::string out = host_->run(opened +
                               "type sle_pass_new1 \" Secret1\"\ntype sle_pass_new2 \"SECRET1 \"\n"
                               "leave sle_pass_new2\nshow cb_new\nshow cb_close\n");
  EXPECT_NE(out.find("cb_new: text=\"Change to &New\" enabled=no"), std::string::npos) << out;
  EXPECT_NE(out.find("cb_close: text=Cancel enabled=yes visible=yes focused"), std::string::npos) << out;
  EXPECT_EQ(out.find("box "), std::string::npos) << out;

  out = host_->run(opened +
                   "type sle_pass_new1 \" Secret1\"\ntype sle_pass_new2 \" Secret1\"\nleave sle_pass_new2\n"
                   "clear sle_pass_new2\ntype sle_pass_new2 \"SECRET1 \"\nanswer ok\nclick cb_new\nshow cb_new\n");
  // The button's refusal, after which the button is disabled.
  EXPECT_EQ(testing::lines_starting(out, {"box ", "cb_new:", "window "}),
            (std::vector<std::string>{std::string("box information ") + kTitle + " \"New password does not match.\" -> ok",
                                      "cb_new: text=\"Change to &New\" enabled=no visible=yes"}))
      << out;
  EXPECT_EQ(stored(1), "Secret");
}

// A wrong old password typed after a right one takes back everything the
// right one gave: the new fields and "Change to New".
TEST_P(ChangePassword, AWrongOldPasswordAfterARightOneDisablesTheChange) {
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\ntype sle_pass_new1 abc\ntype sle_pass_new2 abc\n"
      "leave sle_pass_new2\nshow cb_new\nclear sle_pass1\ntype sle_pass1 wrong\nleave sle_pass1\n"
      "show st_invpass\nshow sle_pass_new1\nshow sle_pass_new2\nshow cb_new\nclick cb_new\n");
  auto back = out.find("> clear sle_pass1");
  ASSERT_NE(back, std::string::npos) << out;
  EXPECT_NE(out.substr(0, back).find("cb_new: text=\"Change to &New\" enabled=yes"), std::string::npos) << out;
  const std::string after = out.substr(back);
  EXPECT_NE(after.find("st_invpass: text=\"Invalid password\""), std::string::npos) << after;
  EXPECT_NE(after.find("sle_pass_new1: text=*** enabled=no"), std::string::npos) << after;
  EXPECT_NE(after.find("sle_pass_new2: text=*** enabled=no"), std::string::npos) << after;
  EXPECT_NE(after.find("cb_new: text=\"Change to &New\" enabled=no"), std::string::npos) << after;
  EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
  EXPECT_EQ(stored(1), "Secret");
}

// The limits count characters, so eight letters of two bytes each fit; an
// entry agrees only letter for letter, in every script.
TEST_P(ChangePassword, EntriesAgreeLetterForLetterAndLimitsCountCharacters) {
  struct Case {
    const char* typed;
    const char* confirmed;
    bool agree;
  } cases[] = {{"Ärger", "Ärger", true},  {"ÄÖÜäöüéß", "ÄÖÜäöüéß", true},  {"Σοφία", "Σοφία", true},
               {"Ärger", "äRGER", false}, {"ÄÖÜäöüéß", "äöüÄÖÜÉß", false}, {"Σοφία", "ΣΟΦΊΑ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " / " + c.confirmed);
    std::string out = host_->run(std::string("open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\n") +
                                 "type sle_pass_new1 " + c.typed + "\ntype sle_pass_new2 " + c.confirmed +
                                 "\nleave sle_pass_new2\nshow cb_new\nanswer ok\nclick cb_new\n");
    if (c.agree) {
      EXPECT_EQ(testing::lines_starting(out, {"cb_new:", "box "}),
                (std::vector<std::string>{
                    "cb_new: text=\"Change to &New\" enabled=yes visible=yes focused",
                    std::string("box information ") + kTitle + " \"Password successfully modified.\" -> ok"}))
          << out;
      EXPECT_EQ(stored(1), c.typed);
    } else {
      EXPECT_NE(out.find("cb_new: text=\"Change to &New\" enabled=no"), std::string::npos) << out;
      EXPECT_EQ(stored(1), "Secret");
    }
    sql::Transaction reset;
    ASSERT_EQ(reset.connect({db_->url()}), sql::kSuccess);
    reset.execute("Update Kova2k_Auth Set AValue = 'Secret' Where ALevel = 1");
    reset.commit();
  }
}

// The button checks the length itself: the fields may have been emptied
// after the confirmation enabled it, and an empty stored password would
// never match an old one again.
TEST_P(ChangePassword, ButtonRefusesAPasswordEmptiedAfterTheConfirmation) {
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\ntype sle_pass_new1 abc\ntype sle_pass_new2 abc\n"
      "leave sle_pass_new2\nclear sle_pass_new1\nclear sle_pass_new2\nanswer ok\nclick cb_new\nshow cb_new\n");
  EXPECT_NE(out.find(std::string("box information ") + kTitle +
                     " \"The valid password is of minimum 1 & maximum 8 characters.\" -> ok"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
  EXPECT_EQ(out.find("window w_changepass closed"), std::string::npos) << out;
  EXPECT_EQ(stored(1), "Secret");
  out = host_->run("open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\nshow sle_pass_new1\n");
  EXPECT_NE(out.find("sle_pass_new1: text=\"\" enabled=yes"), std::string::npos) << "the old password still matches\n"
                                                                                 << out;
}

TEST_P(ChangePassword, DisagreeingEntriesMoveTheFocusToCancel) {
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\ntype sle_pass_new1 abc\n"
      "type sle_pass_new2 abd\nleave sle_pass_new2\nshow cb_close\nshow cb_new\n");
  EXPECT_NE(out.find("cb_close: text=Cancel enabled=yes visible=yes focused"), std::string::npos) << out;
  EXPECT_NE(out.find("cb_new: text=\"Change to &New\" enabled=no"), std::string::npos) << out;
  EXPECT_EQ(stored(1), "Secret");
}

TEST_P(ChangePassword, EditsTakeAtMostEightCharacters) {
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\ntype sle_pass_new1 123456789\nshow sle_pass_new1\n");
  EXPECT_NE(out.find("sle_pass_new1: text=******** "), std::string::npos) << out;
}

TEST_P(ChangePassword, FailedUpdateShowsTheEngineTextAndKeepsTheWindowOpen) {
  // The engine itself refuses the update, each in its own words.
  log_on_read_only();
  const std::string refusal = GetParam() == "sqlite" ? "attempt to write a readonly database"
                                                     : "cannot execute UPDATE in a read-only transaction";
  std::string out = host_->run(
      "open w_changepass\ntype sle_pass1 Secret\nleave sle_pass1\ntype sle_pass_new1 abc\ntype sle_pass_new2 abc\n"
      "leave sle_pass_new2\nanswer ok\nclick cb_new\nshow sle_pass_new1\n");
  // In order: the box with the engine's words, then the new password still in its field; the window stays.
  const std::vector<std::string> shown = testing::lines_starting(out, {"box ", "sle_pass_new1:", "window "});
  ASSERT_EQ(shown.size(), 2u) << out;
  EXPECT_EQ(shown[0].rfind(std::string("box information ") + kTitle + " \"Error while saving new password. ", 0), 0u)
      << shown[0];
  EXPECT_NE(shown[0].find(refusal), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].substr(shown[0].size() - 7), "\" -> ok") << shown[0];
  EXPECT_EQ(shown[1].rfind("sle_pass_new1: text=*** ", 0), 0u) << shown[1];
  EXPECT_EQ(stored(1), "Secret");
}

}  // namespace
}  // namespace kova
