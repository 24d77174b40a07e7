// The Windows conventions of every window on screen: Esc presses Cancel,
// Exit or Close, every text fits its field, the launcher starts on its first
// item, says where drive C: is and greys what the engine cannot do.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <sstream>

#include "frame/frame.h"
#include "host/launcher/commands.h"
#include "host/launcher/modules.h"
#include "host/qt/commands.h"
#include "host/qt/clipping.h"
#include "host/qt/launcher.h"
#include "host/qt/tool_window.h"
#include "runtime/os/os.h"
#include "schema/schema.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = testing::demo_database(scratch_);
    session_ = std::make_unique<testing::HostSession>(url_);
  }

  std::unique_ptr<qt::ToolWindow> open(const host::ToolEntry& e) {
    std::string error;
    const frame::Module* module = modules_.find(e.window, &error);
    EXPECT_NE(module, nullptr) << error;
    if (!module) return nullptr;
    // Boxes a window shows as it opens are answered with their default.
    front_end_.answer_box = [](const ui::MessageBoxRequest& r) -> std::optional<int> { return r.default_button; };
    return std::make_unique<qt::ToolWindow>(front_end_, *module, e.open_number, e.open_text);
  }

  std::string clipped(qt::ToolWindow& tool) {
    std::string out;
    for (const auto& c : qt::clipped_texts(*tool.view())) out += c.control + " \"" + c.text + "\"\n";
    return out;
  }

  testing::ScratchFolder scratch_;
  std::string url_;
  std::unique_ptr<testing::HostSession> session_;
  host::Modules modules_{KOVA_BINARY_DIR "/lib"};
  qt::QtFrontEnd front_end_;
};

TEST_F(Windows, EscClosesEveryWindowAndEveryTextFitsItsField) {
  for (const auto& e : modules_.launcher_entries()) {
    SCOPED_TRACE(e.label);
    auto tool = open(e);
    ASSERT_TRUE(tool && !tool->is_closed() && tool->view());
    EXPECT_EQ(clipped(*tool), "");
    ASSERT_TRUE(testing::activate(*tool));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tool->view(), Qt::Key_Escape);
    EXPECT_TRUE(tool->is_closed());
  }
}

TEST_F(Windows, TheExportRunsTextsFitAndTheDestinationNamesItsRealFolder) {
  auto tool = open(modules_.launcher_entries()[0]);
  ASSERT_TRUE(tool && tool->view());
  ui::Window& w = tool->window();
  // The longest texts a run leaves.
  w.control("st_tottime").set_text("Time Elapsed :- 3.552 Sec.");
  w.control("st_fname").set_text("Saving as C:\\Kova2001\\KovaAsst\\Export\\EnrAgeByCaste_Caste12.CSV");
  EXPECT_EQ(clipped(*tool), "");
  w.control("st_tottime").set_text("Time Elapsed :- 1234.567 Sec.");
  EXPECT_EQ(clipped(*tool), "");
  auto* destination = testing::widget<QLineEdit>(*tool, "sle_log");
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->toolTip().toStdString(), "On this machine: " + os::map_path("C:\\Kova2001\\KovaAsst\\Export"));
}

TEST(ClippingCheck, AFieldTooNarrowForItsTextIsFound) {
  testing::ScratchFolder scratch;
  testing::HostSession session(testing::password_database(scratch));
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* module = modules.find("w_changepass", &error);
  ASSERT_NE(module, nullptr) << error;
  qt::QtFrontEnd front_end;
  qt::ToolWindow tool(front_end, *module);
  tool.window().control("st_4").set_text("Confirm the password that you typed above once more");
  auto clipped = qt::clipped_texts(*tool.view());
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0].control, "st_4");
}

TEST_F(Windows, TheLauncherStartsOnItsFirstItemAndGreysTheAccountModesWithoutAccounts) {
  qt::Launcher launcher(front_end_, modules_, "Logged on", false);
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
  QListWidget* list = launcher.list();
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1) << "the first Down goes to the second item";
  const auto& entries = modules_.launcher_entries();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    bool enabled = list->item(i)->flags() & Qt::ItemIsEnabled;
    EXPECT_EQ(enabled, !entries[i].needs_accounts) << entries[i].label;
    if (!enabled) {
      EXPECT_TRUE(list->item(i)->toolTip().contains("no user accounts"));
    }
  }
  auto* note = launcher.findChild<QLabel*>("no_accounts");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  auto* drive = launcher.findChild<QLabel*>("drive_c");
  ASSERT_NE(drive, nullptr);
  EXPECT_TRUE(drive->text().endsWith(QString::fromStdString(os::drive_folder('C'))));
  int users = 0;
  while (!entries[users].needs_accounts) ++users;
  launcher.open_entry(users);
  EXPECT_EQ(launcher.tool(), nullptr) << "a greyed mode does not open";
  QTest::keyClick(&launcher, Qt::Key_Escape);
  EXPECT_FALSE(launcher.isVisible());
}

// The logon of kova-host gui on the embedded engine, in its own password
// window; also run on an X server (Xvfb) by the test GuiLogonUnderXvfb.
class GuiLogon : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("KOVA_PASSWORD");
    qt::register_commands();
  }
  int gui(const std::string& url, std::string* err) {
    std::istringstream in;
    std::ostringstream out, errors;
    int rc = host::run_host({"--db", url, "--user", "KOVA", "gui"}, in, out, errors);
    *err = errors.str();
    return rc;
  }
  testing::ScratchFolder scratch_;
};

TEST_F(GuiLogon, AWrongPasswordIsRefusedAndAskedForAgain) {
  std::string url = testing::password_database(scratch_);
  QStringList questions;
  // Wrong, then the right one in the wrong letter case, then give up.
  std::vector<QString> typed = {"wrong", "secret"};
  std::function<void(QInputDialog*)> answer = [&](QInputDialog* d) {
    questions << d->labelText();
    if (typed.empty()) {
      d->reject();
      return;
    }
    d->setTextValue(typed.front());
    typed.erase(typed.begin());
    testing::when_shown<QInputDialog>(answer);
    d->accept();
  };
  testing::when_shown<QInputDialog>(answer);
  std::string err;
  EXPECT_EQ(gui(url, &err), 1);
  ASSERT_EQ(questions.size(), 3) << questions.join("|").toStdString();
  EXPECT_FALSE(questions[0].contains("failed"));
  EXPECT_TRUE(questions[1].contains("password authentication failed for user \"KOVA\"")) << questions[1].toStdString();
  EXPECT_TRUE(questions[2].contains("password authentication failed"));
  EXPECT_EQ(frame::host().tran_orcl, nullptr);
}

TEST_F(GuiLogon, AMissingDatabaseFileIsToldOnceWithoutAskingForAPassword) {
  bool asked = false;
  testing::when_shown<QInputDialog>(
      [&](QInputDialog* d) {
        asked = true;
        d->reject();
      },
      50);
  testing::SeenBox box;
  testing::answer_box(box, QMessageBox::Ok);
  std::string err;
  EXPECT_EQ(gui("sqlite:" + scratch_.file("nothere.db"), &err), 1);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(box.text.contains("does not exist")) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("create-demo"));
}

}  // namespace
}  // namespace kova
