#pragma once
// The Qt front end: shows each tool window as Qt widgets, mirrors the model
// into them, and feeds real keyboard and mouse input back as the model's
// user actions. Message boxes, the file-open dialog, help, the busy pointer
// and window centring are the platform's own.
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/installed_front_end.h"
#include "runtime/os/os.h"
#include "runtime/ui/ui.h"

namespace kova::qt {

class WindowView;

class QtFrontEnd : public ui::FrontEnd {
 public:
  // Needs a QApplication; installs itself as the model's front end and as
  // the platform's dialog, help and centring services.
  QtFrontEnd();
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // Every entry into window code from Qt goes through here: user actions
  // and opening a window. When the outermost one returns, the pointer comes
  // back to the arrow (as at the end of an event handler) and windows that
  // closed meanwhile are reported through on_window_closed.
  void run(const std::function<void()>& work);
  bool busy() const { return depth_ > 0; }

  // A tool window that closed; called with no window code running, so the
  // owner may destroy the window now.
  std::function<void(ui::Window&)> on_window_closed;
  // Answers boxes instead of showing them (the picture command); returns
  // nothing to show the box after all.
  std::function<std::optional<int>(const ui::MessageBoxRequest&)> answer_box;

  // How often at most a running handler lets the windows repaint: often
  // enough to watch, rare enough that a handler changing a text per row is
  // not slowed down by painting.
  int paint_interval_ms = 50;

  WindowView* view_of(const ui::Window& window) const;
  // The owner is about to destroy the window: drop its view.
  void forget(ui::Window& window);

  // ui::FrontEnd
  int message_box(const ui::MessageBoxRequest& request) override;
  void window_opened(ui::Window& window) override;
  void window_closed(ui::Window& window) override;
  void changed(ui::Window& window, ui::Control* control) override;
  void focus_changed(ui::Window& window, ui::Control* control) override;
  void pointer_changed(ui::Pointer pointer) override;
  void keep_painting() override;
  void runtime_error(const ui::RuntimeError& error) override;

 private:
  int file_open_dialog(os::FileOpenRequest& request);
  int show_help(const std::string& help_file, const std::string& keyword);
  void center(ui::Window& window);
  void show_view(ui::Window& window);
  void settle();
  QWidget* dialog_parent() const;

  std::map<const ui::Window*, WindowView*> views_;
  std::vector<ui::Window*> closed_;  // closed, not yet handed to the owner
  int depth_ = 0;
  bool busy_cursor_ = false;
  QElapsedTimer since_paint_;
  std::unique_ptr<QObject> timers_ = std::make_unique<QObject>();
  frame::InstalledFrontEnd installed_;  // last, so that it goes first
};

// The Qt form of a file-open filter ("Description,*.ext" pairs, separated by
// commas): "Description (*.ext);;...".
QString file_dialog_filter(const std::string& filter);

}  // namespace kova::qt
