// The closing box and the outcome the window keeps tell the truth after
// failures: a folder that cannot be written, a server connection lost
// mid-run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "frame/frame.h"
#include "frame/run_outcome.h"
#include "tests/fmtexport/export_session.h"
#include "tests/fmtexport/direct_run.h"
#include "tests/fmtexport/window_run.h"
#ifdef KOVA_ODBC_BACKEND
#include "tests/support/odbc_dsn.h"
#endif

namespace kova {
namespace {

namespace fs = std::filesystem;
using testing::Answering;
using testing::contains;
using testing::export_in_window;
using testing::WindowRun;

const char* const kClosing = "Data exporting to other format over.";

class UnwritableFolder : public testing::DemoExport {
 protected:
  std::string engine() const override { return "sqlite"; }
};

// The first table meets it, and its line names the folder and the system's
// reason; the run stops there instead of failing every table the same way.
TEST_F(UnwritableFolder, TheRunStopsAtTheFirstTableNamingTheFolder) {
  // A read-only folder is no obstacle to root: then a folder on the way is a file.
  auto read_only_folder = [&] {
    fs::create_directories(export_folder());
    fs::permissions(export_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(export_folder() / "probe")) {
      fs::permissions(export_folder(), fs::perms::owner_all);
      fs::remove_all(host_->drive_c() / "Kova2001");
      std::ofstream(host_->drive_c() / "Kova2001") << "not a folder";
      return "a folder under a file";
    }
    return "a read-only folder";
  };
  const struct {
    const char* what;
    std::function<std::string()> make;
  } cases[] = {
      {"the export path is a file",
       [&] {
         fs::create_directories(export_folder().parent_path());
         std::ofstream(export_folder()) << "not a folder";
         return std::string("a file");
       }},
      {"the export folder cannot be written", [&] { return std::string(read_only_folder()); }},
  };
  const std::string line = "Error in exporting District table into .CSV: the folder "
                           "C:\\Kova2001\\KovaAsst\\Export\\ does not take new files: ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(host_->drive_c() / "Kova2001");
    const std::string made = c.make();
    SCOPED_TRACE(made);
    Answering front_end;
    const WindowRun run = export_in_window(front_end);
    EXPECT_EQ(run.outcome.files_written, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].rfind(line, 0), 0u) << run.lines[0];
    EXPECT_TRUE(run.lines[0] == line + "Not a directory" || run.lines[0] == line + "Permission denied")
        << run.lines[0];
    EXPECT_TRUE(run.outcome.folder_refused);
    EXPECT_EQ(run.outcome.stopped, run.lines[0]);
    ASSERT_EQ(run.outcome.failures.size(), 1u);
    EXPECT_EQ(run.lines[0], line + run.outcome.failures[0].reason.substr(run.outcome.failures[0].reason.rfind(": ") + 2));
    EXPECT_TRUE(contains(run.boxes.back(), "\n\n0 files written, 1 table failed.\nThe run stopped there"))
        << run.boxes.back();
    fs::permissions(host_->drive_c(), fs::perms::owner_all, fs::perm_options::add);
    if (fs::is_directory(export_folder())) fs::permissions(export_folder(), fs::perms::owner_all);
  }
}

TEST_F(UnwritableFolder, ACleanRunKeepsTheClosingWordsAlone) {
  Answering front_end;
  const WindowRun run = export_in_window(front_end);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.boxes.back(), kClosing);
  EXPECT_EQ(run.outcome.files_written, static_cast<int>(exported_files().size()));
  EXPECT_TRUE(run.outcome.succeeded());
}

// The demo district on the test server, reached through libpq or through
// the server's ODBC driver.
class LostServer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(
        "postgresql", testing::shared_database("the demo district", "postgresql", testing::make_demo_district));
    std::string url = db_->url(), user = "KOVA";
    if (GetParam() == "odbc") {
      user = "kova";  // the driver passes the name as it stands
#ifdef KOVA_ODBC_BACKEND
      if (!testing::server_odbc_driver_installed()) GTEST_SKIP() << "no ODBC driver for the server";
      url = testing::server_odbc_url(db_->server_database());
#else
      GTEST_SKIP() << "the odbc backend is not built";
#endif
    }
    url_ = url;
    user_ = user;
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::string url_, user_;  // how the host logs on to it
};

