#include "dumputil/dump_log.h"

#include <iostream>

namespace kova::dumputil {

bool DumpLog::open(const std::string& native_path, std::string* error) {
  if (native_path.empty()) return true;
  file_.open(native_path, std::ios::binary | std::ios::trunc);
  if (!file_) {
    if (error) *error = "Cannot write the log file " + native_path;
    return false;
  }
  to_file_ = true;
  return true;
}

void DumpLog::line(const std::string& text) {
  std::cout << text << "\n" << std::flush;
  if (!to_file_) return;
  file_ << text << "\n" << std::flush;
  if (!file_) written_ = false;
}

void DumpLog::warning(const std::string& text) {
  ++warnings_;
  line("Warning: " + text);
}

void DumpLog::error(const std::string& text) {
  ++errors_;
  line("Error: " + text);
}

}  // namespace kova::dumputil
