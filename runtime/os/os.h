#pragma once
// What the tools need of the operating system. The only folder that may use
// POSIX or Windows calls.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/value.h"

namespace kova::os {

// ---- Windows paths -------------------------------------------------------
// Tools name files in Windows form ("C:\Kova2001\KovaAsst\Export\"). Elsewhere
// a drive maps to a folder given by the host; each component is then matched
// against what exists without regard to letter case, as Windows would.
void set_drive_folder(char drive, const std::string& folder);
std::string drive_folder(char drive);
void set_current_drive(char drive);
char current_drive();
// The native path for a Windows path; a relative path stays relative.
std::string map_path(const std::string& windows_path);
bool file_exists(const std::string& windows_path);

// ---- time ------------------------------------------------------------------
// Milliseconds from an arbitrary start, monotonic.
std::int64_t cpu_milliseconds();
// Today's date; a host or test may fix it (set_today) to make dated names repeatable.
Date today();
void set_today(std::optional<Date> fixed);
// Formats a date with the runtime's pattern words: "dd" (two-digit day), "d",
// "mm" (two-digit month), "mmm" (Jan..Dec), "mmmm" (January..), "yy", "yyyy";
// other characters are copied.
std::string format_date(const Date& date, const std::string& pattern);

// ---- keyboard ----------------------------------------------------------
enum class Key { F1, Enter, Tab, Escape, Other };
// The front end reports which keys are down; the tools ask.
void set_key_down(Key key, bool down);
bool key_down(Key key);

// ---- services a front end provides ------------------------------------
struct FileOpenRequest {
  std::string title;
  std::string path;       // in: initial path; out: the full path chosen
  std::string file_name;  // out: the file name chosen
  std::string extension;  // default extension, without dot
  std::string filter;     // "Description,*.ext" pairs as the runtime writes them
};
// 1 when a file was chosen (path and file_name filled), 0 on cancel, -1 on error.
using FileOpenDialog = std::function<int(FileOpenRequest&)>;
void set_file_open_dialog(FileOpenDialog dialog);
int get_file_open_name(FileOpenRequest& request);

// Opens help_file (a Windows path) at the topic of keyword; 1 or -1.
using HelpViewer = std::function<int(const std::string& help_file, const std::string& keyword)>;
void set_help_viewer(HelpViewer viewer);
int show_help(const std::string& help_file, const std::string& keyword);

// ---- programs ------------------------------------------------------------
// Splits a command line by the Windows rules (double quotes group, spaces
// separate, backslashes before a quote escape it).
std::vector<std::string> split_command_line(const std::string& command_line);
// Starts the program the command line names, without a shell and without
// waiting; 1 when it started, -1 when it could not.
int run(const std::string& command_line);

}  // namespace kova::os

namespace kova::os {

// A shared library loaded at run time (the tool modules).
class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  // false with *error set when the file cannot be loaded.
  bool open(const std::string& native_path, std::string* error);
  void* symbol(const std::string& name) const;
  bool is_open() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};
// The file name of a library called name on this system (libname.so, name.dll).
std::string library_file_name(const std::string& name);
// The folder of the running program.
std::string program_folder();

}  // namespace kova::os

namespace kova::os {
bool stdin_is_terminal();
// One line from the terminal with echo off (a password prompt).
std::string read_line_without_echo();
}  // namespace kova::os
