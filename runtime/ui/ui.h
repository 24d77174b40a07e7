#pragma once
// The window and control model of the forms runtime. No toolkit inside: a
// front end (headless script runner or Qt) observes windows and feeds user
// actions in through the user_* calls.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/os/os.h"

namespace kova::ui {

class Window;
class Control;
struct ControlDesign;  // layout.h

enum class ControlKind {
  StaticText,
  SingleLineEdit,
  MultiLineEdit,
  DropDownList,
  ListBox,
  CheckBox,
  CommandButton,
  GroupBox,
  Picture,
  DataWindow,
};
const char* kind_name(ControlKind kind);

enum class Alignment { Left, Center, Right };
enum class Pointer { Arrow, HourGlass };

// Colours are Windows RGB numbers: red + 256 * green + 65536 * blue.
constexpr long kBlack = 0, kWhite = 16777215, kLightGrey = 12632256, kRed = 255, kYellow = 65535, kMaroon = 128;

struct Font {
  std::string face = "MS Sans Serif";
  int points = 8;
  int weight = 400;
  bool italic = false;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Presentation fixed at design time; the front end reads it when it builds
// the widget.
struct Style {
  Rect rect;
  Font font;
  long text_color = kBlack;
  long back_color = kWhite;
  bool transparent = false;  // no background of its own
  Alignment alignment = Alignment::Left;
  int tab_order = 0;  // 0: no tab stop
  bool password = false;
  int limit = 0;  // maximum characters of an edit, 0 = none
  bool display_only = false;
  bool sorted = false;
  bool vscroll = false;
  bool default_button = false;
  bool on_top = false;             // kept above the other controls
  std::string picture_file;        // Windows path of a picture
  std::string accelerator_target;  // control that a label's access key focuses
};

// A runtime error ends the running handler at once (502 null reference,
// 543 control of a window that is gone, others for failed calls).
struct RuntimeError : std::runtime_error {
  int number;
  RuntimeError(int n, const std::string& what) : std::runtime_error(what), number(n) {}
};

// A window whose code and layout disagree (a control named twice, a member
// bound to a name the layout lacks): a fault of the window's code, raised
// while it is being made, never at the first click.
struct LayoutError : std::logic_error {
  using std::logic_error::logic_error;
};

struct Event {
  std::string name;            // as raised
  Control* control = nullptr;  // null for window events
  int index = 0;               // selectionchanged: the item index (from 1)
  os::Key key = os::Key::Other;
  std::string character = {};  // ue_keydown: the key's character, if any
};
using Handler = std::function<void(const Event&)>;

// Something that has handlers by event name (case ignored).
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  void on(const std::string& event, Handler handler);
  bool has_handler(const std::string& event) const;
  // Runs the handler now, inside the caller; 1 if there was one, -1 if not.
  int trigger_event(const std::string& event);
  int trigger_event(Event event);
  // Queues the handler to run after the current handler has returned.
  int post_event(const std::string& event);

 protected:
  virtual Window& owning_window() = 0;

 private:
  std::map<std::string, Handler> handlers_;
};

class Control : public EventTarget {
 public:
  Control(Window& parent, std::string name, ControlKind kind);

  const std::string& name() const { return name_; }
  ControlKind kind() const { return kind_; }
  // The parent window; raises 543 when it has been closed.
  Window& parent();
  const Window& parent() const { return parent_; }

  Style style;
  // Chained set-up, in the order the design tables give the properties.
  Control& at(int x, int y, int width, int height);
  Control& with_text(std::string text);
  Control& with_font(std::string face, int points, int weight = 400, bool italic = false);
  Control& with_colors(long text_color, long back_color);
  Control& with_alignment(Alignment a);
  Control& with_tab_order(int order);
  Control& as_password(int limit = 0);
  Control& with_limit(int limit);
  Control& as_display_only();
  Control& as_sorted(bool sorted = true);
  Control& with_vscroll();
  Control& as_default_button();
  Control& kept_on_top();
  Control& with_picture(std::string windows_path);
  Control& labels(std::string target_control);
  Control& disabled();
  Control& hidden();
  Control& ticked(bool checked = true);
  Control& with_items(const std::vector<std::string>& items);

  // ---- runtime properties (every change repaints) ----
  const std::string& text() const;
  void set_text(const std::string& text);
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool visible() const { return visible_; }
  void set_visible(bool visible);
  bool checked() const { return checked_; }
  // Setting a check box from code runs no handler.
  void set_checked(bool checked);
  void set_text_color(long color);

  // ---- lists (indexes from 1; 0 means none) ----
  int add_item(const std::string& item);
  int delete_item(int index);
  void reset();
  int total_items() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& items() const { return items_; }
  std::string item(int index) const;
  // First item from start whose text begins with text, letter case ignored; -1 if none.
  int find_item(const std::string& text, int start = 0) const;
  // Selects the first matching item as find_item does; returns its index or 0.
  int select_item(const std::string& text, int start = 0);
  // Selects by index (0 clears the selection); returns the index or -1.
  int select_item(int index);
  int selected_index() const { return selected_; }

  // Moves the focus here: the old control's modified and losefocus run first.
  void set_focus();
  // Harmless in this runtime: every change repaints at once.
  void set_redraw(bool) {}

