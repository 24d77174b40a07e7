#pragma once
// What the tools need of the operating system. The only folder that may use
// POSIX or Windows calls.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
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
// A path in Windows form (a backslash or a drive letter) mapped; any other
// taken as the native path it already is.
std::string native_path(const std::string& path);
bool file_exists(const std::string& windows_path);
// Whether the file system takes names in another letter case for the same
// file at a native path: always on Windows; elsewhere within a mapped drive's
// folder, whose components the mapping matches as Windows would.
bool ignores_letter_case(const std::string& path);

// ---- files replaced whole ------------------------------------------------
// Writes a new file for target (a native path, UTF-8) with write, into a
// temporary file beside it (hidden, named after the target and the process),
// and replaces target with it only once every byte is on disk: written,
// flushed, synced and closed, then renamed over the target (whose
// permissions the new file takes; a new target gets the usual ones), and
// the folder synced after. Any failure (write throwing included) removes the
// temporary file, leaves target untouched, and returns false with *error
// saying why.
//
// A caller that replaces many files in one folder may leave the folder's sync
// to itself (FolderSync::ByCaller) and sync it once after the last rename
// (sync_folder): each file's data is still synced before its rename, so a
// power cut leaves the old file or the new one, whole.
enum class FolderSync { Now, ByCaller };
bool replace_file(const std::string& target, const std::function<void(std::ostream&)>& write, std::string* error,
                  FolderSync folder_sync = FolderSync::Now);

// The same in two steps, so that the sync and the rename can wait on a
// thread of their own while the caller goes on: write_replacement writes
// and flushes the temporary file (null, with *error set and the temporary
// gone, when that fails); commit() then syncs, closes and renames it as
// replace_file does. A replacement destroyed uncommitted removes its
// temporary file and leaves target as it was.
class WrittenReplacement {
 public:
  struct File;
  explicit WrittenReplacement(std::unique_ptr<File> file);
  ~WrittenReplacement();
  WrittenReplacement(const WrittenReplacement&) = delete;
  WrittenReplacement& operator=(const WrittenReplacement&) = delete;
  bool commit(std::string* error);

 private:
  std::unique_ptr<File> file_;
};
std::unique_ptr<WrittenReplacement> write_replacement(const std::string& target,
                                                      const std::function<void(std::ostream&)>& write,
                                                      std::string* error, FolderSync folder_sync = FolderSync::Now);
// Writes a folder's entries to disk, so that the renames into it last; false
// with *error saying why. (On Windows each rename is written through already.)
bool sync_folder(const std::string& folder, std::string* error);

// Passes what the stream has buffered to the system and sends the file's
// bytes so far on their way to the disk without waiting for them, so that
// the sync before a replacement's rename waits for less (replace_file does
// the same as it writes). False, with errno set, when passing the buffer on
// failed; the rest is a hint that may do nothing.
bool start_writeback(std::FILE* stream);

