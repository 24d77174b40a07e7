#pragma once
// The export run without its window: a request (year, block, type, the two
// options, the folder), the plan it makes (every table and query in order
// with its file's name) and the run of a plan on a session. The window, the
// host's export command and the benchmark all go through it.
#include <optional>
#include <string>
#include <vector>

#include "fmtexport/export_lists.h"
#include "frame/run_outcome.h"
#include "runtime/sql/sql.h"

namespace kova::fmtexport {

struct ExportRequest {
  std::string year;                  // as the year list gives it, trimmed
  std::optional<std::string> block;  // a block's code; none: every block
  const ExportFormat* format = nullptr;
  bool all_castes = false;     // one caste file per caste id, not caste 0 alone
  bool supplementary = false;  // the supplementary variables' queries too
  std::string folder = kExportFolder;  // in Windows form, ending in its separator
};

// One table or stored query of the plan, in the order the run saves them.
struct PlannedFile {
  std::string listed;  // the name a failed retrieval is listed under
  std::string base;    // the file's name without its extension
  // A built table's query (object empty), or a stored object's name.
  std::string query;
  std::string object;
  std::vector<Value> arguments;
  // Before base in the line of a failed save: the per-value files name their folder.
  std::string failure_prefix;
};

// One file per distinct value of a query (a caste id, an incentive type),
// read inside the run's snapshot, so that the values and the files agree.
struct PerValueFiles {
  std::string values_query;
  PlannedFile pattern;  // its base and third argument get the value
};

struct ExportPlan {
  ExportRequest request;
  // The run goes through these in order: built tables first, then stored
  // queries; a per-value step stands where its files come.
  struct Step {
    std::optional<PlannedFile> file;
    std::optional<PerValueFiles> per_value;
  };
  std::vector<Step> steps;
};

ExportPlan make_plan(const ExportRequest& request);

// Every file of the plan with the values read now; a list that could not be
// read stands as a file whose failure says why (its base empty).
struct ExpandedFile {
  PlannedFile file;
  std::string list_failure;  // the engine's words; empty for a file to write
};
std::vector<ExpandedFile> expand(sql::Transaction& session, const ExportPlan& plan);

// What the run tells as it goes; each call may be ignored.
class ExportProgress {
 public:
  virtual ~ExportProgress();
  // A built table's definition is about to be made from the session.
  virtual void collecting(const PlannedFile&) {}
  // A table's rows are in, before they are saved (or, where they were
  // written as they came, after): `table` has its columns, and its rows
  // unless they went as they were written; `rows` says how many came.
  virtual void retrieved(const PlannedFile&, const Table& /*table*/, long /*rows*/) {}
  // A file was written (step.saved) or a table failed (step.failure).
  virtual void step(const frame::RunProgress&) {}
};

// How a run ended before its last table, for the window's caution box.
enum class Stop {
  None,
  NoSnapshot,     // the read-only transaction could not begin
  GridSyntax,     // a built table's definition could not be made
  GridCreate,     // the data window refused the definition
  FolderRefused,  // the folder took no file
  SessionLost,    // the session's transaction is gone (the connection to the server lost)
};

struct ExportResult {
  frame::RunOutcome outcome;
  Stop stop = Stop::None;
  // The tables and queries of the run: every file to write, and every list
  // of values that could not be read (listed as one failure).
  int entries = 0;
};

// Reads one read-only snapshot of the session, saves every table of the
// plan (one without rows as the empty table of its type) and stops at the
// first save the folder refuses, or at the first retrieval after which the
// session's transaction is gone. The folder is made when missing.
ExportResult run(sql::Transaction& session, const ExportPlan& plan, ExportProgress& progress);

// The lists the request is chosen from: the master table's academic years
// and, for a year, its blocks ("CD - Name"), in the order the session gives.
std::vector<std::string> academic_years(sql::Transaction& session);
std::vector<std::string> block_items(sql::Transaction& session, const std::string& year);
inline const char* const kAllBlocksItem = "00 - All Blocks";

// Re-creates the view one stored query reads, as every opening of the
// export does; a failure leaves the previous view, or none.
void recreate_enrolment_view(sql::Transaction& session);

}  // namespace kova::fmtexport
