// The export window of fmtexport on the demo district: its run is a long
// handler on the UI thread, which must keep the window painting.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "host/qt/tool_window.h"
#include "schema/schema.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

TEST(ExportWindowInQt, TheRunShowsItsProgressAndTheBusyPointer) {
  testing::ScratchFolder scratch;
  std::string url = testing::demo_database(scratch);
  testing::HostSession session(url);
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* module = modules.find("w_cnvrtdb", &error);
  ASSERT_NE(module, nullptr) << error;
  qt::QtFrontEnd front_end;
  qt::ToolWindow tool(front_end, *module);
  ASSERT_TRUE(testing::activate(tool));

  // The format list has the focus; the year list answers Alt+A.
  auto* formats = testing::widget<QComboBox>(tool, "ddlb_1");
  ASSERT_EQ(QApplication::focusWidget(), formats);
  QTest::keyClick(formats, Qt::Key_Down);
  EXPECT_EQ(tool.window().control("ddlb_1").selected_index(), 1);
  QTest::keyClick(formats, Qt::Key_A, Qt::AltModifier);
  auto* years = testing::widget<QComboBox>(tool, "ddlb_year");
  ASSERT_EQ(QApplication::focusWidget(), years);
  QTest::keyClick(years, Qt::Key_Down);
  auto* ok = testing::widget<QPushButton>(tool, "cb_ok");
  ASSERT_TRUE(ok->isEnabled());

  // The small district exports faster than the usual repaint interval: repaint at every change.
  front_end.paint_interval_ms = 0;
  QStringList statuses;
  bool busy_seen = false, buttons_off_seen = false;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    statuses << tool.view()->status_line()->text();
    busy_seen |= QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    buttons_off_seen |= !ok->isEnabled();
  });
  sampler.start(0);  // at every pass of the event loop
  std::vector<testing::SeenBox> seen;
  testing::answer_boxes(seen, {{QMessageBox::Yes, true}, {QMessageBox::Ok, true}});
  QTest::mouseClick(ok, Qt::LeftButton);
  sampler.stop();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].icon, QMessageBox::Question);
  EXPECT_EQ(seen[1].text, "Data exporting to other format over.");
  EXPECT_TRUE(statuses.contains("Collecting Database Information for User 'KOVA'")) << statuses.join(",").toStdString();
  EXPECT_TRUE(busy_seen);
  EXPECT_TRUE(buttons_off_seen);
  EXPECT_EQ(tool.view()->status_line()->text(), "Ready");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(std::filesystem::exists(session.drive_c() / "Kova2001" / "KovaAsst" / "Export" / "Master.CSV"));
}

}  // namespace
}  // namespace kova