// The same replacement for a file that another program writes (a database's
// backup, the server's dump tool): it writes the temporary file beside
// target named by temporary(); commit() gives it the target's permissions
// where the target exists, syncs and closes it, renames
// it over target and syncs the folder, every step checked, as replace_file
// does. Until the rename target stays as it was; a replacement that is not
// committed, or whose commit fails, removes the temporary file.
class FileReplacement {
 public:
  explicit FileReplacement(std::string target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  const std::string& temporary() const { return temporary_; }
  // false with *error saying why.
  bool commit(std::string* error, FolderSync folder_sync = FolderSync::Now);

 private:
  std::string target_, temporary_;
  bool renamed_ = false;
};

// The temporary files of replacements of target whose writing process is no
// longer running (killed before its commit), with what an engine kept beside
// them, removed; returns the paths removed. Those of a run still going stay.
std::vector<std::string> remove_stale_replacements(const std::string& target);

// Files this program creates from now on are readable by their owner only
// (the dump utility's dumps and logs hold the whole district); a replaced
// file keeps its target's permissions whatever this says.
void create_files_private();

// ---- memory ----------------------------------------------------------------
// Gives the system back the pages of memory freed so far that the allocator
// would keep for later: a large result freed while the next one is filled
// would otherwise stay in the process beside it.
void return_free_memory();

// ---- time ------------------------------------------------------------------
// Milliseconds from an arbitrary start, monotonic.
std::int64_t monotonic_milliseconds();
// Today's date; a host or test may fix it (set_today) to make dated names repeatable.
Date today();
void set_today(std::optional<Date> fixed);
// Formats a date with the runtime's pattern words: "dd" (two-digit day), "d",
// "mm" (two-digit month), "mmm" (Jan..Dec), "mmmm" (January..), "yy", "yyyy";
// other characters are copied.
std::string format_date(const Date& date, const std::string& pattern);

// ---- keyboard ----------------------------------------------------------
enum class Key { F1, Enter, Tab, Escape, Other };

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
// One argument written so that split_command_line gives it back unchanged:
// as it stands when it holds no blank or quote, else quoted (always: even then).
std::string quote_argument(const std::string& text, bool always = false);
// A program name as the first word of a line: quoted whole when it holds a
// blank or is empty (it knows no escapes; no Windows file name holds a quote).
std::string quote_program(const std::string& program);
// The command line whose split is args (the program first).
std::string join_command_line(const std::vector<std::string>& args);

// Variables added to (or replacing those of) the environment a program
// inherits; the running program's own environment is never changed.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Beside the drive mapping: a program name that stands for another program,
// as "Exp.Exe" stands for the toolkit's dump utility. The name is matched
// without letter case, with ".exe" added to a name without extension as
// Windows does; only a bare name is mapped, never a path.
struct MappedProgram {
  std::string path;                            // native path of the program started
  std::vector<std::string> leading_arguments;  // before the command line's own arguments
  Environment environment;
  // The toolkit's own utility: it takes the password from its environment,
  // so that the password never stands in its command line.
  bool password_from_environment = false;
};
void set_program(const std::string& name, MappedProgram program);
void clear_programs();
std::optional<MappedProgram> mapped_program(const std::string& name);

// Starts the program the command line names (a mapped name starts its
// mapping), without a shell and without waiting; 1 when it started, -1 when
// it could not. The program outlives us if we die first.
int run(const std::string& command_line, const Environment& environment = {});
// Runs args[0] (a path, or a name looked up on PATH) with the further
// arguments, each one word however spelt, and waits for it. What it prints
// goes to *output and its errors to *errors (either may be null). Returns its
// exit status, or -1 when it could not start (with the reason in *errors).
// The program (on Windows with its own children) is killed when we die, so
// that nothing it does goes on without us.
// A file held open for reading, so that what is read of it, and what a
// program is given of it, is the file that was opened, whatever its name
// names meanwhile (a dump checked and then restored).
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // false with *error saying why.
  bool open(const std::string& path, std::string* error);
  // A name that opens the held file itself. POSIX: /dev/fd/N, the same file
  // however it was renamed or replaced since; Windows: its path, which no
  // one can rename, replace or write while it is held.
  const std::string& path() const { return path_; }
  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_ = -1;
  std::string path_;
};

// input, where given, is the program's standard input, read from its start;
// otherwise it inherits ours.
int run_and_wait(const std::vector<std::string>& args, const Environment& environment, std::string* output,
                 std::string* errors, const HeldFile* input = nullptr);

// The status run_and_watch gives for a program whose end it could not read.
constexpr int kUnreadStatus = 255;

// What the caller of run_and_watch is told while the program runs.
struct ProgramWatch {
  // Each line the program writes (output and errors together, in the order
  // written), without its line end, as soon as the line is complete.
  std::function<void(const std::string& line)> on_line;
  // Called at least every interval_ms while the program runs, so that the
  // caller can keep its windows painted.
  std::function<void()> on_wait;
  int interval_ms = 20;
};
// Starts the program as run does (a mapped name starts its mapping) and
// waits for its end, telling watch what it writes. The program stays
// independent of us, as run's does: if we die first it runs on to its own
// end (its output then goes nowhere), and the terminal's interrupt and
// hang-up meant for us do not reach it; it reads nothing from us. Returns
// its exit status (128 + the signal when a signal ended it), or -1 when it
// could not start, with the reason in *reason. An end that cannot be read
// counts as a failure, kUnreadStatus, with the reason.
int run_and_watch(const std::string& command_line, const Environment& environment, const ProgramWatch& watch,
                  std::string* reason = nullptr);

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
// The password prompt of every program of the toolkit: the reason (when there
// is one) and "Password for WHOM: " on standard error, the answer read without
// echo; none when standard input is no terminal, as nobody could answer.
std::optional<std::string> ask_password(const std::string& whom, const std::string& reason = {});
}  // namespace kova::os
