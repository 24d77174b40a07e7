// The dump window starting the toolkit's own utility: export and import round trips on the demo district.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "tests/dumptool/fake_utility/records.h"
#include "tests/support/export_table_list.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::vector<std::string> kTables(std::begin(testing::kExportTables), std::end(testing::kExportTables));
// Backslashes as the script writes them: doubled inside its quotes.
const char* const kDumpFile = "C:\\\\Dumps\\\\District Backup.Dmp";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The dump window starting the toolkit's own utility on the demo district:
// Exp.Exe and Imp.Exe as the host maps them, a dump file and logs whose
// names hold blanks.
class DumpRoundTrip : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    // Made once for the test program; each test works on a copy of it.
    db_ = std::make_unique<testing::TestDatabase>(
        GetParam(), testing::shared_database("the small demo district", GetParam(), testing::create_small_demo));
  }

  void log_on(const std::string& url, const std::string& user, const std::string& password) {
    host_ = std::make_unique<testing::HostSession>(url, user, password);
    fs::create_directories(dumps());
  }

  fs::path dumps() const { return host_->drive_c() / "Dumps"; }

  // Opens the window in a mode, sets the files, ticks the boxes and presses
  // OK: the window waits for the utility and says it succeeded; returns the log.
  std::string run_window(int mode, const std::string& log, const std::string& clicks) {
    const std::string out = run_window_script(mode, kDumpFile, "C:\\\\Dumps\\\\" + log, clicks);
    EXPECT_TRUE(has(out, mode == 1 ? "box information \"Export database\" \"Database successfully exported.\" -> ok"
                                   : "box information \"Import database\" \"Database successfully imported.\" -> ok"))
        << out;
    return testing::read_file(dumps() / log);
  }

  // What the script of one run through the window prints.
  std::string run_window_script(int mode, const std::string& dump, const std::string& log,
                                const std::string& clicks) {
    int rc = 0;
    const std::string out = host_->run("open w_expinfo number " + std::to_string(mode) +
                                           "\nclear sle_out\ntype sle_out \"" + dump + "\"\nclear sle_log\n" +
                                           "type sle_log \"" + log + "\"\n" + clicks +
                                           "answer yes\nanswer ok\nclick cb_ok\nshow mle_cmdline\nclose\n",
                                       &rc);
    EXPECT_EQ(rc, 0) << out;
    script_output_ += out;
    return out;
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<testing::HostSession> host_;
  std::string script_output_;
};

