// The host's commands: the demo, scripts, logon, usage and program options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "host/launcher/commands.h"
#include "host/script/commands.h"
#include "runtime/sql/sql.h"
#include "runtime/os/os.h"
#include "tests/dumptool/fake_utility/records.h"
#include "tests/support/support.h"

namespace kova {
namespace {

struct HostRun {
  int code;
  std::string out, err;
};

// KOVA_PASSWORD for the length of a scope.
struct PasswordGiven {
  explicit PasswordGiven(const std::string& password) { ::setenv("KOVA_PASSWORD", password.c_str(), 1); }
  ~PasswordGiven() { ::unsetenv("KOVA_PASSWORD"); }
};

HostRun host(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  script::register_commands();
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
  // The passwords typed into the password fields are echoed as stars only.
  for (const char* line :
       {"> type sle_pass1 ****\n", "> type sle_pass_new1 *******\n", "> type sle_pass_new2 *******\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(run.out.find("n3wpass"), std::string::npos) << run.out;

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
  std::ofstream(scratch.file("admin-password")) << "kova\n";
  ASSERT_EQ(host({"--db", db, "create-schema", "--admin-password-file", scratch.file("admin-password")}).code, 0);
  PasswordGiven kova("kova");
  HostRun run = host({"--db", db, "script", "-"},
                     "open w_changepass\ntype sle_pass1 kova\nleave sle_pass1\nfocus sle_pass_new2\n"
                     "leave sle_pass_new2\nshow window\n");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.out.find("\"The valid password is of minimum 1 & maximum 8 characters.\" -> (no answer queued)"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_EQ(run.out.find("> show window"), std::string::npos) << "the script stops at the box";
  EXPECT_EQ(host({"--db", db, "--password", "secret", "script", "-"}).code, 2);
  EXPECT_NE(host({"--db", missing, "script", "-"}, "").code, 0);
  EXPECT_EQ(host({"frobnicate"}).code, 2);
}

// The embedded engine has no accounts: the suite's administrator password
// (access level 1, the one the password window changes) guards the logon.
TEST(HostLogon, TheEmbeddedEngineRefusesAWrongPasswordAndNamesAMissingFile) {
  testing::ScratchFolder scratch;
  const std::string db = "sqlite:" + scratch.file("district.db");
  ASSERT_EQ(host({"--db", db, "create-demo", "--schools", "4"}).code, 0);
  const std::string script = "open w_changepass\nkey esc\n";
  {
    PasswordGiven wrong("Kova");  // letter case counts, as in the password window
    HostRun r = host({"--db", db, "--user", "KOVA", "script", "-"}, script);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("password authentication failed for user \"KOVA\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("> open"), std::string::npos) << "nothing ran";
  }
  {
    PasswordGiven right(" kova ");  // trimmed, as the window trims it
    HostRun r = host({"--db", db, "--user", "KOVA", "script", "-"}, script);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("window w_changepass closed"), std::string::npos) << "Esc pressed Cancel\n" << r.out;
  }
  PasswordGiven right("kova");
  HostRun missing = host({"--db", "sqlite:" + scratch.file("nothere.db"), "script", "-"}, script);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("The database file " + scratch.file("nothere.db") + " does not exist"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("create-demo"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("nothere.db"))) << "a logon creates no database";

  HostRun no_kind = host({"--db", "district.db", "script", "-"}, script);
  EXPECT_EQ(no_kind.code, 2);
  EXPECT_NE(no_kind.err.find("write sqlite:district.db"), std::string::npos) << no_kind.err;

  // A database without the suite's administrator password cannot be logged on to.
  const std::string bare = "sqlite:" + scratch.file("bare.db");
  ASSERT_EQ(host({"--db", bare, "create-schema"}).code, 0);
  HostRun r = host({"--db", bare, "script", "-"}, script);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no administrator password"), std::string::npos) << r.err;
}

// What kova-host writes to its standard error outside the command's own
// stream, for the length of a scope.
struct StandardErrorKept {
  StandardErrorKept() : old(std::cerr.rdbuf(kept.rdbuf())) {}
  ~StandardErrorKept() { std::cerr.rdbuf(old); }
  std::ostringstream kept;
  std::streambuf* old;
};

// A file an older release made has no planner statistics: the first logon
// gathers them and says so, the next says nothing.
TEST(HostLogon, TheFirstLogonToAnOlderEmbeddedDatabaseGathersItsStatistics) {
  testing::ScratchFolder scratch;
  const std::string db = "sqlite:" + scratch.file("district.db");
  ASSERT_EQ(host({"--db", db, "create-demo", "--schools", "4"}).code, 0);
  {
    sql::Transaction older;
    ASSERT_EQ(older.connect({db}), sql::kSuccess) << older.error_text;
    ASSERT_EQ(older.execute("Drop Table sqlite_stat1"), sql::kSuccess) << older.error_text;
    ASSERT_TRUE(older.lacks_statistics());
  }
  PasswordGiven right("kova");
  const std::string script = "open w_changepass\nkey esc\n";
  for (bool first : {true, false}) {
    StandardErrorKept log;
    HostRun r = host({"--db", db, "--user", "KOVA", "script", "-"}, script);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string said = log.kept.str();
    EXPECT_EQ(said.find("no planner statistics") != std::string::npos, first) << said;
    EXPECT_EQ(said.find("planner statistics gathered in") != std::string::npos, first) << said;
  }
  sql::Transaction after;
  ASSERT_EQ(after.connect({db}), sql::kSuccess) << after.error_text;
  EXPECT_FALSE(after.lacks_statistics());
}

// A server's database is the server's administrator's to make: the commands
// that fill one say how when the server lacks it, and make nothing.
TEST(HostServer, CreateOnADatabaseTheServerLacksSaysHowToMakeIt) {
  KOVA_SKIP_WITHOUT_ENGINE("postgresql");
  const std::string admin = testing::server_admin_url();
  const std::string name = "kova_missing_" + std::to_string(std::random_device{}() % 1000000);
  const std::string url = admin.substr(0, admin.rfind('/') + 1) + name;
  for (const char* command : {"create-demo", "create-schema"}) {
    SCOPED_TRACE(command);
    HostRun r = host({"--db", url, command});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("The server has no database " + name + ". Make it as the server's administrator (createdb " +
                         name + ", or CREATE DATABASE " + name + " in psql), then run again: kova-host --db " + url +
                         " " + command),
              std::string::npos)
        << r.err;
  }
  sql::Transaction t;
  EXPECT_EQ(t.connect({url}), sql::kError) << "nothing made the database";
}

TEST(HostUsage, HelpListsEveryCommandAndADatabaseFolderIsMade) {
  HostRun help = host({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* command : {"create-schema", "create-demo", "create-legacy-demo", "script", "export", "list"})
    EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command << "\n" << help.out;
  // The export command's lines are the ones the export tool publishes, as they have always read, in their place.
  host::Modules modules;
  std::string error;
  const frame::HeadlessEntry* entry = modules.headless("w_cnvrtdb", &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(entry->usage,
            "export --year Y [--block CODE] --format N|csv|dbf|... [--all-castes] [--supplementary]\n"
            "                                        the export window's run without a window;\n"
            "                                        exit 0 all written, 1 a table failed,\n"
            "                                        2 bad arguments or logon, 3 the folder took no file");
  EXPECT_NE(help.out.find("\n  create-schema [--admin-password-file F]  create the main database's tables (and the\n"
                          "                                        administrator password, first line of F)\n  " +
                          entry->usage + "\n  help, --help "),
            std::string::npos)
      << help.out;
  testing::ScratchFolder scratch;
  const std::string legacy = scratch.file("drive-c/Kova2096/Kova96.Db");
  HostRun r = host({"--db", "sqlite:" + legacy, "create-legacy-demo"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(legacy));
}

// --program points a name (any letter case, as often as needed) at another
// program, which gets the window's command line with the password in it; a
// value without NAME= is refused.
TEST_P(Host, ProgramOptionsPointNamesElsewhere) {
  testing::ScratchFolder scratch;
  const std::string db = database_->url();
  ASSERT_EQ(host({"--db", db, "create-demo", "--schools", "3"}).code, 0);
  const auto fake = scratch.path() / "oracle" / "exp";
  testing::install_fake_utility(fake);
  PasswordGiven password("kova");
  HostRun run = host({"--db", db, "--user", "KOVA", "--drive-c", scratch.path().string(), "--program",
                      "imp.exe=" + scratch.file("nowhere"), "--program", "EXP.EXE=" + fake.string(), "script", "-"},
                     "open w_expinfo number 1\nanswer yes\nanswer ok\nclick cb_ok\n");
  HostRun wrong = host({"--db", db, "--program", "Exp.Exe", "script", "-"}, "");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  auto starts = testing::recorded_starts(fake.parent_path(), 1);
  ASSERT_EQ(starts.size(), 1u) << run.out;
  ASSERT_GE(starts[0].size(), 2u);
  EXPECT_EQ(starts[0][0], fake.string());
  EXPECT_EQ(starts[0][1], "UserId=KOVA/kova");
  EXPECT_NE(wrong.code, 0);
  EXPECT_NE(wrong.err.find("--program takes NAME=PATH"), std::string::npos) << wrong.err;
  os::clear_programs();
}

// Each tool declares its own modes; the launcher lists them in the tools' order.
TEST(HostList, NamesEveryModeOfEveryToolWithItsOpenParameter) {
  HostRun run = host({"--db", "sqlite:unused.db", "list"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Export data (other formats): open w_cnvrtdb\n"
            "Export database to a dump file: open w_expinfo number 1\n"
            "Import database from a dump file: open w_expinfo number 2\n"
            "Create user: open w_users text CU\n"
            "Drop user: open w_users text DU\n"
            "Modify user: open w_users text AU\n"
            "Import codes from the legacy database: open w_import\n"
            "Change administrator password: open w_changepass\n");
}

// A URL that holds a password would show it on the command line and in the
// host's output: refused as --password is; the others pass.
TEST(HostLogon, ADatabaseUrlHoldingAPasswordIsRefused) {
  for (const char* url :
       {"postgresql://kova:secret@dbhost/district", "postgres://kova:secret@dbhost:5432/district",
        "postgresql://dbhost/district?password=secret",
        "postgresql://kova@dbhost/district?sslmode=require&PassWord=secret", "odbc:DSN=District;PWD=secret",
        "odbc:DSN=District; Pwd = {se;cret}", "ODBC:Driver=x;Password=secret"}) {
    HostRun run = host({"--db", url, "list"});
    EXPECT_EQ(run.code, 2) << url;
    EXPECT_NE(run.err.find("holds a password"), std::string::npos) << url << ": " << run.err;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
  }
  for (const char* url : {"postgresql://kova@dbhost/district", "postgresql://kova_admin@%2Ftmp%2Fs:5432/postgres",
                          "postgresql://dbhost/district?user=kova", "odbc:DSN=District;UID=kova", "odbc:DSN=Passwords",
                          "sqlite:/data/user:pw@district.db"})
    EXPECT_EQ(host({"--db", url, "list"}).code, 0) << url;
}

}  // namespace
}  // namespace kova
