// The headless front end's script runner: opens windows, acts as the user and shows what they show.
#include "host/script/runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

#include "frame/frame.h"
#include "runtime/data/characters.h"
#include "runtime/data/text_case.h"
#include "runtime/data/value.h"

namespace kova::script {

namespace {

const char* yes_no(bool b) { return b ? "yes" : "no"; }

// One star per character, not per byte, so a letter stored in several bytes still gives a single
// star.
std::string masked(const std::string& text) { return std::string(character_count(text), '*'); }

// The files of a folder named in Windows form, by name, with their sizes.
std::string folder_listing(const std::string& windows_folder) {
  namespace fs = std::filesystem;
  // With an error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception, and its message becomes the printed line.
  std::error_code ec;
  std::vector<std::pair<std::string, std::uintmax_t>> files;
  for (const auto& e : fs::directory_iterator(os::map_path(windows_folder), ec))
    if (e.is_regular_file(ec)) files.emplace_back(e.path().filename().string(), e.file_size(ec));
  if (ec) return "files " + quote(windows_folder) + ": " + ec.message() + "\n";
  // A directory is read in no particular order; sorting by name makes the same folder print the
  // same way on each run.
  std::sort(files.begin(), files.end());
  std::string out = "files " + quote(windows_folder) + ": " + std::to_string(files.size()) + "\n";
  for (const auto& [name, size] : files) out += "  " + quote(name) + " " + std::to_string(size) + "\n";
  return out;
}

// What each command takes after its word, as the script writes it; a word
// after those is refused, unless it starts a comment ("#").
struct CommandWords {
  // In lower case, since it is compared with the script's word after lower_case.
  const char* command;
  const char* grammar;
  // The number of words after the command itself; the optional pair of open is added by the
  // function below.
  std::size_t arguments;
  // What is wrong when a word follows, where more can be said than that.
  const char* extra = nullptr;
};
// A command missing here gets no check for extra words. Too few words are not noticed here either;
// run_line finds those when it asks for the argument.
const CommandWords kCommandWords[] = {
    {"open", "open WINDOW [number N | text T]", 1},
    {"answer", "answer yes|no|ok", 1},
    {"file", "file PATH|cancel", 1},
    {"today", "today YYYY-MM-DD", 1},
    {"files", "files FOLDER", 1},
    {"sql", "sql STATEMENT", 1},
    // A text with a blank, unquoted, would be typed cut at the blank.
    {"type", "type CONTROL TEXT", 2, "the text holds a blank; put it in double quotes"},
    {"clear", "clear CONTROL", 1},
    {"focus", "focus CONTROL", 1},
    {"leave", "leave CONTROL", 1},
    {"tab", "tab", 0},
    {"select", "select CONTROL ITEM", 2},
    {"click", "click CONTROL", 1},
    {"enter", "enter", 0},
    {"alt", "alt LETTER", 1},
    {"key", "key F1|Esc", 1},
    {"show", "show CONTROL|window", 1},
    {"close", "close", 0},
};

// The words of a line without its trailing comment; a word the command does
// not take is an error that names the command and the words.
void drop_comment_refusing_extra_words(const std::string& cmd, std::vector<std::string>& words) {
  const auto known = std::find_if(std::begin(kCommandWords), std::end(kCommandWords),
                                  [&](const CommandWords& c) { return cmd == c.command; });
  // An unknown word is left for run_line to report.
  if (known == std::end(kCommandWords)) return;
  // Counts the command word too, so it is also the index of the first word too many: click takes 1
  // argument, taken is 2, and in "click cb_ok # go" words[2] is the "#" that starts the comment.
  std::size_t taken = 1 + known->arguments;
  // open WINDOW number N, open WINDOW text T
  if (cmd == "open" && words.size() > 2 && (lower_case(words[2]) == "number" || lower_case(words[2]) == "text"))
    taken += 2;
  if (words.size() <= taken) return;
  if (!words[taken].empty() && words[taken][0] == '#') {
    // The comment must be gone before open() runs, because open() tells its forms apart by the
    // number of words.
    words.resize(taken);
    return;
  }
  // A command with its own message gives that one and does not list the words.
  if (known->extra) throw ScriptError(cmd + ": " + known->extra);
  std::string extra;
  for (std::size_t i = taken; i < words.size(); ++i) extra += " " + quote(words[i]);
  throw ScriptError(cmd + ": words the command does not take:" + extra + " (" + known->grammar + ")");
}

}  // namespace

// The inverse of split_words: what this returns, read back as part of a script line, gives the
// same text. An empty text becomes "" so that it stays visible as a word.
std::string quote(const std::string& text) {
  // Taken as unsigned char so that bytes above 127 compare as greater than a blank, and a word
  // with accented letters stays bare.
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c > ' ' && c != '"' && c != '\\' && c != '\x7f';
  });
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Quotes only switch grouping on and off and may stand inside a word: ab"c d"e is the one word
// "abc de".
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  // in_word is kept apart from cur because a word can be empty: "" sets in_word and leaves cur
  // empty, and the empty word is still pushed.
  bool in_word = false, in_quotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Escapes work inside and outside quotes. A backslash that ends the line has nothing to escape
    // and is kept as it is.
    if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      // Since r, t and n have meanings of their own, a Windows path needs doubled backslashes:
      // C:\temp would be read as "C:", a tab and "emp".
      cur += n == 'r' ? '\r' : n == 't' ? '\t' : n == 'n' ? '\n' : n;
      in_word = true;
    } else if (c == '"') {
      in_quotes = !in_quotes;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !in_quotes) {
      // Pushed only when a word has begun, so a run of blanks makes no empty words.
      if (in_word) words.push_back(cur), cur.clear(), in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (in_quotes) throw ScriptError("unclosed double quote");
  if (in_word) words.push_back(cur);
  return words;
}

