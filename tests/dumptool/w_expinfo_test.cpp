// The dump window on each engine: its modes, fields and the program it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "host/launcher/session.h"
#include "runtime/os/os.h"
#include "tests/dumptool/fake_utility/records.h"
#include "tests/support/export_table_list.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char* const kPassword = "Tiger77";

enum class Master { WithYears, Empty, Missing };

// One test body, every engine.
class DumpWindow : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KOVA_SKIP_WITHOUT_ENGINE(GetParam()); }

  // The host logged on as KOVA; the master table as the test needs it.
  void start(Master master, const std::string& connect_string = "") {
    host_.reset();
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({db_->url(), "", "", true}), sql::kSuccess) << setup.error_text;
    if (master != Master::Missing)
      testing::run_statements(setup, {"Create Table Kova2k_Master (SchCode Varchar(11), Ac_Year Varchar(9))"});
    if (master == Master::WithYears)
      testing::run_statements(setup, {"Insert Into Kova2k_Master Values ('01001000101', '2009-2010')",
                                      "Insert Into Kova2k_Master Values ('01001000102', '2009-2010')",
                                      "Insert Into Kova2k_Master Values ('01001000101', '2010-2011')"});
    setup.disconnect();
    host_ = std::make_unique<testing::HostSession>(db_->url(), "KOVA", kPassword, connect_string);
    testing::install_fake_utility(utility_folder() / "EXP.EXE");
  }

  // Where the stand-in utility lives: C:\Orant\Bin on the mapped drive.
  fs::path utility_folder() const { return host_->drive_c() / "Orant" / "Bin"; }

  std::string run(const std::string& script) {
    int rc = 0;
    std::string out = host_->run(script, &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find(kPassword), std::string::npos) << "the password was shown:\n" << out;
    return out;
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<testing::HostSession> host_;
};

