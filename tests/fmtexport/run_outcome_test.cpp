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
    host_ = std::make_unique<testing::HostSession>(url, user);
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<testing::HostSession> host_;
};

INSTANTIATE_TEST_SUITE_P(Backends, LostServer, ::testing::Values("postgresql", "odbc"),
                         [](const auto& info) { return info.param; });

TEST_P(LostServer, EveryLaterRetrievalSaysTheConnectionWasLost) {
  bool ended = false;
  const auto after_master = [&](const frame::RunProgress& p) {
    if (!ended && contains(p.saved, "\\Master.CSV")) {
      ended = true;
      EXPECT_GE(testing::end_server_sessions(db_->server_database()), 1);
    }
  };
  const testing::DirectRun run = testing::run_directly(host_->tran(), testing::csv_request(), after_master);
  ASSERT_TRUE(ended);
  const frame::RunOutcome& outcome = run.result.outcome;
  // The thirteen built tables and Master were written before.
  EXPECT_EQ(outcome.files_written, 14);
  EXPECT_GE(outcome.failures.size(), 19u) << "the other stored queries, the castes, the incentive types";
  const std::vector<std::string> lines = run.failures();
  ASSERT_EQ(lines.size(), outcome.failures.size());
  EXPECT_FALSE(outcome.succeeded());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& reason = outcome.failures[i].reason;
    EXPECT_EQ(reason.rfind("The connection to the database server was lost", 0), 0u) << reason;
    EXPECT_EQ(lines[i], "Error in retrieving " + outcome.failures[i].table + ": " + reason);
  }
  EXPECT_EQ(lines.back(), "Error in retrieving incentives09: " + outcome.failures.back().reason)
      << "the list of incentive types could not be read";
}

}  // namespace
}  // namespace kova
