#pragma once
// The run's log: every line goes to the file named by Log= (when given) and
// to standard output, as the run goes, so a failed run still leaves its story.
#include <fstream>
#include <string>

namespace kova::dumputil {

class DumpLog {
 public:
  // Opens (and empties) the log file; false with *error when it cannot be written.
  bool open(const std::string& native_path, std::string* error);
  void line(const std::string& text);
  // An option that has no counterpart on this engine, and what happens instead.
  void note(const std::string& text) { line("Note: " + text); }
  void warning(const std::string& text);
  void error(const std::string& text);
  int warnings() const { return warnings_; }
  int errors() const { return errors_; }
  // false when a line could not be written to the file.
  bool written() const { return written_; }

 private:
  std::ofstream file_;
  bool to_file_ = false;
  bool written_ = true;
  int warnings_ = 0, errors_ = 0;
};

}  // namespace kova::dumputil