INSTANTIATE_TEST_SUITE_P(Engines, DumpWindow, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

using testing::kExportTables;

// Export counts the academic years first and needs one; import shows its line
// at once and never looks at the master table.
TEST_P(DumpWindow, EachModeSetsUpItsTextsAndShowsTheMaskedLine) {
  struct Case {
    int open_number;
    Master master;
    std::vector<const char*> expected;
  } cases[] = {
      {1,
       Master::WithYears,
       {"w_expinfo: title=\"Export Database to .Dmp format\" status=\"\" pointer=arrow",
        "st_1a: text=\"Export Database\"", "gb_ts: text=\"Export Database\"", "st_1: text=\"&Output File\"",
        "sle_exe: text=Exp.Exe ", "sle_out: text=ExpDat_05Mar2011.Dmp ", "sle_log: text=ExpDat_05Mar2011.Log ",
        "cb_ok: text=Ok enabled=yes",
        "mle_cmdline: text=\"Exp.Exe UserId=KOVA/******** File=ExpDat_05Mar2011.Dmp Compress=Y  Grants=Y  "
        "Indexes=Y  Rows=Y  Constraints=Y  Log=ExpDat_05Mar2011.Log Owner=KOVA\" ",
        "focus=sle_out"}},
      {2,
       Master::Empty,
       {"w_expinfo: title=\"Import Database from .Dmp format\"", "st_1a: text=\"Import Database\"",
        "gb_ts: text=\"Import Database\"", "st_1: text=\"Input file\"", "sle_exe: text=Imp.Exe ",
        "sle_out: text=ExpDat.Dmp ", "sle_log: text=ExpLog.Log ", "cb_ok: text=Ok enabled=yes",
        "mle_cmdline: text=\"Imp.Exe UserId=KOVA/******** File=ExpDat.Dmp Ignore=N  Grants=Y  Rows=Y  "
        "Log=ExpLog.Log\" ",
        // The import label carries no access key.
        "no control answers to Alt+o"}},
  };
  for (const auto& c : cases) {
    start(c.master);
    std::string out = run("today 2011-03-05\nopen w_expinfo number " + std::to_string(c.open_number) +
                          "\nshow window\nshow st_1a\nshow gb_ts\nshow st_1\nshow sle_exe\nshow sle_out\n"
                          "show sle_log\nshow cb_ok\nshow mle_cmdline\nalt o\nshow window\n");
    SCOPED_TRACE(out);
    for (const char* expected : c.expected) EXPECT_TRUE(has(out, expected)) << expected;
    EXPECT_FALSE(has(out, "box ")) << "no box may appear";
  }
}

TEST_P(DumpWindow, AnyOtherOpenNumberKeepsTheDesignTimeStateAndOkDoesNothing) {
  start(Master::WithYears);
  for (const char* open : {"open w_expinfo number 3", "open w_expinfo number 0", "open w_expinfo number 1.5",
                           "open w_expinfo number -1", "open w_expinfo"}) {
    std::string out = run(std::string(open) +
                          "\nshow window\nshow st_1a\nshow gb_ts\nshow sle_exe\nshow sle_out\nshow sle_log\n"
                          "show mle_cmdline\nclick cb_ok\nenter\nshow window\n");
    SCOPED_TRACE(out);
    for (const char* expected : {"w_expinfo: title=\"\"", "st_1a: text=\"Export Database\"", "gb_ts: text=Export... ",
                                 "sle_exe: text=Exp.Exe ", "sle_out: text=ExpDat.Dmp ", "sle_log: text=ExpLog.Log ",
                                 "mle_cmdline: text=\"\" "})
      EXPECT_TRUE(has(out, expected)) << expected;
    EXPECT_FALSE(has(out, "box ")) << "no box may appear";
    EXPECT_TRUE(testing::recorded_starts(utility_folder(), 0, std::chrono::milliseconds(0)).empty());
  }
}

// An empty master table and a count that fails (no table at all) both end in
// the same message, after the window is up, with OK dead for good.
TEST_P(DumpWindow, NoAcademicYearDisablesOkButLeavesTheRestWorking) {
  for (Master master : {Master::Empty, Master::Missing}) {
    start(master);
    std::string out =
        run("answer ok\nopen w_expinfo number 1\nshow window\nshow cb_ok\nshow mle_cmdline\nenter\n"
            "file cancel\nclick cb_1\nclick cbx_full\nshow cbx_full\nclick cb_cancel\n");
    SCOPED_TRACE(out);
    EXPECT_TRUE(has(out, "box information \"K O V A 2 0 0 1\" \"There are no records in master table.\" -> ok"));
    EXPECT_TRUE(has(out, "pointer=arrow"));
    EXPECT_TRUE(has(out, "cb_ok: text=Ok enabled=no"));
    EXPECT_TRUE(has(out, "mle_cmdline: text=\"\" "));
    EXPECT_TRUE(has(out, "dialog \"Select File\""));
    EXPECT_TRUE(has(out, "cbx_full: text=Full enabled=yes visible=yes checked=yes"));
    EXPECT_TRUE(has(out, "window w_expinfo closed"));
  }
}

TEST_P(DumpWindow, ScopeBoxesKeepExactlyOneTicked) {
  start(Master::WithYears);
  struct Step {
    const char* click;
    bool user, tables, full;
  } steps[] = {
      {"cbx_user", false, true, false}, {"cbx_tbls", false, false, true}, {"cbx_full", false, true, false},
      {"cbx_full", false, false, true}, {"cbx_user", true, false, false}, {"cbx_tbls", false, true, false},
  };
  std::string script = "open w_expinfo number 1\nshow mle_cmdline\n";
  for (const auto& s : steps)
    script += std::string("click ") + s.click + "\nshow cbx_user\nshow cbx_tbls\nshow cbx_full\n";
  script += "show mle_cmdline\n";
  std::string out = run(script);
  std::size_t at = 0;
  auto expect_next = [&](const std::string& text) {
    auto found = out.find(text, at);
    EXPECT_NE(found, std::string::npos) << text << "\n" << out;
    if (found != std::string::npos) at = found + text.size();
  };
  auto box = [](const char* name, const char* label, bool ticked) {
    return std::string(name) + ": text=" + label + " enabled=yes visible=yes checked=" + (ticked ? "yes" : "no");
  };
  for (const auto& s : steps) {
    expect_next(std::string("> click ") + s.click);
    expect_next(box("cbx_user", "User", s.user));
    expect_next(box("cbx_tbls", "Tables", s.tables));
    expect_next(box("cbx_full", "Full", s.full));
  }
  // The interlock leaves the shown line as it was generated.
  auto first = out.find("mle_cmdline: text=\"Exp.Exe");
  auto line = out.substr(first, out.find('\n', first) - first);
  EXPECT_TRUE(has(line, " Owner=KOVA\""));
  EXPECT_NE(out.rfind(line), first);
}

TEST_P(DumpWindow, FilePickersReplaceTheirFieldAndKeepItOnCancel) {
  start(Master::WithYears);
  struct Picker {
    const char* button;
    const char* target;
    const char* dialog;
  } pickers[] = {
      {"cb_3", "sle_exe", "dialog \"Select File\" extension=Exe filter=\"Executable Files (*.Exe),*.Exe\""},
      {"cb_1", "sle_out", "dialog \"Select File\" extension=DMP filter=\"Export Files (*.DMP),*.DMP\""},
      {"cb_2", "sle_log", "dialog \"Select File\" extension=LOG filter=\"Log Files (*.LOG),*.LOG\""},
  };
  for (const auto& p : pickers) {
    std::string out =
        run(std::string("today 2010-12-14\nopen w_expinfo number 1\nfile cancel\nclick ") + p.button + "\nshow " +
            p.target + "\nfile /picked/New.Any\nclick " + p.button + "\nshow " + p.target + "\nshow mle_cmdline\n");
    SCOPED_TRACE(out);
    EXPECT_TRUE(has(out, std::string(p.dialog) + " -> cancel"));
    EXPECT_TRUE(has(out, std::string(p.dialog) + " -> /picked/New.Any"));
    EXPECT_TRUE(has(out, std::string(p.target) + ": text=/picked/New.Any "));
    // The shown line still names what the fields held when the window opened.
    EXPECT_TRUE(has(out, "mle_cmdline: text=\"Exp.Exe UserId=KOVA/******** File=ExpDat_14Dec2010.Dmp "));
    EXPECT_FALSE(has(out, "mle_cmdline: text=\"/picked"));
  }
}

TEST_P(DumpWindow, ExportStartsTheUtilityWithThePasswordAndTheExactArguments) {
  start(Master::WithYears, "@kovadb");
  std::string out = run(
      "today 2010-12-14\nopen w_expinfo number 1\nclear sle_exe\ntype sle_exe \"  C:\\\\Orant\\\\Bin\\\\Exp.Exe \"\n"
      "click cbx_user\nanswer yes\nanswer ok\nclick cb_ok\nshow window\n");
  EXPECT_TRUE(has(out, "box question \"Export database\" \"Are you sure to export database ?\" default=yes -> yes"))
      << out;
  EXPECT_TRUE(has(out, "box information \"Export database\" \"Database successfully exported.\" -> ok")) << out;
  EXPECT_TRUE(has(out, "title=\"Export Database to .Dmp format\"")) << "the window stays open\n" << out;
  Args expected{"C:\\Orant\\Bin\\Exp.Exe",
                "UserId=KOVA/Tiger77@kovadb",
                "File=ExpDat_14Dec2010.Dmp",
                "Compress=Y",
                "Grants=Y",
                "Indexes=Y",
                "Rows=Y",
                "Constraints=Y",
                "Log=ExpDat_14Dec2010.Log",
                "Full=N",
                "Tables=("};
  for (std::size_t i = 0; i < std::size(kExportTables); ++i)
    expected.push_back(std::string(kExportTables[i]) + (i + 1 < std::size(kExportTables) ? "," : ""));
  expected.push_back(")");
  auto starts = testing::recorded_starts(utility_folder(), 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], expected);
}

