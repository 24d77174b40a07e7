// The run's log, on standard output and in its file, which replaces the older
// log whole at the end of the run.
#include "dumputil/dump_log.h"

#include <iostream>

namespace kova::dumputil {

bool DumpLog::open(const std::string& native_path, std::string* error) {
  if (native_path.empty()) return true;
  path_ = native_path;
  replacement_ = std::make_unique<os::FileReplacement>(native_path);
  file_.open(replacement_->temporary(), std::ios::binary | std::ios::trunc);
  if (!file_) {
    replacement_.reset();
    if (error) *error = "Cannot write the log file " + native_path;
    return false;
  }
  return true;
}

void DumpLog::line(const std::string& text) {
  std::cout << text << "\n" << std::flush;
  if (replacement_) file_ << text << "\n" << std::flush;
}

void DumpLog::warning(const std::string& text) {
  ++warnings_;
  line("Warning: " + text);
}

void DumpLog::error(const std::string& text) {
  ++errors_;
  line("Error: " + text);
}

bool DumpLog::close(std::string* error) {
  if (!replacement_) return true;
  file_.close();
  std::string why;
  // A stream that failed once stays failed, so a lost line is seen here.
  const bool replaced = file_ ? replacement_->commit(&why) : false;
  if (!file_) why = "a line could not be written";
  replacement_.reset();
  if (!replaced && error) *error = "the log file " + path_ + " was not written: " + why;
  return replaced;
}

}  // namespace kova::dumputil
