// Controls of the window model: their kinds, parent, place and size, texts and list items.
#include <algorithm>
#include <cctype>

#include "runtime/data/characters.h"
#include "runtime/data/text_case.h"
#include "runtime/ui/ui.h"

namespace kova::ui {

namespace {

bool is_list(ControlKind k) { return k == ControlKind::DropDownList || k == ControlKind::ListBox; }
bool is_edit(ControlKind k) { return k == ControlKind::SingleLineEdit || k == ControlKind::MultiLineEdit; }

}  // namespace

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// kind is added; the last return serves values outside the enumeration.
const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
      return "statictext";
    case ControlKind::SingleLineEdit:
      return "singlelineedit";
    case ControlKind::MultiLineEdit:
      return "multilineedit";
    case ControlKind::DropDownList:
      return "dropdownlistbox";
    case ControlKind::ListBox:
      return "listbox";
    case ControlKind::CheckBox:
      return "checkbox";
    case ControlKind::CommandButton:
      return "commandbutton";
    case ControlKind::GroupBox:
      return "groupbox";
    case ControlKind::Picture:
      return "picture";
    case ControlKind::DataWindow:
      return "datawindow";
  }
  return "control";
}

Control::Control(Window& parent, std::string name, ControlKind kind)
    : parent_(parent), name_(std::move(name)), kind_(kind) {}

// Throws once the window is closed. The check reads the window itself, so the Window object must
// still exist then.
Window& Control::parent() {
  if (parent_.is_closed()) throw RuntimeError(543, "the window of " + name_ + " is gone");
  return parent_;
}

// This and the chained setters below are for building a control: they return it and do not notify
// the window, unlike the set_ methods. with_items is the exception, as it goes through add_item.
Control& Control::at(int x, int y, int width, int height) {
  style.rect = {x, y, width, height};
  return *this;
}
Control& Control::with_text(std::string text) {
  text_ = std::move(text);
  return *this;
}
Control& Control::with_font(std::string face, int points, int weight, bool italic) {
  style.font = {std::move(face), points, weight, italic};
  return *this;
}
Control& Control::with_colors(long text_color, long back_color) {
  style.text_color = text_color;
  style.back_color = back_color;
  return *this;
}
Control& Control::with_alignment(Alignment a) {
  style.alignment = a;
  return *this;
}
Control& Control::with_tab_order(int order) {
  style.tab_order = order;
  return *this;
}
// Sets the limit as well, so it replaces one given earlier by with_limit; 0 means no limit.
Control& Control::as_password(int limit) {
  style.password = true;
  style.limit = limit;
  return *this;
}
Control& Control::with_limit(int limit) {
  style.limit = limit;
  return *this;
}
Control& Control::as_display_only() {
  style.display_only = true;
  return *this;
}
// Sets only the flag and does not sort items already there. add_item's binary search needs a
// sorted list, so call this before with_items.
Control& Control::as_sorted(bool sorted) {
  style.sorted = sorted;
  return *this;
}
Control& Control::as_default_button() {
  style.default_button = true;
  return *this;
}
Control& Control::kept_on_top() {
  style.on_top = true;
  return *this;
}
Control& Control::with_picture(std::string windows_path) {
  style.picture_file = std::move(windows_path);
  return *this;
}
Control& Control::labels(std::string target_control) {
  style.accelerator_target = std::move(target_control);
  return *this;
}
Control& Control::disabled() {
  enabled_ = false;
  return *this;
}
Control& Control::hidden() {
  visible_ = false;
  return *this;
}
Control& Control::ticked(bool checked) {
  checked_ = checked;
  return *this;
}
Control& Control::with_items(const std::vector<std::string>& items) {
  for (const auto& i : items) add_item(i);
  return *this;
}

// Uses parent_ directly and not parent(), so a change after the window has closed does not raise
// error 543 here.
void Control::changed() { parent_.notify(this); }

const std::string& Control::text() const {
  if (is_list(kind_)) {
    // The selected item is returned through one buffer per thread, which the next text() call on a
    // list overwrites. Copy the result before asking another list.
    static thread_local std::string selected;
    selected = selected_ > 0 ? items_[selected_ - 1] : std::string();
    return kind_ == ControlKind::DropDownList && selected_ == 0 ? text_ : selected;
  }
  return text_;
}

void Control::set_text(const std::string& text) {
  // Code may set a text longer than the limit, as the runtime allows; only typing is limited.
  text_ = text;
  if (is_list(kind_)) {
    int i = find_item(text);
    if (i > 0 && items_[i - 1].size() == text.size()) set_selection(i);
  }
  changed();
}