// installed_ is the last member built, so the callbacks it is given cannot reach a member that
// does not exist yet.
Runner::Runner(host::Modules& modules, std::ostream& out)
    : modules_(modules),
      out_(out),
      installed_({this, [this](os::FileOpenRequest& r) { return file_dialog(r); },
                  [this](const std::string& file, const std::string& keyword) {
                    out_ << "help " << quote(file) << " " << quote(keyword) << "\n";
                    return 1;
                  }}) {}

// The window is released here, while this front end is still installed. Left to the members' own
// destruction, installed_ would go first and the window after it.
Runner::~Runner() { open_.reset(); }

// Borrowed from open_: null when no window is open, and not to be kept once release_closed_window
// has run.
ui::Window* Runner::window() { return open_ ? &open_->window() : nullptr; }

// Any standard exception ends the script, not only a ScriptError. line_ is not reset, so a second
// run on the same Runner would go on counting.
int Runner::run(std::istream& script) {
  std::string line;
  try {
    while (std::getline(script, line)) {
      ++line_;
      // split_words takes only blanks and tabs as separators, so the carriage return of a Windows
      // line end would stick to the last word and "close" would not be recognised.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run_line(line);
    }
    // Inside the try, so that leftover answers fail the run like any other error, under the number
    // of the last line read.
    finish();
  } catch (const std::exception& e) {
    out_ << "error at line " << line_ << ": " << e.what() << "\n";
    return 2;
  }
  return 0;
}

// A queued answer nobody asked for means an expected box or dialog never came. Both queues are
// counted together: two answers and one file left give 3.
void Runner::finish() {
  if (!answers_.empty() || !files_.empty())
    throw ScriptError(std::to_string(answers_.size() + files_.size()) + " queued answer(s) were never asked for");
}

ui::Control& Runner::control(const std::string& name) {
  ui::Window* w = window();
  if (!w) throw ScriptError("no window is open");
  ui::Control* c = w->find(name);
  if (!c) throw ScriptError("the window has no control " + name);
  return *c;
}

