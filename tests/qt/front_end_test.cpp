// The Qt front end on a small window of its own: real widgets, real key
// and mouse events, the model as the truth.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "frame/frame.h"
#include "host/qt/front_end.h"
#include "host/qt/layout.h"
#include "host/qt/tool_window.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/support.h"

namespace kova {
namespace {

using ui::ControlKind;

// The model window that the tests drive. It has at least one control for each behaviour under
// test, and its handlers only count or record, so a test can compare what the widgets did with
// what the model saw.
class w_sample : public ui::Window {
 public:
  w_sample()
      : ui::Window("w_sample"),
        gb_early(add("gb_early", ControlKind::GroupBox).with_text("Early").at(20, 480, 700, 140)),
        st_name(add("st_name", ControlKind::StaticText)
                    .with_text("&Name")
                    .at(46, 40, 400, 77)
                    .with_colors(ui::kRed, ui::kLightGrey)
                    .labels("sle_name")),
        sle_name(add("sle_name", ControlKind::SingleLineEdit).at(460, 40, 920, 92).with_tab_order(10).with_limit(5)),
        sle_pass(add("sle_pass", ControlKind::SingleLineEdit).at(460, 160, 920, 92).with_tab_order(20).as_password(8)),
        sle_shown(
            add("sle_shown", ControlKind::SingleLineEdit).with_text("fixed").at(460, 280, 920, 92).as_display_only()),
        ddlb_kind(add("ddlb_kind", ControlKind::DropDownList)
                      .at(460, 400, 920, 400)
                      .with_tab_order(30)
                      .with_items({"beta", "alpha"})),
        lb_log(add("lb_log", ControlKind::ListBox).at(1500, 40, 700, 500).with_items({"one", "two"})),
        cbx_flag(add("cbx_flag", ControlKind::CheckBox).with_text("&Flag").at(46, 520, 600, 77).with_tab_order(40)),
        cb_go(add("cb_go", ControlKind::CommandButton)
                  .with_text("&Go")
                  .at(46, 640, 400, 109)
                  .with_tab_order(50)
                  .as_default_button()),
        cb_ask(add("cb_ask", ControlKind::CommandButton).with_text("Ask").at(500, 640, 400, 109).with_tab_order(60)),
        cb_busy(add("cb_busy", ControlKind::CommandButton).with_text("Busy").at(950, 640, 400, 109)),
        cb_off(add("cb_off", ControlKind::CommandButton).with_text("Off").at(1400, 640, 400, 109).disabled()),
        st_badge(add("st_badge", ControlKind::StaticText)
                     .with_text("badge")
                     .at(1500, 800, 400, 77)
                     .with_alignment(ui::Alignment::Right)),
        mle_note(add("mle_note", ControlKind::MultiLineEdit).at(46, 800, 1300, 180).with_limit(6)),
        st_top(add("st_top", ControlKind::StaticText).with_text("top").at(1600, 800, 400, 77).kept_on_top()),
        gb_frame(add("gb_frame", ControlKind::GroupBox).with_text("Frame").at(20, 0, 2250, 1000)),
        p_banner(
            add("p_banner", ControlKind::Picture).with_picture("c:\\kova2001\\missing.bmp").at(0, 1000, 2200, 200)) {
    set_title("Sample");
    style.rect = {0, 0, 2300, 1400};
    // Records the text as it stands when the key goes down, which shows whether the handler ran
    // before or after the edit.
    sle_name.on("ue_keydown", [this](const ui::Event&) { seen_before_key.push_back(sle_name.text()); });
    sle_name.on("modified", [this](const ui::Event&) { ++modified; });
    sle_name.on("losefocus", [this](const ui::Event&) { ++name_lost_focus; });
    // Both lists record into the same vector, so a test sees the order of the choices as well as
    // their indexes.
    ddlb_kind.on("selectionchanged", [this](const ui::Event& e) { selected.push_back(e.index); });
    lb_log.on("selectionchanged", [this](const ui::Event& e) { selected.push_back(e.index); });
    cb_go.on("clicked", [this](const ui::Event&) { ++go_clicks; });
    // The third argument is the number of the default button. The answer 1 is Yes; anything else
    // leaves the handler before went_on is set.
    cb_ask.on("clicked", [this](const ui::Event&) {
      if (ui::question_box("Sample", "Go on?", ask_default) != 1) return;
      went_on = true;
    });
    cb_busy.on("clicked", [this](const ui::Event&) { long_run(); });
    // Remembers whether the latest "other" event carried F1; one with another key would clear the
    // flag again.
    on("other", [this](const ui::Event& e) { f1_in_other = e.key == os::Key::F1; });
  }

