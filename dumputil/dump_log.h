#pragma once
// The run's log: every line goes to standard output as the run goes and to
// the file named by Log= (when given). The file is written under a temporary
// name and replaces the older log only once the run has ended and every line
// is on disk, so an older log is never lost to one that could not be written.
#include <fstream>
#include <memory>
#include <string>

#include "runtime/os/os.h"

namespace kova::dumputil {

class DumpLog {
 public:
  // Starts the log file; false with *error when it cannot be written.
  bool open(const std::string& native_path, std::string* error);
  void line(const std::string& text);
  // An option that has no counterpart on this engine, and what happens instead.
  void note(const std::string& text) { line("Note: " + text); }
  void warning(const std::string& text);
  void error(const std::string& text);
  int warnings() const { return warnings_; }
  int errors() const { return errors_; }
  // Whether every line so far is in the log file (true without one).
  bool written() const { return !replacement_ || static_cast<bool>(file_); }
  // Puts the log file in place of the older one; false with *error when a
  // line could not be written or the file could not replace the older log
  // (which then stays as it was).
  bool close(std::string* error);

 private:
  std::string path_;
  std::unique_ptr<os::FileReplacement> replacement_;
  std::ofstream file_;
  int warnings_ = 0, errors_ = 0;
};

}  // namespace kova::dumputil
