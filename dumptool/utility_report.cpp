// The utility's progress and failure as the dump window shows them.
#include "dumptool/utility_report.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dumptool/utility_command.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

namespace kova::dumptool {

namespace {

// Enough to say why, few enough for a message box.
constexpr std::size_t kReasonLines = 5;
constexpr std::size_t kLastLines = 3;

std::string_view without_leading_blanks(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool is_blank(const std::string& line) { return without_leading_blanks(line).empty(); }

// "EXP-00011:": letters, a hyphen, digits and a colon at the start.
bool starts_with_message_number(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 0 || i >= line.size() || line[i] != '-') return false;
  const std::size_t digits = ++i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  return i > digits && i < line.size() && line[i] == ':';
}

void keep_last(std::deque<std::string>& lines, const std::string& line, std::size_t count) {
  lines.push_back(line);
  if (lines.size() > count) lines.pop_front();
}

}  // namespace

bool is_progress_line(const std::string& line) {
  const std::string_view text = without_leading_blanks(line);
  return text.size() > 1 && text.front() == '.' && text.find_first_not_of(". ") != std::string_view::npos;
}

bool is_error_line(const std::string& line) {
  const std::string_view text = without_leading_blanks(line);
  return starts_with_ignoring_case(text, "error") || lower_case(line).find("error:") != std::string::npos ||
         starts_with_message_number(text);
}

std::vector<std::string> last_error_lines(const std::string& text, std::size_t count) {
  std::deque<std::string> errors;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (is_error_line(line)) keep_last(errors, line, count);
  }
  return {errors.begin(), errors.end()};
}

void UtilityOutput::add(const std::string& line) {
  if (is_blank(line)) return;
  keep_last(last_lines_, line, kLastLines);
  if (is_error_line(line)) keep_last(last_errors_, line, kReasonLines);
}

std::vector<std::string> UtilityOutput::reason(const std::string& log_text) const {
  if (auto from_log = last_error_lines(log_text, kReasonLines); !from_log.empty()) return from_log;
  if (!last_errors_.empty()) return {last_errors_.begin(), last_errors_.end()};
  return {last_lines_.begin(), last_lines_.end()};
}

LogBeforeRun::LogBeforeRun(std::string native_path) : path_(std::move(native_path)), before_(stamp_of(path_)) {}

LogBeforeRun::Stamp LogBeforeRun::stamp_of(const std::string& path) {
  Stamp stamp;
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return stamp;
  stamp.exists = true;
  stamp.written = std::filesystem::last_write_time(path, ec);
  stamp.size = std::filesystem::file_size(path, ec);
  return stamp;
}

std::string LogBeforeRun::text_written_since() const {
  const Stamp after = stamp_of(path_);
  if (!after.exists || after == before_) return {};
  std::ifstream in(path_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string full_path(const std::string& name) {
  if (name.empty()) return {};
  const std::string native = os::native_path(name);
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(native, ec);
  return ec ? native : full.lexically_normal().string();
}

std::string without_password(std::string text, const Credentials& credentials) {
  if (credentials.password.empty()) return text;
  const std::string logon = credentials.user_name + "/" + credentials.password;
  const std::string masked = credentials.user_name + "/" + kPasswordMask;
  for (std::size_t at = 0; (at = text.find(logon, at)) != std::string::npos; at += masked.size())
    text.replace(at, logon.size(), masked);
  return text;
}

std::string failure_text(const FailureReport& report, const Credentials& credentials) {
  std::string text = report.program + " ended with exit status " + std::to_string(report.exit_status) + ".";
  if (!report.reason.empty()) text += "\n";
  for (const auto& line : report.reason) text += "\n" + line;
  text += "\n\nDump file: " + (report.dump_file.empty() ? std::string("(none)") : report.dump_file);
  text += "\nLog file: " + (report.log_file.empty() ? std::string("(none)") : report.log_file);
  return without_password(text, credentials);
}

}  // namespace kova::dumptool
