#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/launcher/commands.h"
#include "runtime/sql/sql.h"
#include "tests/support/support.h"

namespace kova {
namespace {

struct HostRun {
  int code;
  std::string out, err;
};

HostRun host(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = host::run_host(args, in, out, err);
  return {code, out.str(), err.str()};
}

// One test body, every engine: the host makes the demo on the database the
// URL names and logs on to it.
class Host : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    database_ = std::make_unique<testing::TestDatabase>(GetParam());
  }
  std::unique_ptr<testing::TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Engines, Host, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(Host, CreateDemoThenAPasswordScriptLeavesTheNewPassword) {
  testing::ScratchFolder scratch;
  const std::string db = database_->url();
  HostRun demo = host({"--db", db, "create-demo", "--schools", "12", "--years", "2009-10,2010-11"});
  ASSERT_EQ(demo.code, 0) << demo.err;

  ::setenv("KOVA_PASSWORD", "kova", 1);
  const std::string script = testing::read_file(KOVA_SOURCE_DIR "/scripts/change-password-demo.kova");
  HostRun run = host({"--db", db, "--user", "KOVA", "--drive-c", scratch.path().string(), "script", "-"}, script);
  ::unsetenv("KOVA_PASSWORD");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("box information \"K O V A 2 0 0 1 - C h a n g e   p a s s w o r d\" "
                         "\"Password successfully modified.\" -> ok"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("window w_changepass closed"), std::string::npos);

  sql::Transaction check;
  ASSERT_EQ(check.connect({db}), sql::kSuccess);
  std::string stored;
  check.select_into("Select AValue From Kova2k_Auth Where ALevel = 1", {}, stored);
  EXPECT_EQ(stored, "n3wpass");
}

TEST_P(Host, UnansweredBoxStopsTheScriptAndBadArgumentsFail) {
  testing::ScratchFolder scratch;
  const std::string db = database_->url();
  const std::string missing = GetParam() == "sqlite" ? "sqlite:" + scratch.file("missing.db")
                                                     : db.substr(0, db.rfind('/') + 1) + "kova_no_such_database";
  ASSERT_EQ(host({"--db", db, "create-schema"}).code, 0);
  HostRun run = host({"--db", db, "script", "-"},
                 "sql \"Insert Into Kova2k_Auth (ALevel, AValue) Values (1, 'kova')\"\n"
                 "open w_changepass\ntype sle_pass1 kova\nleave sle_pass1\nfocus sle_pass_new2\nleave sle_pass_new2\n"
                 "show window\n");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.out.find("\"The valid password is of minimum 1 & maximum 8 characters.\" -> (no answer queued)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("> show window"), std::string::npos) << "the script stops at the box";
  EXPECT_EQ(host({"--db", db, "--password", "secret", "script", "-"}).code, 2);
  EXPECT_NE(host({"--db", missing, "script", "-"}, "").code, 0);
  EXPECT_EQ(host({"frobnicate"}).code, 2);
}

}  // namespace
}  // namespace kova