  // ---- user actions (front ends call these) ----
  // A key going down in an edit: ue_keydown runs before the key takes effect;
  // a character is then inserted (within the limit) and the text marked modified.
  void user_key(const std::string& character, os::Key key = os::Key::Other);
  void user_backspace();
  void user_set_text(const std::string& text);  // paste or clear: marks modified
  // A click: a check box toggles first; disabled controls ignore it.
  void user_click();
  // Picks the list item with that index and runs selectionchanged.
  void user_select(int index);
  // Runs modified if the text changed since it was last committed.
  void commit_modified();
  bool modified_pending() const { return dirty_; }

 protected:
  Window& owning_window() override { return parent(); }

 private:
  void changed();
  void set_selection(int index);

  Window& parent_;
  std::string name_;
  ControlKind kind_;
  std::string text_;
  bool enabled_ = true, visible_ = true, checked_ = false, dirty_ = false;
  std::vector<std::string> items_;
  int selected_ = 0;
};

// What a front end must do for the windows.
struct MessageBoxRequest {
  std::string title;
  std::string text;
  enum class Kind { Information, Question } kind = Kind::Information;
  int default_button = 1;  // question: 1 Yes, 2 No
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the box and waits; returns the button chosen (1 OK or Yes, 2 No).
  virtual int message_box(const MessageBoxRequest& request) = 0;
  virtual void window_opened(Window&) {}
  virtual void window_closed(Window&) {}
  // A property of the window or of one of its controls changed (control null
  // for the window itself): repaint it now, so long handlers show progress.
  virtual void changed(Window&, Control*) {}
  // A handler waits for something outside the windows (a program it
  // started): repaint now and then meanwhile, taking no input.
  virtual void keep_painting() {}
  virtual void focus_changed(Window&, Control*) {}
  virtual void pointer_changed(Pointer) {}
  // A runtime error ended a handler.
  virtual void runtime_error(const RuntimeError&) {}
};

void set_front_end(FrontEnd* front_end);
FrontEnd* front_end();

// Information box (title, text, OK); returns 1.
int message_box(const std::string& title, const std::string& text);
// Question box with Yes and No; returns 1 for Yes, 2 for No.
int question_box(const std::string& title, const std::string& text, int default_button = 1);

// For a handler that waits for something outside the windows: call it
// often while waiting, so that the front end keeps the windows painted.
void keep_painting();

// The mouse pointer. The dispatcher shows the arrow again when the outermost
// handler ends, however it ends.
void set_pointer(Pointer pointer);
Pointer pointer();

// The hourglass from the guard's making until its end() or its destruction,
// when the arrow comes back even if a runtime error ends the handler. As
// the original's SetPointer, it keeps no stack: ending an inner guard shows
// the arrow.
class BusyPointer {
 public:
  BusyPointer();
  ~BusyPointer();
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
  // The arrow now, before the handler's closing texts and messages.
  void end();

 private:
  bool ended_ = false;
};

class Window : public EventTarget {
 public:
  explicit Window(std::string name);
  // Creates the layout's controls in the rows' order; raises LayoutError for
  // a row without a name, a name used twice or a label of no control.
  Window(std::string name, std::span<const ControlDesign> layout);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& name() const { return name_; }
  Style style;  // rect, back colour, font of the window
  bool resizable = false;
  bool title_bar = true;

  const std::string& title() const { return title_; }
  void set_title(const std::string& title);
  const std::string& status_text() const { return status_; }
  void set_micro_help(const std::string& text);

  // Controls in creation order.
  Control& add(std::string name, ControlKind kind);
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  Control* find(const std::string& name);
  // The named control; raises 502 when there is none.
  Control& control(const std::string& name);
  // The control of exactly that name, for a member of the window to hold for
  // its life; raises LayoutError when there is none or a member holds it already.
  Control& bind(const std::string& name);

  Control* focused() const { return focused_; }
  void set_focus(Control* control);
  // The next tab stop after from (or the first), enabled and visible.
  Control* next_tab_stop(Control* from) const;
  Control* default_button() const;
  // The button Esc presses: the first command button reading Cancel, Exit or
  // Close (access key and letter case aside); null when there is none.
  Control* cancel_button() const;

  // The host opens the window: open runs, then the posted events.
  void open();
  void close();
  bool is_open() const { return open_ && !closed_; }
  bool is_closed() const { return closed_; }

  // ---- user actions ----
  void user_focus(Control& control);
  void user_tab();
  // Enter: commits the focused edit, then presses the default button.
  void user_enter();
  // Esc: presses the cancel button when it is enabled and visible.
  void user_escape();
  // A function key: the key is down while the window's other handler runs.
  void user_function_key(os::Key key);
  // Alt+letter: the focus goes to the control the access key labels.
  bool user_accelerator(char letter);

  void notify(Control* control);

 protected:
  Window& owning_window() override { return *this; }

 private:
  std::string name_;
  std::string title_;
  std::string status_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<const Control*> bound_;
  Control* focused_ = nullptr;
  bool open_ = false, closed_ = false;
};

// ---- dispatch ---------------------------------------------------------
// Runs one top-level piece of work (a user action, an open), catching a
// runtime error that ends the handler, then every posted event in order.
// Each outermost handler ends with the arrow pointer.
void dispatch(const std::function<void()>& work);
// Posted events waiting to run.
std::size_t pending_posts();

}  // namespace kova::ui