TEST_P(DumpWindow, ImportStartsWhatThePickersChoseEvenWithAnEmptyMasterTable) {
  start(Master::Empty);
  const std::string utility = (utility_folder() / "EXP.EXE").string();
  std::string out =
      run("open w_expinfo number 2\nfile " + utility + "\nclick cb_3\nfile /dumps/Old.Dmp\nclick cb_1\n" +
          "click cbx_ownr\nclick cbx_grants\nclick cbx_full\nanswer yes\nanswer ok\nfocus sle_log\nenter\n");
  EXPECT_TRUE(has(out, "box question \"Import database\" \"Are you sure to import database ?\" default=yes -> yes"))
      << out;
  EXPECT_TRUE(has(out, "box information \"Import database\" \"Database successfully imported.\" -> ok")) << out;
  auto starts = testing::recorded_starts(utility_folder(), 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Args{utility, "UserId=KOVA/Tiger77", "File=/dumps/Old.Dmp", "Ignore=Y", "Grants=N", "Rows=Y",
                             "Log=ExpLog.Log", "Full=Y"}));
}

TEST_P(DumpWindow, AProgramThatCannotStartShowsTheMaskedLineAndStartsNothing) {
  struct Case {
    int mode;
    const char* program;
    std::string box;
  } cases[] = {
      {1, "C:\\\\Orant\\\\Bin\\\\Missing.Exe",
       "box information \"Error in exporting database\" \"C:\\\\Orant\\\\Bin\\\\Missing.Exe UserId=KOVA/******** "
       "File=ExpDat_14Dec2010.Dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=ExpDat_14Dec2010.Log "
       "Owner=KOVA\" -> ok"},
      {2, "kova-no-such-utility",
       "box information \"Error in importing database\" \"kova-no-such-utility UserId=KOVA/******** File=ExpDat.Dmp "
       "Ignore=N  Grants=Y  Rows=Y  Log=ExpLog.Log\" -> ok"},
      {1, "\"   \"",
       "box information \"Error in exporting database\" \" UserId=KOVA/******** File=ExpDat_14Dec2010.Dmp "
       "Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=ExpDat_14Dec2010.Log Owner=KOVA\" -> ok"},
  };
  start(Master::WithYears);
  for (const auto& c : cases) {
    std::string out =
        run("today 2010-12-14\nopen w_expinfo number " + std::to_string(c.mode) + "\nclear sle_exe\ntype sle_exe " +
            c.program + "\nanswer yes\nanswer ok\nclick cb_ok\nshow window\n");
    SCOPED_TRACE(out);
    EXPECT_TRUE(has(out, c.box));
    EXPECT_FALSE(has(out, "successfully"));
    EXPECT_TRUE(has(out, "w_expinfo: title=\"" + std::string(c.mode == 1 ? "Export" : "Import")));
  }
  EXPECT_TRUE(testing::recorded_starts(utility_folder(), 0, std::chrono::milliseconds(0)).empty());
}