INSTANTIATE_TEST_SUITE_P(Engines, DumpRoundTrip, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

// Export of the window's table list, changes, import with Ignore ticked:
// the rows deleted since come back, a row changed since stays as changed
// (its key is there, so the dump's row is rejected); Full with Rows unticked
// writes the definitions of the whole database.
TEST_P(DumpRoundTrip, TheWindowBacksUpAndRestoresTheDistrict) {
  log_on(db_->url(), "KOVA", "kova");
  const auto before = testing::table_rows(db_->url(), kTables);
  std::string log = run_window(1, "Export Log.Log", "click cbx_tbls\n");
  EXPECT_TRUE(has(log, "Export terminated successfully")) << log;
  for (const auto& [table, rows] : before)
    EXPECT_TRUE(has(lower_case(log), lower_case(table) + ": " + std::to_string(rows.size()) + " rows exported"))
        << table << "\n"
        << log;
  {
    sql::Transaction t;
    ASSERT_EQ(t.connect({db_->url()}), sql::kSuccess);
    testing::run_statements(t, {"Update Kova2k_Block Set BlkName = 'changed'",
                                "Delete From Kova2k_Master Where SchCode Like '%1'", "Delete From Kova2k_Teacher"});
    ASSERT_EQ(t.commit(), sql::kSuccess);
  }
  auto expected = before;
  expected["Kova2k_Block"] = testing::table_rows(db_->url(), {"Kova2k_Block"}).at("Kova2k_Block");
  ASSERT_NE(testing::table_rows(db_->url(), kTables), before);
  log = run_window(2, "Import Log.Log", "click cbx_ownr\n");
  EXPECT_TRUE(has(log, "Import terminated successfully")) << log;
  EXPECT_EQ(testing::table_rows(db_->url(), kTables), expected);

  log = run_window(1, "Full Log.Log", "click cbx_full\nclick cbx_rows\n");
  EXPECT_TRUE(has(lower_case(log), "kova2k_auth: definition only")) << log;
  EXPECT_TRUE(has(log, "Export terminated successfully")) << log;
}

// The window waits for the utility and tells what really happened: the
// default backup with its table lines in the status line, then an import
// that brings deleted rows back; a dump into a folder that does not exist
// and an import of a missing file end in the failure box, with the
// utility's reason and the files in full.
TEST_P(DumpRoundTrip, TheWindowTellsTheUtilitysRealOutcome) {
  log_on(db_->url(), "KOVA", "kova");
  const fs::path dump = dumps() / "District Backup.Dmp";
  const auto before = testing::table_rows(db_->url(), kTables);
  std::string out = run_window_script(1, kDumpFile, "C:\\\\Dumps\\\\Default.Log", "");
  EXPECT_TRUE(has(out, "box information \"Export database\" \"Database successfully exported.\" -> ok")) << out;
  EXPECT_TRUE(has(out, "status \"Exporting database...\"\nstatus \". exporting table ")) << out;
  EXPECT_TRUE(has(lower_case(out), "status \". exporting table kova2k_teacher: ")) << out;
  EXPECT_TRUE(fs::exists(dump));
  {
    sql::Transaction t;
    ASSERT_EQ(t.connect({db_->url()}), sql::kSuccess);
    testing::run_statements(t, {"Delete From Kova2k_Teacher", "Delete From Kova2k_Block"});
    ASSERT_EQ(t.commit(), sql::kSuccess);
  }
  out = run_window_script(2, kDumpFile, "C:\\\\Dumps\\\\Restore.Log", "click cbx_ownr\n");
  EXPECT_TRUE(has(out, "box information \"Import database\" \"Database successfully imported.\" -> ok")) << out;
  EXPECT_TRUE(has(out, "status \". importing table ")) << out;
  const auto after = testing::table_rows(db_->url(), kTables);
  for (const char* table : {"Kova2k_Teacher", "Kova2k_Block"}) {
    ASSERT_TRUE(after.count(table) && before.count(table)) << table;
    EXPECT_EQ(after.at(table), before.at(table)) << table;
  }

  struct Case {
    int mode;
    std::string dump, log;
    fs::path dump_path, log_path;
    std::vector<std::string> expected;
  } cases[] = {
      {1,
       "C:\\\\No Such Folder\\\\District.Dmp",
       "C:\\\\Dumps\\\\Failed Export.Log",
       host_->drive_c() / "No Such Folder" / "District.Dmp",
       dumps() / "Failed Export.Log",
       {"box information \"Error in exporting database\" \"Exp.Exe ended with exit status 1.\\n\\nError: "}},
      {2,
       "C:\\\\Dumps\\\\Missing.Dmp",
       "C:\\\\Dumps\\\\Failed Import.Log",
       dumps() / "Missing.Dmp",
       dumps() / "Failed Import.Log",
       {"box information \"Error in importing database\" \"Imp.Exe ended with exit status 1.\\n\\nError: ",
        "Missing.Dmp"}},
  };
  for (const auto& c : cases) {
    out = run_window_script(c.mode, c.dump, c.log, "");
    SCOPED_TRACE(out);
    for (const auto& expected : c.expected) EXPECT_TRUE(has(out, expected)) << expected;
    EXPECT_TRUE(has(out, "\\n\\nDump file: " + c.dump_path.string() + "\\nLog file: " + c.log_path.string() +
                             "\" -> ok"));
    EXPECT_TRUE(has(out, "status \"Error in ")) << "the status line tells the failure too";
    EXPECT_FALSE(has(out, "\"Database successfully"));
  }
  EXPECT_EQ(testing::table_rows(db_->url(), kTables), before) << "the failed import changed nothing";
}

// The programs' own command lines: ours gets UserId= without the password
// and every field as one argument; a program that is not ours gets the
// password in UserId=, as one argument however it is spelt.
TEST_P(DumpRoundTrip, ThePasswordReachesOnlyAProgramThatIsNotOursOnItsCommandLine) {
  const std::string password = "p w\"d;x";
  log_on(db_->url(), "KOVA", password);
  const fs::path fake = host_->drive_c() / "bin" / "fake";
  testing::install_fake_utility(fake);
  struct Case {
    bool ours;
    const char* user_id;
  } cases[] = {{true, "UserId=KOVA"}, {false, "UserId=KOVA/p w\"d;x"}};
  for (const auto& c : cases) {
    fs::remove_all(fake.parent_path() / "records");
    os::set_program("Exp.Exe", {fake.string(), {"export"}, {}, c.ours});
    int rc = 0;
    const std::string out = host_->run(std::string("open w_expinfo number 1\nclear sle_out\ntype sle_out \"") +
                                           kDumpFile + "\"\nanswer yes\nanswer ok\nclick cb_ok\nclose\n",
                                       &rc);
    EXPECT_FALSE(has(out, password)) << out;
    auto starts = testing::recorded_starts(fake.parent_path(), 1);
    ASSERT_EQ(starts.size(), 1u) << out;
    const Args& args = starts[0];
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[1], "export");
    EXPECT_EQ(args[2], c.user_id);
    EXPECT_EQ(args[3], "File=C:\\Dumps\\District Backup.Dmp");
  }
}

// The server checks the password: one with a blank, a quote and a semicolon
// works through the window, and it is never in the process list (the
// utility's nor the server tools'), the log, the output or the shown line.
TEST_P(DumpRoundTrip, AHostilePasswordWorksOnTheServerAndIsNeverShown) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "the embedded engine has no accounts";
  // The watcher sees every process of the machine: the account and its
  // password are this test's own, which no other test puts on a command line.
  const std::string password = "w i\"n;d";
  testing::create_server_login("kova_window_pw", password);
  log_on(testing::server_network_url(db_->server_database(), "kova_window_pw"), "kova_window_pw", password);
  bool in_process_list = false;
  std::atomic<bool> watching = true;
  std::thread watcher([&] {
    while (watching) {
      std::error_code ec;
      for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string cmdline = testing::read_file(it->path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (has(cmdline, password)) in_process_list = true;
      }
    }
  });
  const std::string log = run_window(1, "Export Log.Log", "click cbx_full\n");
  watching = false;
  watcher.join();
  EXPECT_TRUE(has(log, "Export terminated successfully")) << log;
  EXPECT_FALSE(in_process_list);
  EXPECT_FALSE(has(log, password)) << log;
  EXPECT_FALSE(has(script_output_, password)) << script_output_;
  EXPECT_TRUE(has(script_output_, "UserId=\\\"kova_window_pw/********\\\"")) << script_output_;
}

}  // namespace
}  // namespace kova