// The line is echoed before it is checked, so a refused line stands in the output above its error.
// Commands up to sql need no window; the rest do.
void Runner::run_line(const std::string& line) {
  auto words = split_words(line);
  if (words.empty() || words[0][0] == '#') return;
  const std::string cmd = lower_case(words[0]);
  // Holds words by reference, so calls made after the comment is dropped see the shortened list.
  auto arg = [&](std::size_t i) -> const std::string& {
    if (i >= words.size()) throw ScriptError(cmd + ": missing argument");
    return words[i];
  };
  out_ << "> " << echoed(line, words) << "\n";
  drop_comment_refusing_extra_words(cmd, words);
  if (cmd == "open") {
    open(words);
  } else if (cmd == "answer") {
    std::string a = lower_case(arg(1));
    if (a != "yes" && a != "no" && a != "ok") throw ScriptError("answer must be yes, no or ok");
    // Only queued here: the answer must come before the line that raises the box, and several are
    // used in the order given.
    answers_.push_back(a);
  } else if (cmd == "file") {
    files_.push_back(arg(1));
  } else if (cmd == "today") {
    auto d = Date::parse(arg(1));
    if (!d) throw ScriptError("today needs a date YYYY-MM-DD");
    os::set_today(*d);
  } else if (cmd == "files") {
    out_ << folder_listing(arg(1));
  } else if (cmd == "sql") {
    auto& t = frame::tran_orcl();
    t.execute(arg(1));
    // A failed statement does not stop the script; its code and, for -1, its text are printed and
    // the next line runs.
    out_ << "result_code " << t.result_code << (t.result_code == -1 ? " " + quote(t.error_text) : "") << "\n";
  } else {
    ui::Window* w = window();
    if (!w) throw ScriptError(cmd + ": no window is open");
    if (cmd == "type") {
      ui::Control& c = control(arg(1));
      const std::string& text = arg(2);
      // Each character is a dispatch of its own, as a key press would be. next_character keeps a
      // character of several bytes whole: one of two bytes at i = 0 gives n = 2. An empty text
      // presses no key and leaves the focus alone.
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = next_character(text, i) - i;
        std::string ch = text.substr(i, n);
        // Tested again for each key, since a handler of the key before may have moved the focus.
        if (w->focused() != &c) w->user_focus(c);
        ui::dispatch([&] { c.user_key(ch); });
        i += n;
        // A handler may have closed the window. The object lives until release_closed_window
        // below, so asking it is valid, but no further key is sent.
        if (w->is_closed()) break;
      }
    } else if (cmd == "clear") {
      ui::Control& c = control(arg(1));
      if (w->focused() != &c) w->user_focus(c);
      ui::dispatch([&] { c.user_set_text(""); });
    } else if (cmd == "focus") {
      w->user_focus(control(arg(1)));
    } else if (cmd == "leave") {
      ui::Control& c = control(arg(1));
      if (w->focused() != &c) w->user_focus(c);
      // The focus may not have reached the control, or a handler may have moved it on; then there
      // is nothing left to leave.
      if (w->focused() == &c) {
        ui::Control* next = w->next_tab_stop(&c);
        // When the control is its own next tab stop, the focus goes to none, as setting it to the
        // same control would not leave it.
        ui::dispatch([&] { w->set_focus(next == &c ? nullptr : next); });
      }
    } else if (cmd == "tab") {
      w->user_tab();
    } else if (cmd == "select") {
      ui::Control& c = control(arg(1));
      // Items count from 1, so 0 means not found. The first item with exactly this text wins;
      // find_item is asked only when there is none.
      int index = 0;
      for (int i = 1; i <= c.total_items() && !index; ++i)
        if (c.item(i) == arg(2)) index = i;
      if (!index) index = c.find_item(arg(2));
      if (index < 1) throw ScriptError(arg(1) + " has no item " + quote(arg(2)));
      ui::dispatch([&] { c.user_select(index); });
    } else if (cmd == "click") {
      ui::Control& c = control(arg(1));
      ui::dispatch([&] { c.user_click(); });
    } else if (cmd == "enter") {
      w->user_enter();
    } else if (cmd == "alt") {
      // Only the first letter of the word is used. A letter no control answers to is printed, not
      // treated as an error.
      if (!w->user_accelerator(arg(1)[0])) out_ << "no control answers to Alt+" << arg(1) << "\n";
    } else if (cmd == "key") {
      const std::string key = lower_case(arg(1));
      if (key == "f1")
        w->user_function_key(os::Key::F1);
      else if (key == "esc")
        w->user_escape();
      else
        throw ScriptError("the keys known are F1 and Esc");
    } else if (cmd == "show") {
      out_ << (lower_case(arg(1)) == "window" ? describe_window() : describe(control(arg(1)))) << "\n";
    } else if (cmd == "close") {
      w->close();
    } else {
      throw ScriptError("unknown command " + words[0]);
    }
  }
  // The only place a closed window is released during a script: the branches above still hold
  // pointers and references into it after their handlers have run.
  release_closed_window();
}

// What typing into a password-style field echoes: its text as stars, as
// `show` shows the field.
std::string Runner::echoed(const std::string& line, const std::vector<std::string>& words) {
  // Runs before the command, so the field is looked up in the window as it stands. For a password
  // field the echo is rebuilt from three words: "type sle_pw secret" prints type sle_pw ******,
  // and words after the third do not appear.
  if (words.size() < 3 || lower_case(words[0]) != "type" || !window()) return line;
  const ui::Control* c = window()->find(words[1]);
  if (!c || !c->style.password) return line;
  return words[0] + " " + quote(words[1]) + " " + quote(masked(words[2]));
}

void Runner::open(const std::vector<std::string>& words) {
  if (words.size() < 2) throw ScriptError("open: which window?");
  if (open_) throw ScriptError("a window is open already: " + open_->window().name());
  std::optional<double> number;
  std::optional<std::string> text;
  if (words.size() == 4 && lower_case(words[2]) == "number") {
    // The whole word is the number, or the line is refused: "12abc" is no 12.
    number = read_decimal(words[3]);
    if (!number || !std::isfinite(*number))
      throw ScriptError("open: the number to open the window with must be a number, not " + quote(words[3]));
  } else if (words.size() == 4 && lower_case(words[2]) == "text") {
    text = words[3];
  } else if (words.size() != 2) {
    // Reached from a script by "open WINDOW number" with the value left out: three words pass the
    // check for extra words but fit neither form.
    throw ScriptError("open WINDOW [number N | text T]");
  }
  std::string error;
  const frame::Module* m = modules_.find(words[1], &error);
  if (!m) throw ScriptError(error);
  // Cleared before the window is made, so that a status text equal to the last one of an earlier
  // window is still printed.
  status_.clear();
  // open_ is set only once the constructor has returned; while the window is being built window()
  // is null, and if building throws no window counts as open.
  open_ = std::make_unique<host::OpenWindow>(*m, number, text);
}