// A program mapped as --program maps it, which fails: the failure box with
// its exit status, its error lines (the password it echoes masked), the
// files in full; a log left by an earlier run is no reason of this one.
TEST_P(DumpWindow, AMappedProgramThatFailsEndsInTheFailureBoxWithItsReason) {
  start(Master::WithYears);
  const fs::path fake = host_->drive_c() / "bin" / "fake";
  testing::install_fake_utility(fake);
  host::Logon logon;
  logon.db_url = db_->url();
  logon.programs = {"Exp.Exe=" + fake.string(), "Imp.Exe=" + fake.string()};
  ASSERT_TRUE(host::map_programs(logon, nullptr));
  // The relative names are the current folder's, where the program starts.
  const fs::path before = fs::current_path(), cwd = host_->drive_c();
  fs::current_path(cwd);
  std::ofstream(cwd / "ExpLog.Log") << "Error: an error of an earlier run\n";
  struct Case {
    int mode;
    int status;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  } cases[] = {
      {1,
       1,
       {"Connecting as $1", "EXP-00056: error 1017 encountered", "", "EXP-00000: Export terminated unsuccessfully"},
       {"box information \"Error in exporting database\" \"Exp.Exe ended with exit status 1.\\n\\n"
        "EXP-00056: error 1017 encountered\\nEXP-00000: Export terminated unsuccessfully\\n\\nDump file: " +
            (cwd / "ExpDat_14Dec2010.Dmp").string() + "\\nLog file: " + (cwd / "ExpDat_14Dec2010.Log").string() +
            "\" -> ok",
        "status \"Error in exporting database\""}},
      // No error line: its last lines say why.
      {2,
       3,
       {"Connecting as $1", "cannot read the dump"},
       {"box information \"Error in importing database\" \"Imp.Exe ended with exit status 3.\\n\\n"
        "Connecting as UserId=KOVA/********\\ncannot read the dump\\n\\nDump file: " +
            (cwd / "ExpDat.Dmp").string() + "\\nLog file: " + (cwd / "ExpLog.Log").string() + "\" -> ok"}},
      {1, 0, {}, {"box information \"Export database\" \"Database successfully exported.\" -> ok"}},
  };
  for (const auto& c : cases) {
    testing::make_fake_utility_fail(fake.parent_path(), c.status, c.lines);
    std::string out = run("today 2010-12-14\nopen w_expinfo number " + std::to_string(c.mode) +
                          "\nanswer yes\nanswer ok\nclick cb_ok\nshow window\nclose\n");
    SCOPED_TRACE(out);
    for (const auto& expected : c.expected) EXPECT_TRUE(has(out, expected)) << expected;
    EXPECT_FALSE(has(out, "earlier run"));
    EXPECT_EQ(has(out, "\"Database successfully"), c.status == 0);
    EXPECT_TRUE(has(out, "pointer=arrow"));
  }
  fs::current_path(before);
}

