// The commands kova-host gets from the Qt front end: the report viewer, the
// pictures of tool windows, and the launcher that opens one tool at a time.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "frame/frame.h"
#include "host/launcher/commands.h"
#include "host/qt/commands.h"
#include "host/qt/launcher.h"
#include "host/qt/layout.h"
#include "host/qt/pictures.h"
#include "host/qt/report_view.h"
#include "runtime/saveas/saveas.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

// What one run of the host leaves behind: its exit code and all it wrote to the two streams. Tests
// print err when the code is not the expected one.
struct HostRun {
  int rc;
  std::string out, err;
};

// Runs the host's command line inside the test process, with string streams for the console and
// nothing to read on the input. The window commands are registered on each call, before the run
// that needs them, and tests call this several times, so registering has to bear repetition.
HostRun run_host(const std::vector<std::string>& args) {
  qt::register_commands();
  std::istringstream in;
  std::ostringstream out, err;
  int rc = host::run_host(args, in, out, err);
  return {rc, out.str(), err.str()};
}

Table sample_report() {
  Table t;
  t.title = "Blocks";
  // The second column has an empty heading on purpose: the grid must then fall back to the
  // column's name.
  t.columns = {{"BlkCd", "Code", ColumnType::Integer, 4, 0, Alignment::Right},
               {"BlkName", "", ColumnType::Text, 20, 0, Alignment::Left}};
  // The values cover what a file could garble: a comma inside a text, a null in the number column
  // and an empty text.
  t.rows = {{Value(1), Value("North")}, {Value(12), Value("South, upper")}, {Value(Null{}), Value("")}};
  return t;
}

TEST(QtReportView, TheReportFileAsAGridAndAsText) {
  testing::ScratchFolder folder;
  std::string file = folder.file("blocks.psr");
  // The report goes to disk and back before it is shown, so the grid is checked against what the
  // file kept, not against the table in memory.
  ASSERT_EQ(saveas::save_as(file, saveas::SaveType::PSReport, sample_report(), {true}), 1);
  auto report = saveas::read_psr(file);
  ASSERT_TRUE(report);
  // The view is made without a parent here, so the unique_ptr must own it. The grid and the title
  // are children, found by their object names.
  std::unique_ptr<QWidget> view(qt::make_report_view(*report));
  auto* grid = view->findChild<QTableWidget*>("grid");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 3);
  ASSERT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Code");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "BlkName");  // no heading: the name
  EXPECT_EQ(grid->item(1, 1)->text(), "South, upper");
  EXPECT_EQ(grid->item(1, 0)->text(), "12");
  // textAlignment holds several flags at once, so only the right-hand bit is tested and the
  // vertical alignment is left open.
  EXPECT_TRUE(grid->item(1, 0)->textAlignment() & Qt::AlignRight);
  EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "Blocks");
  EXPECT_EQ(view->windowTitle(), "Blocks");

  // With -t the report is printed instead of opened. The expected text comes from the renderer
  // itself, so a change of the text layout does not break this test.
  HostRun text = run_host({"view", "-t", file});
  EXPECT_EQ(text.rc, 0) << text.err;
  EXPECT_EQ(text.out, saveas::render_text_grid(report->table, true));
}

TEST(QtReportView, AFileThatIsNoReportIsAnError) {
  testing::ScratchFolder folder;
  std::string file = folder.file("not.psr");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // host reads the file.
  std::ofstream(file) << "hello";
  HostRun r = run_host({"view", "-t", file});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("cannot show " + file), std::string::npos) << r.err;
  // A missing argument gives 2, a wrong command line, while the unreadable file above gave 1, a
  // command that failed.
  EXPECT_EQ(run_host({"view"}).rc, 2);
}

// Gives each test a scratch database to log on to. The password travels in the environment, so the
// command lines below name only the user, and it is unset afterwards so that later tests in this
// process do not inherit it.
class WithPasswordTable : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = testing::password_database(scratch_);
    qputenv("KOVA_PASSWORD", "Secret");
  }
  void TearDown() override { qunsetenv("KOVA_PASSWORD"); }

  testing::ScratchFolder scratch_;
  std::string url_;
};

