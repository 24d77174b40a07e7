// The export run: its plan from a request, and the plan's run on one
// read-only snapshot, one file per table or query through a data window.
#include "fmtexport/export_run.h"

#include <filesystem>
#include <future>
#include <memory>

#include "fmtexport/catalogue.h"
#include "fmtexport/result_memory.h"
#include "runtime/datawindow/datawindow.h"
#include "runtime/os/os.h"
#include "runtime/saveas/saveas.h"

namespace kova::fmtexport {

namespace {

namespace fs = std::filesystem;

const char* const kCasteQuery = "Select Distinct Nvl ( CasteId ,0 ) From Kova2k_EnrAgeByCaste";
const char* const kIncentiveQuery = "Select Distinct Nvl ( Incent_Type ,0 ) From Kova2k_Incentives09";
const char* const kYearQuery = "Select Distinct Ac_Year From Kova2k_Master";
const char* const kBlockQuery = "Select BlkName, BlkCd From Kova2k_Block Where InitYear <= :tyear";
const char* const kFolderCheck = ".kova-export-check";

Value block_value(const std::optional<std::string>& block) { return block ? Value(*block) : Value(); }

// The file of one value of a per-value step.
PlannedFile with_value(const PlannedFile& pattern, short value) {
  PlannedFile f = pattern;
  f.base += std::to_string(value);
  f.listed = f.base;
  f.arguments.back() = value;
  return f;
}

PlannedFile stored(const std::string& entry, const std::string& base, std::vector<Value> arguments,
                   const std::string& failure_prefix = "") {
  return {base, base, "", "D2_Kova2k_" + entry, std::move(arguments), failure_prefix};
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
std::string folder_refusal(const std::string& folder) {
  const std::string probe = os::map_path(folder + kFolderCheck);
  std::string why;
  if (os::replace_file(
          probe, [](std::ostream&) {}, &why)) {
    std::error_code ignored;
    fs::remove(probe, ignored);
    return {};
  }
  return system_words(why);
}

// The run only reads the database, so a file it saves must not be the
// database's own: an embedded database kept in the export folder under the
// name of an export would be replaced by that table.
bool is_database_file(sql::Transaction& session, const std::string& target) {
  const std::string database = session.database_file();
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

// The files of one step with the values read now; a list that could not be
// read stands as a file whose failure says why.
void expand_step(sql::Transaction& session, const ExportPlan::Step& step, std::vector<ExpandedFile>& files) {
  if (step.file) {
    files.push_back({*step.file, {}});
    return;
  }
  const PerValueFiles& each = *step.per_value;
  short value = 0;
  sql::Cursor cursor = session.open_cursor(each.values_query);
  if (!cursor.is_open()) {
    files.push_back({each.pattern, session.error_text});
    return;
  }
  while (cursor.fetch_into(value) == sql::kSuccess) files.push_back({with_value(each.pattern, value), {}});
  if (session.result_code == sql::kError) files.push_back({each.pattern, session.error_text});
}

// Where a file stands in the run, as its step is told: its entry, from 1,
// and the entries of the run as they were counted when it was retrieved.
struct Position {
  int entry = 0;
  int entries = 0;
};

struct Written {
  bool ok = false;
  std::string why;  // the writer's reason when it failed
};

// The file's data is synced before its rename; the folder is synced once,
// by the run, when it ends.
saveas::Options save_options() {
  saveas::Options options;
  options.headings = true;
  options.sync_folder = false;
  return options;
}

Written write_file(const std::string& native_path, saveas::SaveType type, const Table& table) {
  Written w;
  w.ok = saveas::save_as(native_path, type, table, save_options(), &w.why) == 1;
  return w;
}

// A table being saved on a second thread while the session retrieves the
// next one. That thread owns the rows: it writes the file from them and
// frees them once written, so that they do not stay beside the next table
// while it is retrieved (a store owns its buffers and its pool of spares,
// nothing shared), and the retrieval, held back by the run's ResultMemory
// while the two would take too much, goes on. What became of the file is
// told on the run's thread, in the plan's order.
struct Saving {
  std::string base;
  std::string line;  // the start of its line should it fail
  std::string path;  // in Windows form, as its step names it
  bool no_rows = false;
  Position at;
  // A future of std::async waits for its thread when destroyed.
  std::future<Written> written;
};

// One run of a plan: the data window it reads into and what it has done so far.
class Run {
 public:
  Run(sql::Transaction& session, const ExportPlan& plan, ExportProgress& progress)
      : session_(session),
        request_(plan.request),
        progress_(progress),
        dw_(&catalogue()),
        streamed_(saveas::streams(request_.format->type) && session.streams_cells()) {}

  ExportResult go(const ExportPlan& plan) {
    result_.outcome.ran = true;
    // The user expects the run to write its files even on a machine where
    // the folder was never made.
    std::error_code ignored;
    fs::create_directories(os::map_path(request_.folder), ignored);
    Snapshot snapshot(session_);
    if (!snapshot.began()) {
      result_.outcome.stopped = "The database could not be read at one moment: " + session_.error_text;
      result_.stop = Stop::NoSnapshot;
      return result_;
    }
    // Each file to write is one entry, and so is a list that cannot be read,
    // which is listed as one failure.
    std::vector<int> planned;
    for (const auto& step : plan.steps) {
      std::vector<ExpandedFile> files;
      expand_step(session_, step, files);
      planned.push_back(static_cast<int>(files.size()));
      result_.entries += planned.back();
    }
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      const auto& step = plan.steps[i];
      if (!(step.file ? export_one(*step.file) : export_per_value(*step.per_value, planned[i]))) break;
    }
    settle();
    sync_folder();
    return result_;
  }

 private:
  // One file per distinct value, the list read as the run reaches it. A
  // list that cannot be read is listed too: its files would be missing
  // without a word. The entries counted for the step at the start become
  // those the step has (a list the run could not read is one failure), so
  // that the files written and the tables failed add up to the entries.
  bool export_per_value(const PerValueFiles& each, int planned) {
    short value = 0;
    int files = 0;
    // The files before are told first, and the entries change after them,
    // as they do not when the run stops at one of them.
    const auto list_failed = [&](std::string reason) {
      if (!settle()) return false;
      result_.entries += files + 1 - planned;
      ++entry_;
      return retrieval_failed(each.pattern.listed, reason);
    };
    sql::Cursor cursor = session_.open_cursor(each.values_query);
    if (!cursor.is_open()) return list_failed(session_.error_text);
    cursor.fetch_into(value);
    while (session_.result_code == sql::kSuccess) {
      ++files;
      if (!export_one(with_value(each.pattern, value))) return false;
      cursor.fetch_into(value);
    }
    if (session_.result_code == sql::kError) return list_failed(session_.error_text);
    if (!settle()) return false;
    result_.entries += files - planned;
    return true;
  }

  enum class Fetched { Rows, GridSyntax, GridCreate, Failed };

  // The data window made ready for the table, nothing told; why says what failed.
  Fetched prepare(const PlannedFile& file, std::string& why) {
    if (file.object.empty()) {
      std::string error1;
      datawindow::Definition grid = datawindow::syntax_from_sql(session_, file.query, "Style(Type=Grid)", error1);
      if (!error1.empty()) {
        why = "SyntaxFromSQL caused these errors: " + error1;
        return Fetched::GridSyntax;
      }
      if (dw_.create(grid) != 1) {
        why = "Data item selection error for " + file.listed;
        return Fetched::GridCreate;
      }
    } else {
      dw_.set_data_object(file.object);
    }
    dw_.set_trans_object(session_);
    return Fetched::Rows;
  }

  // The table's rows into the data window, nothing told; why says what failed.
  Fetched fetch(const PlannedFile& file, std::string& why) {
    if (const Fetched prepared = prepare(file, why); prepared != Fetched::Rows) return prepared;
    if (dw_.retrieve(file.arguments, [this](const Table& so_far) { memory_.make_room(so_far); }) >= 0)
      return Fetched::Rows;
    why = dw_.error_text();
    return Fetched::Failed;
  }

  // False when the run stops here; the steps the two ways of a file share.
  // A built table is told as collected once its entry is reached, and a
  // definition that could not be made stops the run.
  bool reach(const PlannedFile& file, Fetched fetched, const std::string& why) {
    if (!settle()) return false;
    ++entry_;
    if (file.object.empty()) progress_.collecting(file);
    switch (fetched) {
      case Fetched::GridSyntax:
        return stop(Stop::GridSyntax, why);
      case Fetched::GridCreate:
        return stop(Stop::GridCreate, why);
      default:
        return true;
    }
  }

  bool export_one(const PlannedFile& file) {
    return streamed_ ? export_streamed(file) : export_overlapped(file);
  }

  // False when the run stops here. The rows are retrieved while the file
  // before is saved, so that the engine is not idle while a file is written
  // and synced; that file is told first, as the run tells its files in order.
  bool export_overlapped(const PlannedFile& file) {
    std::string why;
    const Fetched fetched = fetch(file, why);
    if (!reach(file, fetched, why)) return false;
    // A failed retrieval is listed: silence would report a complete export.
    if (fetched == Fetched::Failed) return retrieval_failed(file.listed, why);
    progress_.retrieved(file, dw_.table(), dw_.row_count());
    return save(file);
  }

  // False when the run stops here. The rows are written as they come and
  // none is kept: a server's rows come while the server works on them, so
  // the file is written meanwhile, each cell read once, straight from what
  // the server sent, with no store to fill and read back. The file's sync
  // and rename go on a second thread while the next table is retrieved, and
  // it is told, as a saved table is, before that one.
  bool export_streamed(const PlannedFile& file) {
    std::string why;
    Fetched fetched = prepare(file, why);
    const std::string path = path_of(file), native = os::map_path(path);
    const bool own_file = is_database_file(session_, native);
    long rows = 0;
    std::unique_ptr<os::WrittenReplacement> written;
    int rc = -1;
    std::string write_why;
    if (fetched == Fetched::Rows && !own_file) {
      os::remove_stale_replacements(native);
      const saveas::RowSource source = [&](saveas::RowWriter& into) {
        rows = dw_.retrieve_streamed(file.arguments, into);
        return rows >= 0;
      };
      rc = saveas::write_streamed(native, request_.format->type, save_options(), source, written, &write_why);
      if (rc == 0) {
        why = dw_.error_text();
        fetched = Fetched::Failed;
      }
    }
    if (!reach(file, fetched, why)) return false;
    if (fetched == Fetched::Failed) return retrieval_failed(file.listed, why);
    auto saving = std::make_unique<Saving>(saving_of(file));
    if (own_file) return told_own_file(*saving, native);
    progress_.retrieved(file, dw_.table(), rows);
    saving->no_rows = rows == 0;
    if (rc != 1) return tell(*saving, {false, write_why});
    saving->written = std::async(std::launch::async, [written = std::move(written)] {
      Written w;
      w.ok = written->commit(&w.why);
      return w;
    });
    saving_ = std::move(saving);
    return true;
  }

  // Each file's data was synced before its rename; the folder's entries,
  // which make the renames last, are synced once, when the run ends however
  // it ends. Files written into a folder that could not be synced are not
  // safe yet, and the outcome says so.
  void sync_folder() {
    if (result_.outcome.files_written == 0) return;
    std::string why;
    if (os::sync_folder(os::map_path(request_.folder), &why)) return;
    const std::string reason = "the files are in place, but " + why;
    failed(request_.folder, "Error in exporting into " + request_.folder + ": " + reason, reason);
  }

  bool stop(Stop why, const std::string& text) {
    result_.stop = why;
    result_.outcome.stopped = text;
    return false;
  }

  // Every table is saved, one without rows as an empty table (its headings
  // where the type has them): a file of an earlier run under that name would
  // otherwise stay beside this run's, from another year or block. The save
  // goes on while the next table is retrieved, as far as memory_ lets it.
  bool save(const PlannedFile& file) {
    auto saving = std::make_unique<Saving>(saving_of(file));
    saving->no_rows = dw_.row_count() == 0;
    const std::string native = os::map_path(saving->path);
    if (!may_replace(*saving, native)) return true;
    auto rows = std::make_unique<Table>(dw_.take_table());
    memory_.saving(rows->rows.memory_bytes());
    try {
      saving->written = std::async(std::launch::async, [native, type = request_.format->type, rows = std::move(rows),
                                                        &memory = memory_]() mutable {
        // Destroyed in reverse: the rows are freed, then the account.
        const ResultMemory::Release release(memory);
        const std::unique_ptr<Table> table = std::move(rows);
        return write_file(native, type, *table);
      });
    } catch (...) {
      memory_.saved();  // no thread: the rows went with its function
      throw;
    }
    saving_ = std::move(saving);
    return true;
  }

  // The file of the table as the run names and tells it, at the entry reached.
  Saving saving_of(const PlannedFile& file) const {
    const std::string extension = request_.format->extension;
    Saving s;
    s.base = file.base;
    s.path = path_of(file);
    s.line = "Error in exporting " + file.failure_prefix + file.base + " table into ." + extension;
    s.at = {entry_, result_.entries};
    return s;
  }

  std::string path_of(const PlannedFile& file) const {
    return request_.folder + file.base + "." + request_.format->extension;
  }

  // Whether the file may be written at all (a failure told when not); a
  // temporary file that a killed run left beside it is taken away.
  bool may_replace(const Saving& s, const std::string& native) {
    if (is_database_file(session_, native)) return !told_own_file(s, native);
    os::remove_stale_replacements(native);
    return true;
  }

  // The run only reads the database: its own file is never a target.
  bool told_own_file(const Saving& s, const std::string& native) {
    const std::string why = native + " is the file of the database itself";
    failed(s.base, s.line + ": " + why, why);
    return true;
  }

  // Waits for the file in flight and tells what became of it; false when
  // the run stops there.
  bool settle() {
    if (!saving_) return true;
    const std::unique_ptr<Saving> s = std::move(saving_);
    return tell(*s, s->written.get());
  }

  // Tells what became of a file; false when the run stops there.
  bool tell(const Saving& s, const Written& w) {
    if (w.ok) {
      ++result_.outcome.files_written;
      if (s.no_rows) result_.outcome.without_rows.push_back(s.base);
      progress_.step({s.at.entry, s.at.entries, s.path, s.no_rows});
      return true;
    }
    if (const std::string refusal = folder_refusal(request_.folder); !refusal.empty()) {
      const std::string why = "the folder " + request_.folder + " does not take new files: " + refusal;
      result_.outcome.folder_refused = true;
      stop(Stop::FolderRefused, s.line + ": " + why);
      failed(s.base, result_.outcome.stopped, why, s.at);
      return false;
    }
    // The writer's reason after the line: which column, row and character or
    // limit the type could not hold, so the user can mend the data.
    failed(s.base, s.line + (w.why.empty() ? "" : ": " + w.why), w.why, s.at);
    return true;
  }

  void failed(const std::string& table, const std::string& line, const std::string& reason) {
    failed(table, line, reason, {entry_, result_.entries});
  }
  void failed(const std::string& table, const std::string& line, const std::string& reason, Position at) {
    result_.outcome.failures.push_back({table, reason});
    progress_.step({at.entry, at.entries, {}, false, line, reason});
  }

  // False when the run stops here: once the session's transaction is gone
  // (the connection to the server lost), every later table would fail the
  // same way, and the snapshot the files share is gone with it.
  bool retrieval_failed(const std::string& listed, const std::string& reason) {
    const std::string line = "Error in retrieving " + listed + ": " + reason;
    if (session_.transaction_lost()) stop(Stop::SessionLost, line);
    failed(listed, line, reason);
    return result_.stop == Stop::None;
  }

  sql::Transaction& session_;
  const ExportRequest& request_;
  ExportProgress& progress_;
  datawindow::DataWindow dw_;
  ExportResult result_;
  // Whether each file is written as its rows come (export_streamed), not
  // after them while the next table is retrieved (export_overlapped).
  const bool streamed_;
  int entry_ = 0;  // the table or query the run is at, from 1
  // Before saving_: the thread of a save in flight uses it to the end.
  ResultMemory memory_;
  // Last, so that a run left by an exception waits for its thread first.
  std::unique_ptr<Saving> saving_;
};

}  // namespace

ExportProgress::~ExportProgress() = default;

ExportPlan make_plan(const ExportRequest& request) {
  ExportPlan plan{request, {}};
  const std::string& year = request.year;
  const Value block = block_value(request.block);
  auto add = [&](PlannedFile f) { plan.steps.push_back({std::move(f), {}}); };
  auto per_value = [&](const char* query, PlannedFile pattern) {
    plan.steps.push_back({{}, PerValueFiles{query, std::move(pattern)}});
  };
  for (std::size_t i = 0; i < kBuiltTables.size(); ++i) {
    const bool by_block = i >= kTablesByIntroduction && request.block;
    std::vector<Value> arguments = {year};
    if (by_block) arguments.emplace_back(*request.block);
    add({kBuiltTables[i], kBuiltTables[i], built_query(i, by_block), "", std::move(arguments), ""});
  }
  const short tcasteid = 0;
  for (const auto& entry : kPredefinedQueries) add(stored(entry, entry, {year, block, tcasteid}));
  if (request.supplementary)
    for (const auto& entry : kSupplementaryQueries) add(stored(entry, entry, {year, block}));
  if (request.all_castes) {
    PlannedFile caste = stored("EnrAgeByCaste", "EnrAgeByCaste_Caste", {year, block, Value()}, request.folder);
    caste.listed = "EnrAgeByCaste";
    per_value(kCasteQuery, std::move(caste));
  } else {
    add(stored("EnrAgeByCaste", "EnrAgeByCaste_Caste0", {year, block, tcasteid}, request.folder));
  }
  PlannedFile incentive = stored("incentives09", "Incentives09_Type", {year, block, Value()}, request.folder);
  incentive.listed = "incentives09";
  per_value(kIncentiveQuery, std::move(incentive));
  return plan;
}

std::vector<ExpandedFile> expand(sql::Transaction& session, const ExportPlan& plan) {
  std::vector<ExpandedFile> files;
  for (const auto& step : plan.steps) expand_step(session, step, files);
  return files;
}

ExportResult run(sql::Transaction& session, const ExportPlan& plan, ExportProgress& progress) {
  return Run(session, plan, progress).go(plan);
}

std::vector<std::string> academic_years(sql::Transaction& session) {
  std::vector<std::string> years;
  std::string tyear;
  sql::Cursor yr_cur = session.open_cursor(kYearQuery);
  yr_cur.fetch_into(tyear);
  while (session.result_code == sql::kSuccess) {
    years.push_back(tyear);
    yr_cur.fetch_into(tyear);
  }
  return years;
}

std::vector<std::string> block_items(sql::Transaction& session, const std::string& year) {
  std::vector<std::string> items;
  std::string tblknm, tblkcd;
  sql::Cursor blk_cur = session.open_cursor(kBlockQuery, {year});
  blk_cur.fetch_into(tblknm, tblkcd);
  while (session.result_code == sql::kSuccess) {
    items.push_back(tblkcd + " - " + tblknm);
    blk_cur.fetch_into(tblknm, tblkcd);
  }
  return items;
}

void recreate_enrolment_view(sql::Transaction& session) { session.execute_immediate(enrolment_total_view_statement()); }

}  // namespace kova::fmtexport
