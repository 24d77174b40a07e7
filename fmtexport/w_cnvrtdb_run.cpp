// The export run (ue_convert_dbf): built tables, stored queries, the caste
// and incentive loops, one file each through dw_1.
#include <filesystem>

#include "fmtexport/export_lists.h"
#include "fmtexport/w_cnvrtdb.h"
#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/os/os.h"

namespace kova::fmtexport {

namespace {

namespace fs = std::filesystem;

const char* const kCaution = "Export data ( other formats ) - Caution";
const char* const kCasteQuery = "Select Distinct Nvl ( CasteId ,0 ) From Kova2k_EnrAgeByCaste";
const char* const kIncentiveQuery = "Select Distinct Nvl ( Incent_Type ,0 ) From Kova2k_Incentives09";
const char* const kFolderCheck = ".kova-export-check";

Value block_value(const std::optional<std::string>& block) { return block ? Value(*block) : Value(); }

// The user expects the run to write its files even on a machine where the
// folder was never made.
void make_export_folder() {
  std::error_code ignored;
  std::filesystem::create_directories(os::map_path(kExportFolder), ignored);
}

// The rows of a query of distinct values, for the run's count of entries.
int count_rows(const char* query) {
  auto& tran = frame::tran_orcl();
  int rows = 0;
  short value = 0;
  sql::Cursor cursor = tran.open_cursor(query);
  while (cursor.fetch_into(value) == sql::kSuccess) ++rows;
  return rows;
}

// The system's words at the end of a reason ("cannot create X: Permission
// denied" gives "Permission denied"): the path before them is a temporary
// file the user never sees.
std::string system_words(const std::string& reason) {
  const auto colon = reason.rfind(": ");
  return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

// Whether the export folder takes a new file at all, asked after a save
// failed: when it does not, every later table would fail for the same
// reason. Empty when it does; else the system's words.
std::string folder_refusal() {
  const std::string probe = os::map_path(kExportFolder + kFolderCheck);
  std::string why;
  if (os::replace_file(probe, [](std::ostream&) {}, &why)) {
    std::error_code ignored;
    fs::remove(probe, ignored);
    return {};
  }
  return system_words(why);
}

// The run only reads the database, so a file it saves must not be the
// database's own: an embedded database kept in the export folder under the
// name of an export would be replaced by that table.
bool is_database_file(const std::string& target) {
  const std::string database = frame::tran_orcl().database_file();
  std::error_code missing;
  return !database.empty() && fs::equivalent(target, database, missing);
}

// The run reads the database as it was at its start, in one read-only
// transaction, so that every file shows the same moment even when another
// session commits meanwhile; it writes nothing there, and ends it however
// the run ends.
class Snapshot {
 public:
  explicit Snapshot(sql::Transaction& tran) : tran_(tran), began_(tran.begin_read_only() == sql::kSuccess) {}
  ~Snapshot() {
    if (began_) tran_.rollback();
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  bool began() const { return began_; }

 private:
  sql::Transaction& tran_;
  bool began_;
};

// Thrown from a save whose folder takes no file: the run stops there.
struct FolderRefused {};

}  // namespace

std::string w_cnvrtdb::year() const { return frame::trim(ddlb_year.text()); }

void w_cnvrtdb::ue_convert_dbf() {
  ui::BusyPointer busy;
  outcome_ = {};
  outcome_.ran = true;
  const std::int64_t start_time = os::cpu_milliseconds();
  std::optional<std::string> block = frame::trim(ddlb_blk.text()).substr(0, 2);
  if (*block == "00") block.reset();
  make_export_folder();
  entry_ = 0;

  Snapshot snapshot(frame::tran_orcl());
  if (!snapshot.began()) {
    outcome_.stopped = "The database could not be read at one moment: " + frame::tran_orcl().error_text;
    ui::message_box(kCaution, outcome_.stopped);
    return;
  }
  entries_ = count_entries();
  try {
    if (!export_built_tables(block)) return;
    const short tcasteid = 0;
    for (const auto& entry : kPredefinedQueries) export_stored(entry, entry, {year(), block_value(block), tcasteid});
    if (cbx_suppvar.checked())
      for (const auto& entry : kSupplementaryQueries) export_stored(entry, entry, {year(), block_value(block)});
    if (cbx_enrbycaste.checked())
      export_per_value(kCasteQuery, "EnrAgeByCaste", "EnrAgeByCaste_Caste", block);
    else
      export_stored("EnrAgeByCaste", "EnrAgeByCaste_Caste0", {year(), block_value(block), tcasteid}, kExportFolder);
    export_per_value(kIncentiveQuery, "incentives09", "Incentives09_Type", block);
  } catch (const FolderRefused&) {
    // The line of the table that met it says why; the run ends as after its last table.
  }

  busy.end();
  st_fname.set_text("Exporting of data ( other formats ) process over.");
  const std::int64_t stop_time = os::cpu_milliseconds();
  st_tottime.set_text("Time Elapsed :- " + format_decimal(static_cast<double>(stop_time - start_time) / 1000) +
                      " Sec.");
  // The closing words alone would read as success after failures.
  std::string closing = "Data exporting to other format over.";
  if (lb_tbls.total_items() > 0) closing += "\n\n" + outcome_.summary();
  if (outcome_.folder_refused) closing += "\nThe run stopped there: the other tables would have failed the same way.";
  // The status line ends with the run, not after the box that closes it.
  set_micro_help("Ready");
  ui::message_box("Export data ( other formats )", closing);
}

int w_cnvrtdb::count_entries() {
  int n = static_cast<int>(kBuiltTables.size() + kPredefinedQueries.size());
  if (cbx_suppvar.checked()) n += static_cast<int>(kSupplementaryQueries.size());
  n += cbx_enrbycaste.checked() ? count_rows(kCasteQuery) : 1;
  return n + count_rows(kIncentiveQuery);
}

bool w_cnvrtdb::export_built_tables(const std::optional<std::string>& block) {
  auto& tran = frame::tran_orcl();
  for (std::size_t i = 0; i < kBuiltTables.size(); ++i) {
    const std::string& entry = kBuiltTables[i];
    ++entry_;
    const bool by_block = i >= kTablesByIntroduction && block;
    const std::string gdwselstatmt = built_query(i, by_block);
    set_micro_help("Collecting Database Information for User '" + frame::usr_name() + "'");
    std::string error1;
    datawindow::Definition grid = datawindow::syntax_from_sql(tran, gdwselstatmt, "Style(Type=Grid)", error1);
    if (!error1.empty()) {
      outcome_.stopped = "SyntaxFromSQL caused these errors: " + error1;
      ui::message_box(kCaution, outcome_.stopped);
      return false;
    }
    if (dw_1.create(grid) != 1) {
      outcome_.stopped = "Data item selection error for " + entry;
      ui::message_box(outcome_.stopped, error1);
      return false;
    }
    dw_1.set_trans_object(tran);
    std::vector<Value> arguments = {year()};
    if (by_block) arguments.push_back(*block);
    long nbrrows = dw_1.retrieve(arguments);
    // A failed retrieval is listed: silence would report a complete export.
    if (nbrrows < 0)
      retrieval_failed(entry, dw_1.error_text());
    else
      save(entry, "");
  }
  return true;
}

void w_cnvrtdb::export_stored(const std::string& entry, const std::string& base, const std::vector<Value>& arguments,
                              const std::string& failure_prefix) {
  ++entry_;
  dw_1.set_data_object("D2_Kova2k_" + entry);
  dw_1.set_trans_object(frame::tran_orcl());
  long nbrrows = dw_1.retrieve(arguments);
  if (nbrrows < 0)
    retrieval_failed(base, dw_1.error_text());
  else
    save(base, failure_prefix);
}

// One file per distinct value the query lists (a caste id or an incentive
// type). A list that cannot be read is listed too: its files would be
// missing without a word.
void w_cnvrtdb::export_per_value(const char* query, const std::string& entry, const std::string& base_prefix,
                                 const std::optional<std::string>& block) {
  auto& tran = frame::tran_orcl();
  short value = 0;
  sql::Cursor cursor = tran.open_cursor(query);
  if (!cursor.is_open()) return retrieval_failed(entry, tran.error_text);
  cursor.fetch_into(value);
  while (tran.result_code == sql::kSuccess) {
    export_stored(entry, base_prefix + std::to_string(value), {year(), block_value(block), value}, kExportFolder);
    cursor.fetch_into(value);
  }
  if (tran.result_code == sql::kError) retrieval_failed(entry, tran.error_text);
}

void w_cnvrtdb::failed(const std::string& table, const std::string& line, const std::string& reason) {
  lb_tbls.add_item(line);
  outcome_.failures.push_back({table, reason});
  frame::report_progress({entry_, entries_, {}, false, line, reason});
}

void w_cnvrtdb::retrieval_failed(const std::string& entry, const std::string& reason) {
  failed(entry, "Error in retrieving " + entry + ": " + reason, reason);
}

// Every table is saved, one without rows as an empty table (its headings
// where the type has them): a file of an earlier run under that name would
// otherwise stay beside this run's, from another year or block.
void w_cnvrtdb::save(const std::string& base, const std::string& failure_prefix) {
  lb_tbls.set_redraw(true);
  const std::string extension = export_formats()[ifmtno - 1].extension;
  const std::string file = kExportFolder + base + "." + extension;
  const bool no_rows = dw_1.row_count() == 0;
  const std::string line = "Error in exporting " + failure_prefix + base + " table into ." + extension;
  if (is_database_file(os::map_path(file))) {
    const std::string why = os::map_path(file) + " is the file of the database itself";
    failed(base, line + ": " + why, why);
    return;
  }
  if (dw_1.save_as(os::map_path(file), fmttype, true) == 1) {
    ++outcome_.files_written;
    if (no_rows) outcome_.without_rows.push_back(base);
    // The folder that stands for drive C: is ours, so the status line names the real file.
    set_micro_help("Saving as " + os::map_path(file));
    st_fname.set_text("Saving as " + file);
    frame::report_progress({entry_, entries_, file, no_rows});
    return;
  }
  if (const std::string refusal = folder_refusal(); !refusal.empty()) {
    const std::string why = "the folder " + kExportFolder + " does not take new files: " + refusal;
    outcome_.folder_refused = true;
    outcome_.stopped = line + ": " + why;
    failed(base, outcome_.stopped, why);
    throw FolderRefused{};
  }
  // The writer's reason after the line: which column, row and character or
  // limit the type could not hold, so the user can mend the data.
  const std::string why = dw_1.error_text();
  failed(base, line + (why.empty() ? "" : ": " + why), why);
}

}  // namespace kova::fmtexport