  // Runs a while on the UI thread, reporting progress in the status line. It
  // leaves the hourglass on: the end of the handler brings the arrow back.
  void long_run() {
    ui::set_pointer(ui::Pointer::HourGlass);
    // Eight steps of 30 milliseconds keep the handler busy for about a quarter of a second, long
    // enough for a timer to fire in between if events are still served.
    for (int step = 1; step <= 8; ++step) {
      set_micro_help("Step " + std::to_string(step));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  // Members are initialised in the order they are declared here, so this is also the order in
  // which the controls are created. Earlier controls lie above later ones, so moving a name
  // changes which control covers which. Keep the initialiser list of the constructor in the same
  // order.
  ui::Control &gb_early, &st_name, &sle_name, &sle_pass, &sle_shown, &ddlb_kind, &lb_log, &cbx_flag, &cb_go, &cb_ask,
      &cb_busy, &cb_off, &st_badge, &mle_note, &st_top, &gb_frame, &p_banner;
  std::vector<std::string> seen_before_key;
  std::vector<int> selected;
  // ask_default is read when cb_ask is clicked, so a test can change it between clicks: 1 makes
  // Yes the default button, 2 makes it No.
  int modified = 0, name_lost_focus = 0, go_clicks = 0, ask_default = 1;
  bool went_on = false, f1_in_other = false;
};

// The last member is a factory that makes a new w_sample at each call, so no test sees the
// counters of another.
const frame::Module kSample{"sample", "app_sample", "w_sample", [] { return std::make_unique<w_sample>(); }};

// Opens a fresh sample window for each test and gives access to both sides of it: w() is the
// model, widget() the Qt widget that stands for a control of the given name.
class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = std::make_unique<qt::ToolWindow>(front_end_, kSample);
    // The window has to be active before a test starts, because Qt reports a focus widget only for
    // the active window and many tests send their keys there.
    ASSERT_TRUE(testing::activate(*tool_));
  }
  // The cast holds because kSample's factory makes nothing but w_sample.
  w_sample& w() { return static_cast<w_sample&>(tool_->window()); }
  template <class Widget>
  Widget* widget(const std::string& name) {
    return testing::widget<Widget>(*tool_, name);
  }
  // The focus as Qt sees it. Tests compare it with w().focused(), the focus in the model, since
  // the two must move together.
  QWidget* focused_widget() { return QApplication::focusWidget(); }

