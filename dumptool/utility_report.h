#pragma once
// What a run of the export or import utility tells the dump window: the lines
// of its progress for the status line, and why a run failed, in the words of
// its log or its output.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace kova::dumptool {

// A line that tells the utility's progress through the tables
// (". exporting table Kova2k_Block: 12 rows exported").
bool is_progress_line(const std::string& line);

// A line that reports an error: "Error: ...", "pg_dump: error: ...", or a
// message numbered as the database's utilities number theirs ("EXP-00011: ...").
bool is_error_line(const std::string& line);

// The last error lines of a text (a log), at most `count` of them.
std::vector<std::string> last_error_lines(const std::string& text, std::size_t count);

// What the window keeps of the utility's output while it runs: its last
// lines, so that a long run costs no more than a short one.
class UtilityOutput {
 public:
  void add(const std::string& line);
  // Why the run failed: the last error lines of the log the run wrote when
  // there are any, else those of the output, else its last lines.
  std::vector<std::string> reason(const std::string& log_text) const;

 private:
  std::deque<std::string> last_lines_;
  std::deque<std::string> last_errors_;
};

// The log file as it was before a run, to tell afterwards whether the run
// wrote it: an older log's errors are no reason for this run's failure.
class LogBeforeRun {
 public:
  explicit LogBeforeRun(std::string native_path);
  // The log's text when the run wrote it (created or replaced it); empty otherwise.
  std::string text_written_since() const;

 private:
  struct Stamp {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp_of(const std::string& path);
  std::string path_;
  Stamp before_;
};

// The full native path of a file the window names (a Windows path mapped,
// a relative one taken from the current folder, where the utility starts);
// empty for an empty name.
std::string full_path(const std::string& name);

// The logon as the command line hands it to a program that is not ours
// (UserId=user/password), which such a program may echo.
struct Credentials {
  std::string user_name, password;
};

// The text with every logon of the credentials masked, as the shown command
// line masks it. Only the logon is masked, not every occurrence of the
// password's letters: a password that is a common word would garble paths.
std::string without_password(std::string text, const Credentials& credentials);

// The text of the failure box: the end of the program, the reason, and the
// files named in full, with the logon masked.
struct FailureReport {
  std::string program;  // as the window names it
  int exit_status = 0;
  std::vector<std::string> reason;
  std::string dump_file, log_file;  // full native paths; empty when none was named
};
std::string failure_text(const FailureReport& report, const Credentials& credentials);

}  // namespace kova::dumptool
