#pragma once
// One tool window on screen: its controls as widgets placed from the layout
// units, a status line, and the keyboard and mouse of the platform turned
// into the model's user actions.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "runtime/ui/ui.h"

namespace kova::qt {

class QtFrontEnd;

class WindowView : public QWidget {
 public:
  WindowView(ui::Window& window, QtFrontEnd& front_end);

  ui::Window& window() const { return window_; }
  QWidget* widget_of(const ui::Control& control) const;
  ui::Control* control_of(const QObject* object) const;
  QWidget* canvas() const { return canvas_; }
  QLabel* status_line() const { return status_; }

  // The model changed a control (null: the window itself).
  void refresh(ui::Control* control);
  // The model moved the focus.
  void show_focus(ui::Control* control);
  // The window closed: hide and take no more input.
  void detach();
  bool detached() const { return detached_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void stack_controls();
  void connect_actions(ui::Control& control, QWidget* widget);
  void act(const std::function<void()>& work);
  bool key_pressed(ui::Control* control, QKeyEvent* key);
  bool window_key(ui::Control* control, QKeyEvent* key);
  bool edit_key(ui::Control& control, QKeyEvent* key);
  void key_down(ui::Control& control, QKeyEvent* key);
  void focus_in(ui::Control& control, QFocusEvent* event);
  void show_model_focus();
  ui::Control* previous_tab_stop() const;

  ui::Window& window_;
  QtFrontEnd& front_end_;
  QWidget* canvas_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<std::pair<ui::Control*, QWidget*>> widgets_;  // creation order
  std::map<const QObject*, ui::Control*> controls_;
  bool detached_ = false;
  std::optional<QPoint> placed_;  // the model's position last applied, in units
};

}  // namespace kova::qt