  // Declared before tool_, which is built with a reference to it, and therefore destroyed after
  // it.
  qt::QtFrontEnd front_end_;
  std::unique_ptr<qt::ToolWindow> tool_;
};

TEST_F(QtWindow, ControlsArePlacedAndDrawnFromTheDesign) {
  // Its place in units is 460, 40, 920, 92. Across, 460 * 7 / 32 is 100.6, so 101, and 920 gives
  // 201; down, 40 / 4 is 10 and 92 / 4 is 23.
  auto* name = widget<QLineEdit>("sle_name");
  ASSERT_NE(name, nullptr);
  // 32/7 units a pixel across, 4 down.
  EXPECT_EQ(name->geometry(), QRect(101, 10, 201, 23));
  EXPECT_EQ(tool_->view()->canvas()->size(), qt::client_size(w().style.rect));
  // Colours are checked in the palette, text and background apart, and the access key in the
  // label's text, where it is marked up as HTML.
  auto* label = widget<QLabel>("st_name");
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_TRUE(label->text().contains("<u>N</u>ame")) << label->text().toStdString();
  EXPECT_EQ(widget<QLineEdit>("sle_pass")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(widget<QLineEdit>("sle_shown")->isReadOnly());
  auto* kinds = widget<QComboBox>("ddlb_kind");
  ASSERT_EQ(kinds->count(), 2);
  EXPECT_EQ(kinds->itemText(0), "beta");  // the model's order, not sorted
  EXPECT_EQ(widget<QPushButton>("cb_go")->text(), "&Go");
  EXPECT_TRUE(widget<QPushButton>("cb_go")->shortcut().isEmpty());  // the model answers Alt+G
  EXPECT_TRUE(widget<QPushButton>("cb_go")->isDefault());
  EXPECT_FALSE(widget<QPushButton>("cb_off")->isEnabled());
  EXPECT_TRUE(widget<QLabel>("st_badge")->alignment() & Qt::AlignRight);
  EXPECT_EQ(widget<QGroupBox>("gb_frame")->title(), "Frame");
  // A missing picture shows nothing and is no error.
  EXPECT_TRUE(widget<QLabel>("p_banner")->pixmap().isNull());
  EXPECT_EQ(tool_->view()->windowTitle(), "Sample");
}

TEST_F(QtWindow, EarlierControlsLieAboveLaterOnesUnlessKeptOnTop) {
  QWidget* canvas = tool_->view()->canvas();
  // The frame was created after the field it surrounds.
  QWidget* name = widget<QWidget>("sle_name");
  // childAt gives the topmost child at a point, so it must find the field although the frame
  // covers the same spot.
  EXPECT_EQ(canvas->childAt(name->geometry().center()), name);
  // st_top was created after st_badge and overlaps it, but is kept on top.
  QRect overlap = widget<QWidget>("st_badge")->geometry().intersected(widget<QWidget>("st_top")->geometry());
  // In units st_badge reaches from 1500 to 1900 and st_top from 1600 to 2000 at the same height,
  // so they share the strip from 1600 to 1900. Without an overlap the next check would prove
  // nothing.
  ASSERT_FALSE(overlap.isEmpty());
  EXPECT_EQ(canvas->childAt(overlap.center()), widget<QWidget>("st_top"));
  // A frame created first lies above the check box in it, but takes no clicks.
  QWidget* flag = widget<QWidget>("cbx_flag");
  // In units the group box spans 20 to 720 across and 480 to 620 down, the check box 46 to 646 and
  // 520 to 597, so the box lies wholly inside.
  ASSERT_TRUE(widget<QWidget>("gb_early")->geometry().contains(flag->geometry()));
  EXPECT_EQ(canvas->childAt(flag->geometry().center()), flag);
}

// Only the model is changed here. The widgets are read right afterwards, with no turn of the event
// loop in between, so each change has to reach its widget at once.
TEST_F(QtWindow, WidgetsFollowTheModel) {
  w().sle_name.set_text("Ann");
  w().cb_go.set_enabled(false);
  w().st_badge.set_visible(false);
  w().cbx_flag.set_checked(true);
  w().ddlb_kind.add_item("gamma");
  w().ddlb_kind.select_item("alpha");
  w().lb_log.add_item("three");
  w().st_name.set_text_color(ui::kBlack);
  w().set_micro_help("Ready");
  EXPECT_EQ(widget<QLineEdit>("sle_name")->text(), "Ann");
  EXPECT_FALSE(widget<QPushButton>("cb_go")->isEnabled());
  // isHidden tells that this widget itself was hidden; isVisible would also be false if only its
  // parent were not shown.
  EXPECT_TRUE(widget<QLabel>("st_badge")->isHidden());
  EXPECT_TRUE(widget<QCheckBox>("cbx_flag")->isChecked());
  EXPECT_EQ(widget<QComboBox>("ddlb_kind")->count(), 3);
  EXPECT_EQ(widget<QComboBox>("ddlb_kind")->currentText(), "alpha");
  // Rows of the Qt list count from 0, so row 2 is the item added after "one" and "two".
  EXPECT_EQ(widget<QListWidget>("lb_log")->item(2)->text(), "three");
  EXPECT_EQ(widget<QLabel>("st_name")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(tool_->view()->status_line()->text(), "Ready");
  // Setting a check box from code ran no handler, and selecting from code none either.
  EXPECT_TRUE(w().selected.empty());
}

TEST_F(QtWindow, AClickRunsTheHandlerAndTakesTheFocus) {
  QTest::mouseClick(widget<QPushButton>("cb_go"), Qt::LeftButton);
  EXPECT_EQ(w().go_clicks, 1);
  EXPECT_EQ(w().focused(), &w().cb_go);
  // The focus started on sle_name, the first tab stop, so the click on the button made the field
  // lose it exactly once.
  EXPECT_EQ(w().name_lost_focus, 1);
  // A disabled button takes no click.
  QTest::mouseClick(widget<QPushButton>("cb_off"), Qt::LeftButton);
  EXPECT_EQ(w().focused(), &w().cb_go);
  // A check box ticks in the model, which the box then shows.
  QTest::mouseClick(widget<QCheckBox>("cbx_flag"), Qt::LeftButton);
  EXPECT_TRUE(w().cbx_flag.checked());
  EXPECT_TRUE(widget<QCheckBox>("cbx_flag")->isChecked());
}

TEST_F(QtWindow, EnterCommitsTheFieldThenPressesTheDefaultButton) {
  // Enter can only commit this field if it has the focus, so a wrong start is reported here and
  // not as a missing event later.
  ASSERT_EQ(w().focused(), &w().sle_name);
  QTest::keyClicks(widget<QLineEdit>("sle_name"), "Bo");
  QTest::keyClick(widget<QLineEdit>("sle_name"), Qt::Key_Return);
  // Two letters were typed but "modified" ran once: it comes with the commit, not with each key.
  EXPECT_EQ(w().modified, 1);
  EXPECT_EQ(w().go_clicks, 1);
  // On a focused button Enter presses that button, as in a Windows dialog.
  w().cb_ask.set_focus();
  testing::SeenBox seen;
  // The answer must be arranged before the key is sent. The question box opens inside keyClick,
  // which does not return until the box is closed.
  testing::answer_box(seen, QMessageBox::No);
  QTest::keyClick(widget<QPushButton>("cb_ask"), Qt::Key_Return);
  EXPECT_TRUE(seen.shown);
  // Still the one click from before: Enter on a focused button must not press the default button
  // as well.
  EXPECT_EQ(w().go_clicks, 1);
}

TEST_F(QtWindow, AltAndTheAccessKeyMoveTheFocus) {
  w().cb_go.set_focus();
  // The access key N belongs to the label st_name, which cannot take the focus itself. It passes
  // it to the field named in labels().
  QTest::keyClick(focused_widget(), Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(w().focused(), &w().sle_name);
  EXPECT_EQ(focused_widget(), widget<QWidget>("sle_name"));
  // The access key of a check box focuses and ticks it.
  QTest::keyClick(focused_widget(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(focused_widget(), widget<QWidget>("cbx_flag"));
  EXPECT_TRUE(w().cbx_flag.checked());
  // The key is sent to the check box, yet it presses cb_go: an access key works from wherever the
  // focus is.
  QTest::keyClick(focused_widget(), Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(w().go_clicks, 1);
}

TEST_F(QtWindow, KeyDownArrivesBeforeTheKeyChangesTheText) {
  auto* name = widget<QLineEdit>("sle_name");
  QTest::keyClicks(name, "abcdefg");
  // The limit is 5: the last two keys still go down, but insert nothing.
  EXPECT_EQ(w().seen_before_key, (std::vector<std::string>{"", "a", "ab", "abc", "abcd", "abcde", "abcde"}));
  EXPECT_EQ(w().sle_name.text(), "abcde");
  EXPECT_EQ(name->text(), "abcde");
  // Starts a new record, so the list checked further down holds only the five keys from Backspace
  // to Delete.
  w().seen_before_key.clear();
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_EQ(w().sle_name.text(), "abcd");
  // Typing inside the text goes through the model too, caret and all.
  QTest::keyClick(name, Qt::Key_Home);
  QTest::keyClick(name, Qt::Key_X);
  EXPECT_EQ(w().sle_name.text(), "xabcd");
  EXPECT_EQ(name->cursorPosition(), 1);
  QTest::keyClick(name, Qt::Key_Y);  // full: refused
  EXPECT_EQ(w().sle_name.text(), "xabcd");
  // The caret stands behind the x, at position 1, so Delete takes the a and "xabcd" becomes
  // "xbcd".
  QTest::keyClick(name, Qt::Key_Delete);
  EXPECT_EQ(w().sle_name.text(), "xbcd");
  // One entry for each key, with the text before it: Backspace saw "abcde", Home and X saw "abcd",
  // the refused Y and Delete saw "xabcd". Keys that change nothing are reported too.
  EXPECT_EQ(w().seen_before_key, (std::vector<std::string>{"abcde", "abcd", "abcd", "xabcd", "xabcd"}));
  // A display-only field keeps its text.
  w().sle_shown.set_focus();
  QTest::keyClicks(widget<QLineEdit>("sle_shown"), "zz");
  EXPECT_EQ(w().sle_shown.text(), "fixed");
}

TEST_F(QtWindow, AMultiLineEditTakesEnterAsALineBreak) {
  auto* note = widget<QPlainTextEdit>("mle_note");
  // A text edit takes its mouse events on the viewport inside it, so the click goes there. The
  // control has no tab order, which leaves the click as the way to focus it.
  QTest::mouseClick(note->viewport(), Qt::LeftButton);
  ASSERT_EQ(w().focused(), &w().mle_note);
  QTest::keyClicks(note, "ab");
  QTest::keyClick(note, Qt::Key_Return);
  // "ab" and the line end already use four of the six characters, so c and d fit while e and f are
  // dropped.
  QTest::keyClicks(note, "cdef");
  // Windows line ends count two characters of the limit of six.
  EXPECT_EQ(w().mle_note.text(), "ab\r\ncd");
  // The widget keeps a bare line feed where the model has the Windows pair, so the two texts
  // differ in length and positions must be converted between them.
  EXPECT_EQ(note->toPlainText(), "ab\ncd");
  QTest::keyClick(note, Qt::Key_Home);
  QTest::keyClick(note, Qt::Key_X);  // full, in the middle too
  EXPECT_EQ(w().mle_note.text(), "ab\r\ncd");
  // cb_go is the default button, but Enter was used up by the edit and did not reach it.
  EXPECT_EQ(w().go_clicks, 0);
}

// A window with a picture that exists, on drive C of a scratch folder.
class w_picture : public ui::Window {
 public:
  w_picture() : ui::Window("w_picture") {
    add("p_1", ControlKind::Picture).with_picture("c:\\kova2001\\kova2010.bmp").at(0, 0, 460, 200);
    style.rect = {0, 0, 1000, 600};
  }
};

TEST_F(QtWindow, APictureShowsItsFileStretchedToItsPlace) {
  testing::ScratchFolder drive;
  // Folder and file are written in other letter case than the path in w_picture, so the picture is
  // found only if the lookup ignores case, as Windows does.
  std::filesystem::create_directories(drive.path() / "KOVA2001");
  QImage red(10, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(drive.file("KOVA2001/Kova2010.BMP")), "BMP"));
  // The drive has to point to the scratch folder before the window is built, since the picture is
  // looked for there.
  os::set_drive_folder('C', drive.path().string());
  const frame::Module module{"picture", "app_picture", "w_picture", [] { return std::make_unique<w_picture>(); }};
  qt::ToolWindow pictured(front_end_, module);
  auto* p = testing::widget<QLabel>(pictured, "p_1");
  ASSERT_FALSE(p->pixmap().isNull());
  // The pixmap keeps its own 10 by 10 pixels and the label does the stretching. Its size comes
  // from the design: 460 * 7 / 32 gives 101 across, 200 / 4 gives 50 down.
  EXPECT_EQ(p->pixmap().size(), QSize(10, 10));
  EXPECT_TRUE(p->hasScaledContents());
  EXPECT_EQ(p->size(), QSize(101, 50));
}

TEST_F(QtWindow, PasteGoesThroughTheModelAndPasswordsStayInTheirField) {
  auto* pass = widget<QLineEdit>("sle_pass");
  w().sle_pass.set_focus();
  // Nine digits and a second line: one character more than the field takes, and a line break that
  // a single-line field cannot hold.
  QGuiApplication::clipboard()->setText("123456789\nsecond line");
  QTest::keyClick(pass, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w().sle_pass.text(), "12345678");  // the first line, within the limit of 8
  EXPECT_EQ(pass->text(), "12345678");
  // A marker: if copy or cut let the password out, this text would be replaced.
  QGuiApplication::clipboard()->setText("unchanged");
  QTest::keyClick(pass, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pass, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(pass, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
  // Cut must not only keep the clipboard as it was but also leave the selected text in the field.
  EXPECT_EQ(w().sle_pass.text(), "12345678");
}

TEST_F(QtWindow, TabFollowsTheTabOrderAndLeavingCommitsTheText) {
  // Open put the focus on the first tab stop.
  EXPECT_EQ(focused_widget(), widget<QWidget>("sle_name"));
  QTest::keyClicks(focused_widget(), "Al");
  // The stops in the order of their tab numbers, 20 to 60, and then round to 10 again. sle_shown,
  // cb_busy and cb_off have no tab number and are passed over.
  const char* forward[] = {"sle_pass", "ddlb_kind", "cbx_flag", "cb_go", "cb_ask", "sle_name"};
  for (const char* name : forward) {
    QTest::keyClick(focused_widget(), Qt::Key_Tab);
    EXPECT_EQ(w().focused()->name(), name);
    EXPECT_EQ(focused_widget(), widget<QWidget>(name)) << name;
  }
  // The first Tab committed "Al". Coming back to the field without typing adds no second
  // "modified".
  EXPECT_EQ(w().modified, 1);
  // Qt reports Shift+Tab as a key of its own, Key_Backtab. From the first stop it wraps round to
  // the last.
  QTest::keyClick(focused_widget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w().focused()->name(), "cb_ask");
  // A click focuses a field that is no tab stop, after the old one lets go.
  QTest::mouseClick(widget<QListWidget>("lb_log")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(w().focused(), &w().lb_log);
}

TEST_F(QtWindow, ChoosingFromAListRunsSelectionChanged) {
  // Nothing is chosen yet, so one Down picks the first item, "beta".
  w().ddlb_kind.set_focus();
  QTest::keyClick(widget<QComboBox>("ddlb_kind"), Qt::Key_Down);
  auto* list = widget<QListWidget>("lb_log");
  QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  // The model counts items from 1: the first item of the drop-down gives 1, and the list's second,
  // row 1 in Qt, gives 2.
  EXPECT_EQ(w().selected, (std::vector<int>{1, 2}));
  EXPECT_EQ(w().ddlb_kind.text(), "beta");
  EXPECT_EQ(w().lb_log.selected_index(), 2);
}

TEST_F(QtWindow, AQuestionAnsweredNoStopsTheHandler) {
  struct Case {
    int default_button;
    // True presses Enter and so relies on the default button; false clicks the button named in
    // answer.
    bool by_enter;
    QMessageBox::StandardButton answer;
    bool goes_on;
  } cases[] = {
      {2, true, QMessageBox::No, false},   // Enter takes the default, No
      {1, false, QMessageBox::No, false},  // No clicked
      {1, true, QMessageBox::Yes, true},   // Enter takes the default, Yes
  };
  for (const auto& c : cases) {
    // Both fields are set before each click, because the handler reads ask_default and only ever
    // sets went_on to true. A yes from an earlier case would otherwise carry over.
    w().went_on = false;
    w().ask_default = c.default_button;
    testing::SeenBox seen;
    testing::answer_box(seen, c.answer, c.by_enter);
    QTest::mouseClick(widget<QPushButton>("cb_ask"), Qt::LeftButton);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Sample");
    EXPECT_EQ(seen.text, "Go on?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    // The model's button number as Qt's button: 2 is No and 1 is Yes.
    EXPECT_EQ(seen.default_button, c.default_button == 2 ? QMessageBox::No : QMessageBox::Yes);
    EXPECT_EQ(w().went_on, c.goes_on);
  }
}

TEST_F(QtWindow, ALongHandlerShowsTheBusyPointerAndItsProgress) {
  std::vector<Qt::CursorShape> pointers;
  QStringList statuses;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    // overrideCursor is null while no busy pointer is set, which counts as the plain arrow.
    pointers.push_back(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor);
    statuses << tool_->view()->status_line()->text();
  });
  sampler.start(0);  // at every pass of the event loop
  // The handler runs to its end inside this call, so whatever the timer samples meanwhile was
  // served from within the handler.
  QTest::mouseClick(widget<QPushButton>("cb_busy"), Qt::LeftButton);
  sampler.stop();
  // The window went on painting while the handler ran: the timer fired with
  // the hourglass up and steps in the status line.
  ASSERT_FALSE(pointers.empty());
  EXPECT_NE(std::find(pointers.begin(), pointers.end(), Qt::WaitCursor), pointers.end());
  // This counts samples, not different steps: the timer must have seen a step in the status line
  // at least twice.
  EXPECT_TRUE(statuses.filter("Step ").size() >= 2) << statuses.join(",").toStdString();
  // long_run does not reset the pointer itself, so this shows that the end of the handler did.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(tool_->view()->status_line()->text(), "Step 8");
}

TEST_F(QtWindow, F1ReachesTheWindowsOtherHandlerWithItsKey) {
  // The key goes to the focused field, not to the window, and still has to arrive in the window's
  // handler.
  QTest::keyClick(focused_widget(), Qt::Key_F1);
  EXPECT_TRUE(w().f1_in_other);
}

TEST_F(QtWindow, FileOpenDialogCarriesTitleExtensionAndFilter) {
  testing::ScratchFolder folder;
  std::string chosen = folder.file("exp.exe");
  QStringList filters;
  QString title, suffix;
  // Arranged before the dialog exists, since the call that opens it returns only when it is
  // closed. The lambda reads the settings first and then accepts, because they can be read only
  // while the dialog is there.
  testing::when_shown<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    filters = d->nameFilters();
    suffix = d->defaultSuffix();
    d->selectFile(QString::fromStdString(chosen));
    // accept is protected in QFileDialog but public in QDialog. As it is virtual, the call through
    // the base still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
  });
  // The request works both ways: title, extension and filter go in, and after an accepted dialog
  // path and file_name hold the choice.
  os::FileOpenRequest r{"Select File", "", "", "Exe", "Executable Files (*.Exe),*.Exe"};
  int rc = 0;
  front_end_.run([&] { rc = os::get_file_open_name(r); });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(title, "Select File");
  EXPECT_EQ(filters, QStringList{"Executable Files (*.Exe)"});
  EXPECT_EQ(suffix, "Exe");
  EXPECT_EQ(r.path, chosen);
  EXPECT_EQ(r.file_name, "exp.exe");
  // The earlier arrangement served the first dialog, so the second gets its own. A cancelled
  // dialog makes the call return 0 instead of 1.
  testing::when_shown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  front_end_.run([&] { rc = os::get_file_open_name(r); });
  EXPECT_EQ(rc, 0);
}

TEST_F(QtWindow, HelpWithoutAViewerSaysWhichFileAndTopic) {
  testing::SeenBox seen;
  // show_help waits for its message box, so the answer has to be ready first. The call returns 1
  // although all it did was show the message.
  testing::answer_box(seen, QMessageBox::Ok);
  int rc = 0;
  front_end_.run([&] { rc = os::show_help("\\Kova2001\\KovaAsst\\Orgniser\\OrgnOrcl.Hlp", "CREATE USER"); });
  EXPECT_EQ(rc, 1);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.text.contains("OrgnOrcl.Hlp"));
  EXPECT_TRUE(seen.text.contains("CREATE USER"));
}

TEST_F(QtWindow, ClosingTheWindowHandsItBackToItsOwner) {
  ui::Window* handed_back = nullptr;
  front_end_.on_window_closed = [&](ui::Window& window) { handed_back = &window; };
  // While a handler runs the window stays; the title bar's close button closes it otherwise.
  tool_->view()->close();
  EXPECT_TRUE(tool_->is_closed());
  // The callback gets the very window the tool holds, and tool_ can still be asked for it after
  // closing: closing hides the view but does not destroy the tool.
  EXPECT_EQ(handed_back, &tool_->window());
  EXPECT_FALSE(tool_->view()->isVisible());
}

}  // namespace
}  // namespace kova
