// The Qt front end: message boxes, dialogs, the pointer and showing windows.
#include "host/qt/front_end.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "frame/frame.h"
#include "host/qt/layout.h"
#include "host/qt/window_view.h"

namespace kova::qt {

namespace {

// Posted to a window as it opens: it runs when the open handler has returned
// and before the events the handler posted, which is when the window shows.
const char* const kShowEvent = "frontend_show";

// While a box or dialog asks: the arrow over it, even while a handler shows
// the hourglass; afterwards the window that was active is active again,
// whether or not a window manager sees to it.
class WhileAsking {
 public:
  WhileAsking() : was_active_(QApplication::activeWindow()) { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~WhileAsking() {
    QApplication::restoreOverrideCursor();
    if (was_active_ && was_active_->isVisible()) was_active_->activateWindow();
  }

 private:
  QPointer<QWidget> was_active_;
};

}  // namespace

QtFrontEnd::QtFrontEnd()
    : installed_({this, [this](os::FileOpenRequest& r) { return file_open_dialog(r); },
                  [this](const std::string& file, const std::string& keyword) { return show_help(file, keyword); },
                  [this](ui::Window& w) { center(w); }}) {
  since_paint_.start();
}

QtFrontEnd::~QtFrontEnd() {
  for (auto& [window, view] : views_) delete view;
  if (busy_cursor_) QApplication::restoreOverrideCursor();
}

void QtFrontEnd::run(const std::function<void()>& work) {
  ++depth_;
  try {
    work();
  } catch (const std::exception& e) {
    // Not a runtime error of the window: the toolkit itself failed.
    message_box({"Internal error", e.what()});
  }
  --depth_;
  if (depth_ == 0) settle();
}

// At the end of the outermost action closed windows go to their owner (the
// dispatcher has shown the arrow again).
void QtFrontEnd::settle() {
  while (!closed_.empty()) {
    ui::Window* w = closed_.front();
    closed_.erase(closed_.begin());
    if (on_window_closed) on_window_closed(*w);
  }
}

WindowView* QtFrontEnd::view_of(const ui::Window& window) const {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second;
}

void QtFrontEnd::forget(ui::Window& window) {
  std::erase(closed_, &window);
  auto it = views_.find(&window);
  if (it == views_.end()) return;
  it->second->detach();
  it->second->deleteLater();
  views_.erase(it);
}

QWidget* QtFrontEnd::dialog_parent() const {
  for (const auto& [window, view] : views_)
    if (view->isVisible() && QApplication::activeWindow() == view) return view;
  for (const auto& [window, view] : views_)
    if (view->isVisible()) return view;
  return QApplication::activeWindow();
}

int QtFrontEnd::message_box(const ui::MessageBoxRequest& r) {
  if (answer_box)
    if (auto answer = answer_box(r)) return *answer;
  const bool question = r.kind == ui::MessageBoxRequest::Kind::Question;
  QMessageBox box(dialog_parent());
  box.setWindowTitle(text_of(r.title));
  box.setText(text_of(r.text));
  box.setTextFormat(Qt::PlainText);
  // Every question of the system shows the same icon.
  box.setIcon(question ? QMessageBox::Question : QMessageBox::Information);
  QPushButton* yes = nullptr;
  if (question) {
    yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(r.default_button == 2 ? no : yes);
  } else {
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
  }
  WhileAsking asking;
  box.exec();
  return question && box.clickedButton() != yes ? 2 : 1;
}

QString file_dialog_filter(const std::string& filter) {
  QStringList parts = text_of(filter).split(',');
  QStringList entries;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    if (description.isEmpty() && i + 1 >= parts.size()) continue;
    QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed().replace(';', ' ') : QString("*");
    // Qt reads the patterns from the parentheses at the end of the entry.
    bool named = description.endsWith("(" + patterns + ")", Qt::CaseInsensitive);
    entries << (named ? description : (description + " (" + patterns + ")").trimmed());
  }
  return entries.join(";;");
}

int QtFrontEnd::file_open_dialog(os::FileOpenRequest& r) {
  QFileDialog dialog(dialog_parent(), text_of(r.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A file that does not exist yet may be named too (a new dump or log file).
  dialog.setFileMode(QFileDialog::AnyFile);
  if (QString filter = file_dialog_filter(r.filter); !filter.isEmpty()) dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(text_of(r.extension));
  if (!r.path.empty()) {
    QFileInfo start(text_of(os::map_path(r.path)));
    if (start.isDir())
      dialog.setDirectory(start.filePath());
    else
      dialog.selectFile(start.filePath());
  }
  WhileAsking asking;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  QString chosen = dialog.selectedFiles().first();
  r.path = utf8_of(QDir::toNativeSeparators(chosen));
  r.file_name = utf8_of(QFileInfo(chosen).fileName());
  return 1;
}

int QtFrontEnd::show_help(const std::string& help_file, const std::string& keyword) {
  const std::string native = os::map_path(help_file);
#ifdef _WIN32
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(text_of(native)))) return 1;
#endif
  // No viewer reads this help format here: say what was asked for.
  message_box({"Help", "There is no viewer for the help file " + help_file + " (" + native +
                           ") on this system.\n\nTopic asked for: " + keyword});
  return 1;
}

void QtFrontEnd::center(ui::Window& window) {
  WindowView* view = view_of(window);
  if (!view) return;
  view->adjustSize();
  QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
  QRect free = screen->availableGeometry();
  QSize size = view->isVisible() ? view->frameGeometry().size() : view->size();
  QPoint top_left = free.center() - QPoint(size.width() / 2, size.height() / 2);
  window.style.rect.x = units_across(std::max(free.left(), top_left.x()));
  window.style.rect.y = units_down(std::max(free.top(), top_left.y()));
  view->refresh(nullptr);
}

void QtFrontEnd::window_opened(ui::Window& window) {
  auto* view = new WindowView(window, *this);
  views_[&window] = view;
  window.on(kShowEvent, [this, &window](const ui::Event&) { show_view(window); });
  window.post_event(kShowEvent);
}

void QtFrontEnd::show_view(ui::Window& window) {
  WindowView* view = view_of(window);
  if (!view || view->detached()) return;
  view->show();
  if (QGuiApplication::platformName() != "offscreen") view->raise();  // nothing to stack there
  view->activateWindow();
  view->show_focus(window.focused());
  // On screen before the posted start-up work runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_paint_.restart();
}

void QtFrontEnd::window_closed(ui::Window& window) {
  WindowView* view = view_of(window);
  if (!view) return;
  view->detach();
  closed_.push_back(&window);
  // Closed from outside any action: hand it over once the caller has returned.
  if (!busy())
    QTimer::singleShot(0, timers_.get(), [this] {
      if (!busy()) run([] {});
    });
}

void QtFrontEnd::changed(ui::Window& window, ui::Control* control) {
  if (WindowView* view = view_of(window)) view->refresh(control);
  keep_painting();
}

// Long handlers run on this thread: let the window repaint now and then
// while they run, without taking input meanwhile.
void QtFrontEnd::keep_painting() {
  if (since_paint_.elapsed() < paint_interval_ms) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_paint_.restart();
}

void QtFrontEnd::focus_changed(ui::Window& window, ui::Control* control) {
  if (WindowView* view = view_of(window)) view->show_focus(control);
}

void QtFrontEnd::pointer_changed(ui::Pointer pointer) {
  bool busy = pointer == ui::Pointer::HourGlass;
  if (busy == busy_cursor_) return;
  busy_cursor_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
  keep_painting();
}

void QtFrontEnd::runtime_error(const ui::RuntimeError& error) {
  message_box({"Runtime error", "Error " + std::to_string(error.number) + ": " + error.what()});
}

}  // namespace kova::qt
