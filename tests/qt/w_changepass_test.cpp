// The password window of pwdtool, loaded from its module, driven by keys
// and clicks on its real widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "host/qt/tool_window.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

class ChangePasswordInQt : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = testing::password_database(scratch_);
    host_ = std::make_unique<testing::HostSession>(url_);
    std::string error;
    const frame::Module* module = modules_.find("w_changepass", &error);
    ASSERT_NE(module, nullptr) << error;
    tool_ = std::make_unique<qt::ToolWindow>(front_end_, *module);
    ASSERT_TRUE(testing::activate(*tool_));
  }

  QWidget* focused() { return QApplication::focusWidget(); }
  QWidget* widget(const char* name) { return testing::widget<QWidget>(*tool_, name); }
  std::string stored() {
    sql::Transaction t;
    t.connect({url_});
    std::string v;
    t.select_into("Select AValue From Kova2k_Auth Where ALevel = 1", {}, v);
    return v;
  }

  testing::ScratchFolder scratch_;
  std::string url_;
  std::unique_ptr<testing::HostSession> host_;
  host::Modules modules_{KOVA_BINARY_DIR "/lib"};
  qt::QtFrontEnd front_end_;
  std::unique_ptr<qt::ToolWindow> tool_;
};

TEST_F(ChangePasswordInQt, AWrongOldPasswordIsMarkedAndTheNewFieldsStayOff) {
  EXPECT_EQ(focused(), widget("sle_pass1"));
  QTest::keyClicks(focused(), "wrong");
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(testing::widget<QLabel>(*tool_, "st_invpass")->text(), "Invalid password");
  EXPECT_FALSE(widget("sle_pass_new1")->isEnabled());
  // Back in the field, the mark goes.
  QTest::mouseClick(widget("sle_pass1"), Qt::LeftButton);
  EXPECT_EQ(testing::widget<QLabel>(*tool_, "st_invpass")->text(), "");
}

TEST_F(ChangePasswordInQt, TheWholeChangeFromTheKeyboard) {
  QTest::keyClicks(focused(), "Secret");
  EXPECT_EQ(testing::widget<QLineEdit>(*tool_, "sle_pass1")->text(), "Secret");  // shown masked
  QTest::keyClick(focused(), Qt::Key_Tab);
  ASSERT_EQ(focused(), widget("sle_pass_new1"));
  QTest::keyClicks(focused(), "NewPw");
  QTest::keyClick(focused(), Qt::Key_Tab);
  ASSERT_EQ(focused(), widget("sle_pass_new2"));
  QTest::keyClicks(focused(), "NewPw");
  QTest::keyClick(focused(), Qt::Key_Tab);
  // The confirmation agrees letter for letter: the change button is live and has the focus.
  ASSERT_EQ(focused(), widget("cb_new"));
  EXPECT_TRUE(widget("cb_new")->isEnabled());
  bool handed_back = false;
  front_end_.on_window_closed = [&](ui::Window&) { handed_back = true; };
  testing::SeenBox seen;
  testing::answer_box(seen, QMessageBox::Ok, true);
  QTest::keyClick(focused(), Qt::Key_Return);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, "Password successfully modified.");
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.title, "K O V A 2 0 0 1 - C h a n g e   p a s s w o r d");
  EXPECT_TRUE(tool_->is_closed());
  EXPECT_TRUE(handed_back);
  EXPECT_EQ(stored(), "NewPw");
}

TEST_F(ChangePasswordInQt, AccessKeysOfTheLabelsReachTheirFields) {
  QTest::keyClicks(focused(), "Secret");
  QTest::keyClick(focused(), Qt::Key_Tab);
  QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);  // "&Confirm password"
  EXPECT_EQ(focused(), widget("sle_pass_new2"));
  // Leaving the empty confirmation complains on the way to the old field.
  testing::SeenBox seen;
  testing::answer_box(seen, QMessageBox::Ok);
  QTest::keyClick(focused(), Qt::Key_O, Qt::AltModifier);  // "&Old password"
  EXPECT_EQ(seen.text, "The valid password is of minimum 1 & maximum 8 characters.");
  ASSERT_TRUE(QTest::qWaitForWindowActive(tool_->view()));  // back from the box
  EXPECT_EQ(focused(), widget("sle_pass1"));
}

}  // namespace
}  // namespace kova
