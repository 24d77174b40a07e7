// The dump window under Qt: it waits for the utility on the UI thread, and
// the window must go on painting its progress meanwhile.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "host/qt/tool_window.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// A utility that takes its time between its table lines, then fails.
void write_slow_utility(const fs::path& path) {
  std::ofstream(path) << "#!/bin/sh\n"
                         "echo '. exporting table Kova2k_Block: 3 rows exported'; sleep 0.4\n"
                         "echo '. exporting table Kova2k_School: 4 rows exported'; sleep 0.4\n"
                         "echo 'Error: the disk is full' >&2; exit 1\n";
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(DumpWindowInQt, TheWindowPaintsTheUtilitysProgressWhileItWaitsAndTellsTheOutcome) {
  testing::ScratchFolder scratch;
  testing::HostSession session(testing::demo_database(scratch));
  const fs::path utility = scratch.path() / "slow utility";
  write_slow_utility(utility);
  os::set_program("Exp.Exe", {utility.string(), {}, {}, false});
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* module = modules.find("w_expinfo", &error);
  ASSERT_NE(module, nullptr) << error;
  qt::QtFrontEnd front_end;
  qt::ToolWindow tool(front_end, *module, 1.0);
  ASSERT_TRUE(testing::activate(tool));

  QStringList statuses;
  int passes_on_first_table = 0;
  bool busy_seen = false;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const QString status = tool.view()->status_line()->text();
    if (statuses.isEmpty() || statuses.back() != status) statuses << status;
    if (status.contains("Kova2k_Block")) ++passes_on_first_table;
    busy_seen |= QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  });
  sampler.start(0);  // at every pass of the event loop: only while the window paints
  std::vector<testing::SeenBox> seen;
  testing::answer_boxes(seen, {{QMessageBox::Yes, true}, {QMessageBox::Ok, true}});
  QTest::mouseClick(testing::widget<QPushButton>(tool, "cb_ok"), Qt::LeftButton);
  sampler.stop();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, "Error in exporting database");
  EXPECT_TRUE(seen[1].text.contains("Error: the disk is full")) << seen[1].text.toStdString();
  EXPECT_TRUE(busy_seen);
  EXPECT_TRUE(statuses.contains(". exporting table Kova2k_Block: 3 rows exported")) << statuses.join(",").toStdString();
  EXPECT_TRUE(statuses.contains(". exporting table Kova2k_School: 4 rows exported")) << statuses.join(",").toStdString();
  // Painted all along the silent wait between two lines, not only when a line came.
  EXPECT_GE(passes_on_first_table, 3);
  EXPECT_EQ(tool.view()->status_line()->text(), "Error in exporting database");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kova
