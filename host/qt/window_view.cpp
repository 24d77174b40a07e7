// The Qt view of one model window: its widgets, keys, focus and repaints.
#include "host/qt/window_view.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "host/qt/edit_input.h"
#include "host/qt/front_end.h"
#include "host/qt/layout.h"
#include "host/qt/widgets.h"

namespace kova::qt {

using ui::ControlKind;

namespace {

os::Key model_key(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_F1:
      return os::Key::F1;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return os::Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return os::Key::Tab;
    case Qt::Key_Escape:
      return os::Key::Escape;
    default:
      return os::Key::Other;
  }
}

bool is_modifier_only(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// The letter or digit of Alt+key, 0 for any other key.
char access_key(const QKeyEvent& key) {
  Qt::KeyboardModifiers m = key.modifiers() & ~Qt::KeypadModifier;
  if (!(m & Qt::AltModifier) || (m & Qt::ControlModifier)) return 0;
  if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) return static_cast<char>('a' + (key.key() - Qt::Key_A));
  if (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9) return static_cast<char>('0' + (key.key() - Qt::Key_0));
  return 0;
}

bool is_input(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowView::WindowView(ui::Window& window, QtFrontEnd& front_end)
    : QWidget(nullptr, window.title_bar ? Qt::Window : Qt::Window | Qt::FramelessWindowHint),
      window_(window),
      front_end_(front_end) {
  setObjectName(text_of(window.name()));
  build();
}

void WindowView::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  canvas_ = new QWidget(this);
  canvas_->setObjectName("canvas");
  QSize client = client_size(window_.style.rect);
  if (window_.resizable)
    canvas_->setMinimumSize(client);
  else
    canvas_->setFixedSize(client);
  QPalette p = canvas_->palette();
  p.setColor(QPalette::Window, color_of(window_.style.back_color));
  canvas_->setPalette(p);
  canvas_->setAutoFillBackground(true);
  canvas_->setFont(font_of(window_.style.font));
  layout->addWidget(canvas_, 1);

  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(window_.resizable);
  status_ = new QLabel(bar);
  status_->setObjectName("status");
  status_->setFont(font_of(ui::Font{}));
  bar->addWidget(status_, 1);
  layout->addWidget(bar);
  if (!window_.resizable) layout->setSizeConstraint(QLayout::SetFixedSize);

  for (const auto& owned : window_.controls()) {
    ui::Control& c = *owned;
    QWidget* w = make_widget(c, canvas_);
    widgets_.emplace_back(&c, w);
    controls_[w] = &c;
    w->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      controls_[area->viewport()] = &c;
      area->viewport()->installEventFilter(this);
    }
    refresh_widget(c, w);
    connect_actions(c, w);
  }
  stack_controls();
  installEventFilter(this);
  canvas_->installEventFilter(this);
  refresh(nullptr);
}

// Controls created earlier lie above those created later, as in the original
// runtime: frames and background pictures come last in every window and so
// stay behind the fields they frame. Controls kept on top go above all.
void WindowView::stack_controls() {
  for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) it->second->raise();
  for (auto& [control, widget] : widgets_)
    if (control->style.on_top) widget->raise();
}

void WindowView::connect_actions(ui::Control& c, QWidget* w) {
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    connect(button, &QAbstractButton::clicked, this, [this, &c] { act([&c] { c.user_click(); }); });
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    connect(combo, &QComboBox::activated, this, [this, &c](int i) { act([&c, i] { c.user_select(i + 1); }); });
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    connect(list, &QListWidget::currentRowChanged, this, [this, &c](int row) {
      if (row >= 0) act([&c, row] { c.user_select(row + 1); });
    });
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // Every key goes through the model first; this only catches an edit
    // that reached the widget some other way.
    connect(line, &QLineEdit::textEdited, this,
            [this, &c](const QString& text) { act([&c, text] { c.user_set_text(utf8_of(text)); }); });
  }
}

QWidget* WindowView::widget_of(const ui::Control& control) const {
  for (const auto& [c, w] : widgets_)
    if (c == &control) return w;
  return nullptr;
}

ui::Control* WindowView::control_of(const QObject* object) const {
  auto it = controls_.find(object);
  return it == controls_.end() ? nullptr : it->second;
}

void WindowView::act(const std::function<void()>& work) {
  if (detached_) return;
  front_end_.run([&] { ui::dispatch(work); });
}

void WindowView::refresh(ui::Control* control) {
  if (detached_) return;
  if (control) {
    if (QWidget* w = widget_of(*control)) refresh_widget(*control, w);
    return;
  }
  QString title = text_of(window_.title());
  if (windowTitle() != title) setWindowTitle(title);
  QString status = text_of(window_.status_text());
  if (status_->text() != status) status_->setText(status);
  // Only a move of the model's own moves the window: the user may have dragged it.
  const ui::Rect& r = window_.style.rect;
  if (!placed_ || placed_->x() != r.x || placed_->y() != r.y) {
    placed_ = QPoint(r.x, r.y);
    move(pixels_across(r.x), pixels_down(r.y));
  }
}

void WindowView::show_focus(ui::Control*) {
  if (!detached_) show_model_focus();
}