TEST_P(DumpWindow, AnsweringNoStartsNothing) {
  start(Master::WithYears);
  std::string out =
      run("open w_expinfo number 1\nclear sle_exe\ntype sle_exe C:\\\\Orant\\\\Bin\\\\Exp.Exe\n"
          "answer no\nclick cb_ok\n");
  EXPECT_TRUE(has(out, "\"Are you sure to export database ?\" default=yes -> no")) << out;
  EXPECT_TRUE(testing::recorded_starts(utility_folder(), 0, std::chrono::milliseconds(0)).empty());
}

// No shell sits between the window and the utility: quotes, ampersands and
// semicolons typed into a field reach the one utility as text, the whole
// field as one argument.
TEST_P(DumpWindow, ShellCharactersInAFieldCannotStartASecondCommand) {
  start(Master::WithYears);
  const std::string touched = (host_->drive_c() / "touched").string();
  std::string out =
      run("open w_expinfo number 1\nclear sle_exe\ntype sle_exe C:\\\\Orant\\\\Bin\\\\Exp.Exe\nclear sle_out\n"
          "type sle_out \"a.dmp\\\" & C:\\\\Orant\\\\Bin\\\\Exp.Exe ; touch " +
          touched +
          " \\\"\"\n"
          "clear sle_log\ntype sle_log \"b.log;C:\\\\Orant\\\\Bin\\\\Exp.Exe&&C:\\\\Orant\\\\Bin\\\\Exp.Exe|x\"\n"
          "answer yes\nanswer ok\nclick cb_ok\n");
  EXPECT_TRUE(has(out, "\"Database successfully exported.\" -> ok")) << out;
  auto starts = testing::recorded_starts(utility_folder(), 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_FALSE(fs::exists(touched));
  const Args& args = starts[0];
  EXPECT_EQ(args[1], "UserId=KOVA/Tiger77");
  EXPECT_EQ(args[2], "File=a.dmp\" & C:\\Orant\\Bin\\Exp.Exe ; touch " + touched + " \"");
  EXPECT_NE(std::find(args.begin(), args.end(), "Log=b.log;C:\\Orant\\Bin\\Exp.Exe&&C:\\Orant\\Bin\\Exp.Exe|x"),
            args.end());
}

}  // namespace
}  // namespace kova