INSTANTIATE_TEST_SUITE_P(Backends, LostServer, ::testing::Values("postgresql", "odbc"),
                         [](const auto& info) { return info.param; });

// The server ends the session after the run has written some files: the
// next retrieval says the connection was lost, and the run stops there (every
// later table would fail the same way, and the moment the files share is
// gone), telling it as the run's last line. A list of values the run could
// not read counts as the one failure it is listed as, so a run stopped at its
// last step has its files written and tables failed add up to its entries.
TEST_P(LostServer, TheRunStopsAtTheFirstRetrievalAfterTheConnectionWasLost) {
  // A file is told once the next table's rows are in (the run saves one
  // file while it retrieves the next), so the server's end that follows a
  // file's step is met by the retrieval after the next.
  const struct {
    const char* after;  // the file whose step the server's end follows
    int written;
    const char* listed;  // the table whose retrieval meets it
    bool last;           // the last step of the run
  } cases[] = {
      // The built table before Master.
      {"\\TCHCATMEDIUM.CSV", 14, "Bldeqp09", false},
      // Two before the list of incentive types, which the run reads after EnrAgeByCaste_Caste0.
      {"\\TxtBkTleSports.CSV", 33, "incentives09", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    auto host = std::make_unique<testing::HostSession>(url_, user_);
    bool ended = false;
    const auto end_after = [&](const frame::RunProgress& p) {
      if (!ended && contains(p.saved, c.after)) {
        ended = true;
        EXPECT_GE(testing::end_server_sessions(db_->server_database()), 1);
      }
    };
    const testing::DirectRun run = testing::run_directly(host->tran(), testing::csv_request(), end_after);
    ASSERT_TRUE(ended);
    const frame::RunOutcome& outcome = run.result.outcome;
    EXPECT_EQ(outcome.files_written, c.written);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_FALSE(outcome.succeeded());
    const std::string& reason = outcome.failures[0].reason;
    EXPECT_EQ(reason.rfind("The connection to the database server was lost", 0), 0u) << reason;
    EXPECT_EQ(outcome.failures[0].table, c.listed);
    const std::string line = "Error in retrieving " + std::string(c.listed) + ": " + reason;
    EXPECT_EQ(run.failures(), std::vector<std::string>{line});
    EXPECT_EQ(run.result.stop, fmtexport::Stop::SessionLost);
    EXPECT_EQ(outcome.stopped, line);
    EXPECT_FALSE(outcome.folder_refused);
    // The failure is the last step, numbered on from the files before it.
    ASSERT_EQ(run.steps.size(), static_cast<std::size_t>(c.written + 1));
    EXPECT_EQ(run.steps.back().failure, line);
    EXPECT_EQ(run.steps.back().entry, c.written + 1);
    if (c.last) {
      EXPECT_EQ(run.result.entries, c.written + 1) << outcome.summary() << " Of " << run.result.entries;
      EXPECT_EQ(run.steps.back().entries, run.result.entries);
    }
  }
}

// The window lists the one failure and closes the run saying it stopped there.
// The file field names TCHCATMEDIUM once Master's rows are in, the table after it.
TEST_P(LostServer, TheWindowsClosingBoxSaysTheRunStoppedThere) {
  testing::HostSession host(url_, user_);
  Answering front_end;
  bool ended = false;
  front_end.on_change = [&](ui::Window&, ui::Control& c) {
    if (!ended && c.name() == "st_fname" && contains(c.text(), "\\TCHCATMEDIUM.CSV")) {
      ended = true;
      EXPECT_GE(testing::end_server_sessions(db_->server_database()), 1);
    }
  };
  const WindowRun run = export_in_window(front_end);
  ASSERT_TRUE(ended);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0].rfind("Error in retrieving Bldeqp09: The connection to the database server was lost", 0), 0u)
      << run.lines[0];
  EXPECT_EQ(run.outcome.stopped, run.lines[0]);
  EXPECT_EQ(run.boxes.back(),
            "Data exporting to other format over.\n\n14 files written, 1 table failed.\n"
            "The run stopped there: the other tables would have failed the same way.");
}

}  // namespace
}  // namespace kova
