// Windows of the model: their controls in creation order, title and status text.
#include <algorithm>
#include <cctype>

#include "runtime/data/text_case.h"
#include "runtime/ui/ui.h"

namespace kova::ui {

// Runs a window's life: it owns the controls in creation order, moves the focus between them and
// turns user actions into handler runs. The user_* calls and open do their work inside dispatch,
// which catches a runtime error and then runs the posted events. Changes of title, status text and
// controls reach the front end through notify, if one is set. Once close has set closed_, focus
// moves and the presses of Enter and Esc are dropped, while the controls live on until the window
// is destroyed.
void forget_posts_of(Window* window);

Window::Window(std::string name) : name_(std::move(name)) {}

Window::~Window() { forget_posts_of(this); }

void Window::set_title(const std::string& title) {
  title_ = title;
  notify(nullptr);
}

void Window::set_micro_help(const std::string& text) {
  status_ = text;
  notify(nullptr);
}

Control& Window::add(std::string name, ControlKind kind) {
  controls_.push_back(std::make_unique<Control>(*this, std::move(name), kind));
  return *controls_.back();
}

// The first match in creation order, or null. Letter case is ignored here, whereas bind wants the
// exact name.
Control* Window::find(const std::string& name) {
  auto same = [&](const std::unique_ptr<Control>& c) { return same_ignoring_case(c->name(), name); };
  auto it = std::find_if(controls_.begin(), controls_.end(), same);
  return it == controls_.end() ? nullptr : it->get();
}

Control& Window::control(const std::string& name) {
  if (Control* c = find(name)) return *c;
  throw RuntimeError(502, "null object reference: " + name_ + "." + name);
}

void Window::set_focus(Control* control) {
  if (closed_ || control == focused_) return;
  if (control && (!control->enabled() || !control->visible())) return;
  Control* old = focused_;
  // Switched before the handlers run, so that a handler calling set_focus works from the new
  // state; the test after losefocus then shows whether it moved the focus again.
  focused_ = control;
  if (old) {
    old->commit_modified();
    old->trigger_event("losefocus");
  }
  // A losefocus handler may have moved the focus elsewhere already.
  if (focused_ == control && control && !closed_) control->trigger_event("getfocus");
  if (FrontEnd* fe = front_end(); fe && !closed_) fe->focus_changed(*this, focused_);
}

Control* Window::next_tab_stop(Control* from) const {
  std::vector<Control*> stops;
  for (const auto& c : controls_)
    if (c->style.tab_order > 0 && c->enabled() && c->visible()) stops.push_back(c.get());
  // The stable sort keeps creation order among equal numbers: A, B, C with orders 20, 10, 10 are
  // visited as B, C, A.
  std::stable_sort(stops.begin(), stops.end(),
                   [](Control* a, Control* b) { return a->style.tab_order < b->style.tab_order; });
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), from);
  // A control that is no stop (null, disabled, order 0) leads to the first stop, and the last stop
  // wraps round to it. The first test also keeps the end iterator from being advanced.
  if (it == stops.end() || ++it == stops.end()) return stops.front();
  return *it;
}

Control* Window::default_button() const {
  for (const auto& c : controls_)
    if (c->style.default_button) return c.get();
  return nullptr;
}

Control* Window::cancel_button() const {
  for (const auto& c : controls_) {
    if (c->kind() != ControlKind::CommandButton) continue;
    std::string plain;
    for (char ch : c->text())
      if (ch != '&') plain += ch;
    const std::string name = lower_case(plain);
    if (name == "cancel" || name == "exit" || name == "close") return c.get();
  }
  return nullptr;
}

void Window::open() {
  open_ = true;
  if (FrontEnd* fe = front_end()) fe->window_opened(*this);
  dispatch([&] {
    for (const auto& c : controls_) c->trigger_event("constructor");
    trigger_event("open");
    // The focus starts on the first tab stop unless open placed it.
    if (!focused_ && !closed_) set_focus(next_tab_stop(nullptr));
  });
}

// Closing twice does nothing. closed_ is set before the front end is told, so a callback already
// finds the window closed.
void Window::close() {
  if (closed_) return;
  closed_ = true;
  forget_posts_of(this);
  if (FrontEnd* fe = front_end()) fe->window_closed(*this);
}

void Window::notify(Control* control) {
  if (FrontEnd* fe = front_end()) fe->changed(*this, control);
}

void Window::user_focus(Control& control) {
  dispatch([&] { set_focus(&control); });
}

void Window::user_tab() {
  dispatch([&] { set_focus(next_tab_stop(focused_)); });
}

void Window::user_enter() {
  dispatch([&] {
    // Committed first, so the button's handler sees what modified did. That handler may also
    // disable the button or close the window, hence the tests afterwards.
    if (focused_) focused_->commit_modified();
    Control* b = default_button();
    if (b && b->enabled() && b->visible() && !closed_) b->user_click();
  });
}

void Window::user_escape() {
  dispatch([&] {
    Control* b = cancel_button();
    if (b && b->enabled() && b->visible() && !closed_) b->user_click();
  });
}

void Window::user_function_key(os::Key key) {
  // The key travels with the event, so the handler needs no global key state.
  dispatch([&] { trigger_event(Event{"other", nullptr, 0, key}); });
}

bool Window::user_accelerator(char letter) {
  auto has_key = [&](const Control& c) {
    const auto& t = c.text();
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i] == '&' && t[i + 1] != '&' &&
          std::tolower(static_cast<unsigned char>(t[i + 1])) == std::tolower(static_cast<unsigned char>(letter)))
        return true;
      // Steps over the character after an ampersand, so a doubled one is no access key: in "R&&D
      // &Save" the D does not count, the S does.
      if (t[i] == '&') ++i;
    }
    return false;
  };
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    Control& c = *controls_[i];
    if (!has_key(c) || !c.visible()) continue;
    Control* target = &c;
    if (c.kind() == ControlKind::StaticText || c.kind() == ControlKind::GroupBox) {
      target = c.style.accelerator_target.empty() ? nullptr : find(c.style.accelerator_target);
      // As Windows does: a label's access key goes to the next tab stop after it.
      for (std::size_t j = i + 1; !target && j < controls_.size(); ++j)
        if (controls_[j]->style.tab_order > 0) target = controls_[j].get();
    }
    if (!target || !target->enabled()) continue;
    dispatch([&] {
      // The focus moves before the click, so the old control's modified and losefocus run ahead of
      // the clicked handler.
      set_focus(target);
      if (target->kind() == ControlKind::CommandButton || target->kind() == ControlKind::CheckBox) target->user_click();
    });
    return true;
  }
  return false;
}

}  // namespace kova::ui
