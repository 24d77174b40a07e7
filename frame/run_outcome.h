#pragma once
// What a run that writes files leaves for whoever started it: the files it
// wrote and the tables that failed, each with its reason. A window keeps the
// outcome of its last run; a command without a window can print it and take
// its exit status from it.
#include <string>
#include <vector>

namespace kova::frame {

struct RunFailure {
  std::string table;   // the name the run lists it under
  std::string reason;  // the engine's or the writer's words
};

struct RunOutcome {
  bool ran = false;  // a run has started
  int files_written = 0;
  // The tables written as empty tables: they had no rows for the choices.
  std::vector<std::string> without_rows;
  std::vector<RunFailure> failures;
  // Why the run ended before its end (the text of its caution box, or the
  // line of the table whose file the folder would not take); empty when it
  // went through.
  std::string stopped;
  // The folder the run writes into refused a file: every later table would
  // have failed for the same reason.
  bool folder_refused = false;

  bool succeeded() const { return ran && stopped.empty() && failures.empty(); }
  // "35 files written (2 with no rows: Teacher, City), 1 table failed."
  std::string summary() const;
};

// One step of such a run, as it tells the host beside what its window shows
// (a command without a window prints it as it goes).
struct RunProgress {
  int entry = 0;             // the table or query the run is at, from 1
  int entries = 0;           // how many the run goes through
  std::string saved = {};    // the file written, in Windows form; empty when none
  bool no_rows = false;      // the file saved holds no rows, only what the type writes of an empty table
  std::string failure = {};  // the line the window lists for a failure; empty when none
  std::string reason = {};   // why it failed
};

// A window whose run leaves an outcome; the host asks it once the run is over.
class RunOutcomeSource {
 public:
  virtual ~RunOutcomeSource();
  virtual const RunOutcome& run_outcome() const = 0;
};

}  // namespace kova::frame
