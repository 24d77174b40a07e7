#pragma once
// What the Qt tests share: answering the next modal box or dialog when it
// shows, and finding a control's widget in an open window.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/qt/tool_window.h"
#include "schema/schema.h"
#include "tests/support/support.h"

namespace kova::testing {

// Calls act with the next modal widget of type Dialog once it is shown (the
// handler that shows it is waiting inside it meanwhile). It looks for a
// minute: a file dialog reading its folder on a busy machine takes seconds,
// and one never answered would hold the test for good.
template <class Dialog>
void when_shown(std::function<void(Dialog*)> act, int tries = 6000) {
  QTimer::singleShot(10, [act, tries] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      act(d);
    } else if (tries > 0) {
      when_shown<Dialog>(act, tries - 1);
    }
  });
}

// What a message box showed.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  bool shown = false;
};

// Answers the boxes that come one after another, in order: each answer is a
// button and whether Enter (the default button) gives it. Waits up to a
// minute for each, as a long handler may run before the next box.
inline void answer_boxes(std::vector<SeenBox>& seen,
                         std::vector<std::pair<QMessageBox::StandardButton, bool>> answers) {
  if (answers.empty()) return;
  auto [button, by_enter] = answers.front();
  answers.erase(answers.begin());
  when_shown<QMessageBox>(
      [&seen, button, by_enter, answers](QMessageBox* box) {
        seen.push_back({box->windowTitle(), box->text(), box->icon(),
                        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton,
                        true});
        if (by_enter)
          QTest::keyClick(box, Qt::Key_Return);
        else
          QTest::mouseClick(box->button(button), Qt::LeftButton);
        answer_boxes(seen, answers);
      },
      6000);
}

// Answers the next message box by pressing key (Enter takes the default
// button) or clicking button, and records what it showed.
inline void answer_box(SeenBox& seen, QMessageBox::StandardButton button, bool by_enter = false) {
  when_shown<QMessageBox>([&seen, button, by_enter](QMessageBox* box) {
    seen = {box->windowTitle(), box->text(), box->icon(),
            box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton, true};
    if (by_enter)
      QTest::keyClick(box, Qt::Key_Return);
    else
      QTest::mouseClick(box->button(button), Qt::LeftButton);
  });
}

template <class Widget>
Widget* widget(qt::ToolWindow& tool, const std::string& control) {
  ui::Control* c = tool.window().find(control);
  return c ? qobject_cast<Widget*>(tool.view()->widget_of(*c)) : nullptr;
}

// Shows the window and makes it the active one, so focus and keys behave as on a desktop.
inline bool activate(qt::ToolWindow& tool) {
  tool.view()->activateWindow();
  return QTest::qWaitForWindowActive(tool.view());
}

// A database file in the folder with the administrator password "Secret"
// (access level 1), as the password window reads it; returns its URL.
inline std::string password_database(const ScratchFolder& folder) {
  std::string url = "sqlite:" + folder.file("kova.db");
  sql::Transaction setup;
  setup.connect({url, "", "", true});
  run_statements(setup, {"Create Table Kova2k_Auth (ALevel Number(2), AValue Varchar2(20))",
                         "Insert Into Kova2k_Auth Values (1, 'Secret')"});
  return url;
}

// The demo district of a few schools in a database file of the folder; returns its URL.
inline std::string demo_database(const ScratchFolder& folder, int schools = 4) {
  std::string url = "sqlite:" + folder.file("demo.db");
  sql::Transaction t;
  t.connect({url, "", "", true});
  schema::DemoOptions demo;
  demo.schools = schools;
  std::string error;
  if (schema::create_demo(t, demo, &error) != 1) throw std::runtime_error("demo district: " + error);
  return url;
}

}  // namespace kova::testing