void Control::set_enabled(bool enabled) {
  // Setting the value it already has does not notify the window.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  changed();
}

void Control::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  changed();
}

void Control::set_checked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  changed();
}

void Control::set_text_color(long color) {
  style.text_color = color;
  changed();
}

int Control::add_item(const std::string& item) {
  int index;
  if (style.sorted) {
    // upper_bound puts an equal item after those already there. The comparison is by bytes, so
    // capitals come before small letters.
    auto pos = std::upper_bound(items_.begin(), items_.end(), item);
    index = static_cast<int>(pos - items_.begin()) + 1;
    items_.insert(pos, item);
    // Keeps the same item selected when one is inserted at or before it. With B and D and D
    // selected (2), adding C gives index 2, so the selection moves to 3.
    if (selected_ >= index) ++selected_;
  } else {
    items_.push_back(item);
    index = static_cast<int>(items_.size());
  }
  changed();
  return index;
}

void Control::reset() {
  items_.clear();
  selected_ = 0;
  if (kind_ == ControlKind::DropDownList) text_.clear();
  changed();
}

// Items count from 1. Any other index gives an empty text, which set_selection relies on when
// index 0 clears a drop-down list's text.
std::string Control::item(int index) const {
  return index >= 1 && index <= total_items() ? items_[index - 1] : std::string();
}

// Finds the first item that begins with the text, ignoring case. start is the number of the item
// before the search: 0 begins at item 1, and 2 begins at item 3. It does not wrap round, and gives
// -1 for none.
int Control::find_item(const std::string& text, int start) const {
  for (int i = std::max(start, 0); i < total_items(); ++i)
    if (starts_with_ignoring_case(items_[i], text)) return i + 1;
  return -1;
}

// A text that is not found gives 0 and keeps the selection, whereas the overload by index gives -1
// for a bad index and takes 0 as "select nothing".
int Control::select_item(const std::string& text, int start) {
  int i = find_item(text, start);
  if (i < 1) return 0;
  set_selection(i);
  return i;
}

int Control::select_item(int index) {
  if (index < 0 || index > total_items()) return -1;
  set_selection(index);
  return index;
}

// The path for code and user alike. It triggers no event; only user_select adds selectionchanged.
void Control::set_selection(int index) {
  selected_ = index;
  if (kind_ == ControlKind::DropDownList) text_ = item(index);
  changed();
}

void Control::set_focus() { parent().set_focus(this); }

void Control::user_key(const std::string& character, os::Key key) {
  if (!enabled_ || !visible_) return;
  Event e{"ue_keydown", this};
  e.key = key;
  e.character = character;
  // The handler runs before the text changes, and also for controls that take no typing. The limit
  // is tested afterwards, against the text as the handler left it.
  trigger_event(e);
  if (!is_edit(kind_) || style.display_only || character.empty()) return;
  // Characters, not bytes: an edit's limit counts what the user sees.
  if (style.limit > 0 && character_count(text_) + character_count(character) > static_cast<std::size_t>(style.limit))
    return;
  text_ += character;
  dirty_ = true;
  changed();
}

void Control::user_backspace() {
  if (!enabled_ || !is_edit(kind_) || style.display_only || text_.empty()) return;
  trigger_event(Event{"ue_keydown", this});
  text_.erase(character_offset(text_, character_count(text_) - 1));
  dirty_ = true;
  changed();
}

void Control::user_set_text(const std::string& text) {
  if (!enabled_ || !is_edit(kind_) || style.display_only) return;
  std::string t = style.limit > 0 ? std::string(first_characters(text, static_cast<std::size_t>(style.limit))) : text;
  // Compared after the cut: with limit 3 and text "abc", entering "abcd" changes nothing and does
  // not mark the control as modified.
  if (t == text_) return;
  text_ = t;
  dirty_ = true;
  changed();
}

void Control::user_click() {
  if (!enabled_ || !visible_) return;
  // The box is switched before the event, so a clicked handler sees the new state.
  if (kind_ == ControlKind::CheckBox) {
    checked_ = !checked_;
    changed();
  }
  trigger_event("clicked");
}

void Control::user_select(int index) {
  if (!enabled_ || !visible_ || index < 1 || index > total_items()) return;
  set_selection(index);
  Event e{"selectionchanged", this};
  e.index = index;
  trigger_event(e);
}

void Control::commit_modified() {
  if (!dirty_) return;
  // Cleared before the event, so a handler that leads back here does not trigger modified twice.
  // Only the user's edits set the flag; set_text does not.
  dirty_ = false;
  trigger_event("modified");
}

}  // namespace kova::ui