TEST_F(WithPasswordTable, AScreenshotIsTheWindowUnderACaption) {
  std::string png = scratch_.file("w_changepass.png");
  HostRun r = run_host({"--db", url_, "--user", "KOVA", "screenshot", "w_changepass", png});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, png + "\n");
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  // The design size of the window in units. It comes to 354 by 230 pixels inside, so the picture
  // must be exactly 354 pixels plus two frame edges wide. The height is only bounded from below.
  QSize client = qt::client_size({0, 0, 1655, 1029});
  EXPECT_EQ(image.width(), client.width() + 2 * qt::kFramePixels);
  EXPECT_GT(image.height(), client.height() + qt::kCaptionPixels + 2 * qt::kFramePixels);
  // The caption's dark end, and the window's light grey inside.
  QColor caption = image.pixelColor(qt::kFramePixels + 1, qt::kFramePixels + 1);
  EXPECT_TRUE(caption.blue() > 90 && caption.red() < 40) << caption.name().toStdString();
  EXPECT_EQ(image.pixelColor(image.width() - 8, qt::kCaptionPixels + 12), QColor(192, 192, 192));
  EXPECT_EQ(frame::host().tran_orcl, nullptr);

  // A window name that is not known fails with 1. In the next line the value after "number" is no
  // number, so the command line itself is wrong and gives 2.
  EXPECT_EQ(run_host({"--db", url_, "screenshot", "w_nothing", png}).rc, 1);
  EXPECT_EQ(run_host({"--db", url_, "screenshot", "w_changepass", "number", "x", png}).rc, 2);
}

TEST(QtCommands, TheUsageTextListsTheWindowCommands) {
  HostRun help = run_host({"--help"});
  EXPECT_EQ(help.rc, 0);
  // The line break and two spaces before the name and the space after it make this match a whole
  // entry of the list. Without the last space "screens" would also be found in "screenshot".
  for (const char* command : {"gui", "view", "screenshot", "screens"})
    EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command << "\n" << help.out;
}

// A numeric mode is written without decimals, 1.0 as "-1", a text mode as it stands, and without
// either the name gets no suffix.
TEST(QtPictures, FileNamesCarryTheMode) {
  EXPECT_EQ(qt::picture_name("w_expinfo", 1.0, {}), "w_expinfo-1.png");
  EXPECT_EQ(qt::picture_name("w_users", {}, std::string("CU")), "w_users-CU.png");
  EXPECT_EQ(qt::picture_name("w_changepass", {}, {}), "w_changepass.png");
}

TEST_F(WithPasswordTable, TheLauncherOpensOneToolAndComesBackWhenItCloses) {
  testing::HostSession session(url_);
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  // The launcher is given the front end and the modules, so both are declared before it and are
  // destroyed after it.
  qt::QtFrontEnd front_end;
  qt::Launcher launcher(front_end, modules, "Logged on");
  launcher.show();
  const auto& entries = modules.launcher_entries();
  // Entries and list rows share one index, so the position found here serves for the list item and
  // for open_entry. The search has no end test and relies on w_changepass being among the entries.
  int change = 0;
  while (entries[change].window != "w_changepass") ++change;
  EXPECT_TRUE(launcher.list()->item(change)->flags() & Qt::ItemIsEnabled);

  launcher.open_entry(change);
  ASSERT_NE(launcher.tool(), nullptr);
  EXPECT_FALSE(launcher.isVisible());
  EXPECT_EQ(launcher.tool()->window().name(), "w_changepass");
  // The second call must leave the open tool alone: one click on its button below is enough to
  // bring the launcher back.
  launcher.open_entry(change);  // one at a time
  auto* cancel = testing::widget<QPushButton>(*launcher.tool(), "cb_close");
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(launcher.tool(), nullptr);
  EXPECT_TRUE(launcher.isVisible());
}

}  // namespace
}  // namespace kova