void Runner::release_closed_window() {
  if (open_ && open_->is_closed()) open_.reset();
}

// Lists show their selection and items in place of a text: a list with items a and b and the
// second chosen ends in "selected=2 b items=[a, b]". An index of 0 or less prints no item.
std::string Runner::describe(ui::Control& c) {
  std::ostringstream s;
  s << c.name() << ": ";
  if (c.kind() != ui::ControlKind::DropDownList && c.kind() != ui::ControlKind::ListBox)
    s << "text=" << (c.style.password ? quote(masked(c.text())) : quote(c.text())) << " ";
  s << "enabled=" << yes_no(c.enabled()) << " visible=" << yes_no(c.visible());
  if (c.kind() == ui::ControlKind::CheckBox) s << " checked=" << yes_no(c.checked());
  if (c.kind() == ui::ControlKind::DropDownList || c.kind() == ui::ControlKind::ListBox) {
    s << " selected=" << c.selected_index();
    if (c.selected_index() > 0) s << " " << quote(c.item(c.selected_index()));
    s << " items=[";
    for (int i = 1; i <= c.total_items(); ++i) s << (i > 1 ? ", " : "") << quote(c.item(i));
    s << "]";
  }
  if (window() && window()->focused() == &c) s << " focused";
  return s.str();
}

// Needs an open window; run_line has made sure of one before show gets here.
std::string Runner::describe_window() const {
  const ui::Window& w = open_->window();
  std::ostringstream s;
  s << w.name() << ": title=" << quote(w.title()) << " status=" << quote(w.status_text())
    << " pointer=" << (ui::pointer() == ui::Pointer::HourGlass ? "hourglass" : "arrow")
    << " focus=" << (w.focused() ? w.focused()->name() : "none");
  return s.str();
}

std::string Runner::next_answer(const std::string& what) {
  if (answers_.empty()) throw ScriptError("no answer queued for " + what);
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

// The box is printed before the answer is checked, so the output shows which box stopped the
// script. The default button is only printed, never used as the answer. Returns the button's
// number: 1 for yes or ok, 2 for no.
int Runner::message_box(const ui::MessageBoxRequest& r) {
  bool question = r.kind == ui::MessageBoxRequest::Kind::Question;
  out_ << "box " << (question ? "question " : "information ") << quote(r.title) << " " << quote(r.text);
  if (question) out_ << " default=" << (r.default_button == 2 ? "no" : "yes");
  if (answers_.empty()) {
    out_ << " -> (no answer queued)\n";
    throw ScriptError("a message box was shown with no answer queued");
  }
  std::string a = next_answer("a message box");
  out_ << " -> " << a << "\n";
  if (question && a == "ok") throw ScriptError("a question box needs yes or no");
  if (!question && a != "ok") throw ScriptError("an information box needs ok");
  return a == "no" ? 2 : 1;
}

// Returns 0 for "cancel", leaving the request's path and file name untouched, and 1 for a file.
int Runner::file_dialog(os::FileOpenRequest& r) {
  out_ << "dialog " << quote(r.title) << " extension=" << quote(r.extension) << " filter=" << quote(r.filter);
  if (files_.empty()) {
    out_ << " -> (no file queued)\n";
    throw ScriptError("a file dialog was shown with no file queued");
  }
  std::string f = files_.front();
  files_.pop_front();
  out_ << " -> " << quote(f) << "\n";
  if (lower_case(f) == "cancel") return 0;
  r.path = f;
  // Either slash separates: for C:\data\a.txt the last one is at index 7, so the file name is
  // "a.txt". Without a slash the whole text is the name.
  auto slash = f.find_last_of("/\\");
  r.file_name = slash == std::string::npos ? f : f.substr(slash + 1);
  return 1;
}

void Runner::window_closed(ui::Window& w) { out_ << "window " << w.name() << " closed\n"; }

// A change of a control is ignored, and so is a status text equal to the one printed last.
void Runner::changed(ui::Window& w, ui::Control* control) {
  if (control || w.status_text() == status_) return;
  status_ = w.status_text();
  out_ << "status " << quote(status_) << "\n";
}

// Printed only; nothing is thrown here, so the error does not by itself end the script.
void Runner::runtime_error(const ui::RuntimeError& e) {
  out_ << "runtime error " << e.number << ": " << e.what() << "\n";
}

}  // namespace kova::script
