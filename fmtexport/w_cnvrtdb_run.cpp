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

const char* const kCaution = "Export data ( other formats ) - Caution";
const char* const kCasteQuery = "Select Distinct Nvl ( CasteId ,0 ) From Kova2k_EnrAgeByCaste";
const char* const kIncentiveQuery = "Select Distinct Nvl ( Incent_Type ,0 ) From Kova2k_Incentives09";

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
  entries_ = count_entries();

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

  busy.end();
  st_fname.set_text("Exporting of data ( other formats ) process over.");
  const std::int64_t stop_time = os::cpu_milliseconds();
  st_tottime.set_text("Time Elapsed :- " + format_decimal(static_cast<double>(stop_time - start_time) / 1000) +
                      " Sec.");
  // The closing words alone would read as success after failures.
  std::string closing = "Data exporting to other format over.";
  if (lb_tbls.total_items() > 0) closing += "\n\n" + outcome_.summary();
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
    if (nbrrows > 0) save(entry, "");
    // A failed retrieval is listed: silence would report a complete export.
    else if (nbrrows < 0)
      retrieval_failed(entry, dw_1.error_text());
  }
  return true;
}

void w_cnvrtdb::export_stored(const std::string& entry, const std::string& base, const std::vector<Value>& arguments,
                              const std::string& failure_prefix) {
  ++entry_;
  dw_1.set_data_object("D2_Kova2k_" + entry);
  dw_1.set_trans_object(frame::tran_orcl());
  long nbrrows = dw_1.retrieve(arguments);
  if (nbrrows > 0)
    save(base, failure_prefix);
  else if (nbrrows < 0)
    retrieval_failed(base, dw_1.error_text());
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
  frame::report_progress({entry_, entries_, {}, line, reason});
}

void w_cnvrtdb::retrieval_failed(const std::string& entry, const std::string& reason) {
  failed(entry, "Error in retrieving " + entry + ": " + reason, reason);
}

void w_cnvrtdb::save(const std::string& base, const std::string& failure_prefix) {
  lb_tbls.set_redraw(true);
  const std::string extension = export_formats()[ifmtno - 1].extension;
  const std::string file = kExportFolder + base + "." + extension;
  if (dw_1.save_as(os::map_path(file), fmttype, true) == 1) {
    ++outcome_.files_written;
    // The folder that stands for drive C: is ours, so the status line names the real file.
    set_micro_help("Saving as " + os::map_path(file));
    st_fname.set_text("Saving as " + file);
    frame::report_progress({entry_, entries_, file, {}});
  } else {
    // The writer's reason after the line: which column, row and character or
    // limit the type could not hold, so the user can mend the data.
    const std::string why = dw_1.error_text();
    failed(
        base,
        "Error in exporting " + failure_prefix + base + " table into ." + extension + (why.empty() ? "" : ": " + why),
        why);
  }
}

}  // namespace kova::fmtexport