void WindowView::show_model_focus() {
  ui::Control* focused = window_.focused();
  QWidget* w = focused ? widget_of(*focused) : nullptr;
  if (w && w->isEnabled() && w->isVisibleTo(this) && w->focusPolicy() != Qt::NoFocus) {
    if (focusWidget() != w || !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* f = focusWidget()) {
    f->clearFocus();
  }
}

void WindowView::detach() {
  detached_ = true;
  hide();
}

void WindowView::closeEvent(QCloseEvent* event) {
  // The model decides; a handler that is still running keeps the window.
  event->ignore();
  if (!detached_ && !front_end_.busy()) act([this] { window_.close(); });
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  if (detached_) return is_input(event->type());
  ui::Control* control = control_of(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
      return key_pressed(control, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      if (control && watched == widget_of(*control)) focus_in(*control, static_cast<QFocusEvent*>(event));
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Middle-button paste of the X11 selection would bypass the model.
      if (control && is_edit(control->kind()) && mouse->button() == Qt::MiddleButton) return true;
      // Texts and pictures take no focus but have click handlers.
      if (control && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
          !takes_focus(control->kind()) && static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
        act([control] { control->user_click(); });
      return false;
    }
    default:
      return false;
  }
}

bool WindowView::key_pressed(ui::Control* control, QKeyEvent* key) {
  if (window_key(control, key)) return true;
  if (!control || is_modifier_only(*key)) return false;
  if (is_edit(control->kind())) return edit_key(*control, key);
  // Lists, boxes and buttons: the key-down event, then the key's own effect.
  key_down(*control, key);
  return detached_;
}

ui::Control* WindowView::previous_tab_stop() const {
  std::vector<ui::Control*> stops;
  ui::Control* first = window_.next_tab_stop(nullptr);
  for (ui::Control* c = first; c && stops.size() < window_.controls().size(); c = window_.next_tab_stop(c)) {
    stops.push_back(c);
    if (window_.next_tab_stop(c) == first) break;
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), window_.focused());
  return it == stops.end() || it == stops.begin() ? stops.back() : *(it - 1);
}

// Keys of the window rather than of the field: Tab, Enter, Esc, F1, Alt+letter.
bool WindowView::window_key(ui::Control* control, QKeyEvent* key) {
  Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
  if (char letter = access_key(*key)) {
    act([this, letter] { window_.user_accelerator(letter); });
    return true;
  }
  bool plain = !(m & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!plain) return false;
      if (control) key_down(*control, key);
      if (key->key() == Qt::Key_Backtab || (m & Qt::ShiftModifier))
        act([this] { window_.set_focus(previous_tab_stop()); });
      else
        act([this] { window_.user_tab(); });
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain) return false;
      // Enter types a line break in a multi-line edit that can change.
      if (control && control->kind() == ControlKind::MultiLineEdit && !control->style.display_only) return false;
      if (control) key_down(*control, key);
      // As in a Windows dialog, Enter on a focused button presses that button.
      if (control && control->kind() == ControlKind::CommandButton && window_.focused() == control)
        act([control] { control->user_click(); });
      else
        act([this] { window_.user_enter(); });
      return true;
    case Qt::Key_F1:
      if (control) key_down(*control, key);
      act([this] { window_.user_function_key(os::Key::F1); });
      return true;
    case Qt::Key_Escape:
      // As in a Windows dialog, Esc presses the window's Cancel, Exit or Close button.
      if (!plain) return false;
      if (control) key_down(*control, key);
      act([this] { window_.user_escape(); });
      return true;
    default:
      return false;
  }
}

void WindowView::key_down(ui::Control& control, QKeyEvent* key) {
  os::Key k = model_key(*key);
  act([&control, k] { control.user_key("", k); });
}

// Whether the key is used up; false lets the widget move its caret.
bool WindowView::edit_key(ui::Control& c, QKeyEvent* key) {
  QWidget* w = widget_of(c);
  const bool multi_line = c.kind() == ControlKind::MultiLineEdit;
  EditState state = edit_state(w);
  EditAction a =
      edit_action(state, *key, {multi_line, c.style.password, c.style.limit}, QGuiApplication::clipboard()->text());
  const os::Key k = model_key(*key);
  switch (a.kind) {
    case EditAction::Kind::PassToQt:
      key_down(c, key);
      return detached_;
    case EditAction::Kind::Swallow:
      key_down(c, key);
      return true;
    case EditAction::Kind::Append:
      for (char32_t ch : a.characters.toStdU32String()) {
        std::string typed = model_text(QString::fromUcs4(&ch, 1), multi_line);
        act([&c, typed, k] { c.user_key(typed, k); });
        if (detached_) break;
      }
      return true;
    case EditAction::Kind::Backspace:
      act([&c] { c.user_backspace(); });
      return true;
    case EditAction::Kind::Replace: {
      if (!a.copied.isEmpty()) QGuiApplication::clipboard()->setText(a.copied);
      std::string text = model_text(a.text, multi_line);
      act([&c, text, k] {
        c.user_key("", k);
        c.user_set_text(text);
      });
      if (!detached_ && edit_state(w).text == a.text) place_caret(w, a.caret);
      return true;
    }
  }
  return true;
}

void WindowView::focus_in(ui::Control& control, QFocusEvent* event) {
  // A click moves the model's focus; every other focus change of Qt's
  // (a widget disabled, the window activated) follows the model instead.
  if (event->reason() == Qt::MouseFocusReason && window_.focused() != &control)
    act([this, &control] { window_.user_focus(control); });
  if (detached_) return;  // a losefocus handler closed the window: it may be gone
  if (window_.focused() != &control)
    QTimer::singleShot(0, this, [this] {
      if (!detached_) show_model_focus();
    });
}

}  // namespace kova::qt
