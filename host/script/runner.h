#pragma once
// The headless front end: drives tool windows from a script, one command a
// line, and prints every message box with the answer given.
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "frame/installed_front_end.h"
#include "host/launcher/modules.h"
#include "runtime/ui/ui.h"

namespace kova::script {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the runner prints a text: bare when it is one plain word, otherwise in
// double quotes with \r, \t, \n, \" and \\ written as such.
std::string quote(const std::string& text);
// Splits a script line into words; double quotes group, backslash escapes.
std::vector<std::string> split_words(const std::string& line);

class Runner : public ui::FrontEnd {
 public:
  Runner(host::Modules& modules, std::ostream& out);
  ~Runner() override;

  // Runs every line; 0 when all ran, non-zero after the first error (printed).
  int run(std::istream& script);
  // Runs one line; throws ScriptError.
  void run_line(const std::string& line);

  ui::Window* window();

  // ui::FrontEnd
  int message_box(const ui::MessageBoxRequest& request) override;
  void window_closed(ui::Window& window) override;
  // Prints the window's status text each time it changes, as the status
  // line would show it while a handler runs.
  void changed(ui::Window& window, ui::Control* control) override;
  void runtime_error(const ui::RuntimeError& error) override;

 private:
  std::string echoed(const std::string& line, const std::vector<std::string>& words);
  void open(const std::vector<std::string>& words);
  ui::Control& control(const std::string& name);
  std::string describe(ui::Control& control);
  std::string describe_window() const;
  void release_closed_window();
  std::string next_answer(const std::string& what);
  int file_dialog(os::FileOpenRequest& request);
  void finish();

  host::Modules& modules_;
  std::ostream& out_;
  std::unique_ptr<host::OpenWindow> open_;
  std::deque<std::string> answers_;
  std::deque<std::string> files_;
  int line_ = 0;
  std::string status_;  // the status text printed last
  frame::InstalledFrontEnd installed_;  // last, so that it goes first
};

}  // namespace kova::script
