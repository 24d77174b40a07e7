// The legacy import window's layout and handlers: the code tables refilled in one transaction, a refused row undoing
// only itself.
#include "legacyload/w_import.h"

#include "frame/frame.h"
#include "frame/texts.h"
#include "legacyload/school_rows.h"
#include "runtime/sql/named_binds.h"
#include "runtime/ui/layout.h"

namespace kova::legacyload {

namespace {

const char* const kQuestionTitle = "K O V A 2 0 0 1 - I m p o r t   C o d e s";
const char* const kSchoolDataExists =
    "School Data already exists in the tables. Importing codes will delete all initialized master codes and will "
    "import the codes available in the KOVA98 database only.\r\tDo you want to continue with import codes.";
const char* const kAreYouSure = "Are You sure to Import codes from KOVA98 database ?";
const char* const kLegacyTitle = "K O V A 2 0 0 1 - Import codes";
const char* const kDoneTitle = "K O V A 2 0 0 1 - Import Codes";
const char* const kDone = "Codes successfully imported from Kova98 database";
// Kept by the user's answer when some rows failed: the box says which.
const char* const kDoneExcept = "Codes imported from Kova98 database except";
const char* const kKeepQuestion =
    "\rDo you want to keep the codes that were imported? No leaves the main database with the codes it had.";
// A run undone whole (by the user's answer, or a failure that ends it): the
// closing box says so, and that the main database still has its codes.
const char* const kNotDone = "Codes were not imported from Kova98 database";
const char* const kCodesKept = " The main database keeps the codes it had.";

const char* const kCountSchools = "Select Count(SchCode) From Kova2k_Master";
const char* const kCodeTables[] = {"Kova2k_District", "Kova2k_Block", "Kova2k_Village", "Kova2k_Cluster",
                                   "Kova2k_School"};

// The legacy session's settings. The ODBC interface reaches the file through
// the data source the connect string names; the database setting records
// which file that source is set up for.
struct LegacySettings {
  const char* dbms = "ODBC";
  const char* database = "C:\\Kova2096\\Kova96.Db";
  const char* connect_string = "DSN=Kova96";
};

sql::ConnectOptions connect_options(const LegacySettings& s) {
  sql::ConnectOptions o;
  o.url = frame::lower(s.dbms) + ":" + s.connect_string;
  return o;
}

}  // namespace

// The run's host variables: a fetch writes into them, an insert binds them.
// A null fetched stays null, as it does in a host variable.
struct HostVariable {
  bool whole_number = false;
  Value value = {};

  // Only a number becomes a whole number. Anything else (a text the driver
  // could not read as a number) goes to the insert as its text, so that the
  // engine refuses it, or takes it if it is a number after all, instead of
  // it silently becoming 0.
  void take(const Value& v) {
    if (v.is_null())
      value = Value();
    else if (whole_number && (v.is_integer() || v.is_decimal()))
      value = Value(static_cast<long long>(v.as_integer()));
    else
      value = Value(v.as_text());
  }
};

struct ImportVariables {
  HostVariable tname, tcode, ttrib, tyear, tstname, tvilg, tlimit{true};
  HostVariable tblkcd;  // the legacy block code of villages and schools, not used further
};
using Variable = HostVariable ImportVariables::*;

// One table of the import: what it reads from the legacy database and what
// each row becomes in the main one.
struct ImportStep {
  const char* table;  // as the closing texts name it
  const char* status;
  const char* cursor;
  std::vector<Variable> fetched;
  const char* insert;  // its host variables named as the members of ImportVariables
  const char* error_title;
  const char* error_prefix;
  const char* check_box;
};

namespace {

using V = ImportVariables;

const ImportStep kSteps[] = {
    {"district",
     "Capturing district data",
     "Select distname, ac_year, primary_limit, st_name From district",
     {&V::tname, &V::tyear, &V::tlimit, &V::tstname},
     "Insert Into Kova2k_District (DistCd, DistName, InitYear, PrLimit, StName, UprLimit) "
     "Values ('0000', :tname, :tyear, :tlimit, :tstname, 8)",
     "Error in Insert in district",
     "",
     "cbx_dst"},
    {"block",
     "Capturing block data",
     "Select dblkname, dblkcode, dblktribal, ac_year From dblock",
     {&V::tname, &V::tcode, &V::ttrib, &V::tyear},
     "Insert Into Kova2k_Block (BlkCd, BlkName, Blk_Trib, InitYear, Chk_Bit) Values (:tcode, :tname, :ttrib, :tyear, "
     "0)",
     "Error in Insert in block",
     "",
     "cbx_blk"},
    {"village",
     "Capturing village data",
     "Select vvilname, vvilcode, blkcd, ac_year From dvillage",
     {&V::tname, &V::tcode, &V::tblkcd, &V::tyear},
     "Insert Into Kova2k_Village (VilCode, VilName, InitYear, Chk_Bit, Bcd, Vcd) "
     "Values (:tcode, :tname, :tyear, 0, Substr(:tcode, 1, 2), Substr(:tcode, 3, 3))",
     "Error in Insert in village",
     "",
     "cbx_vill"},
    {"cluster",
     "Capturing cluster data",
     "Select cl_code, cl_name, ac_year From dcluster",
     {&V::tcode, &V::tname, &V::tyear},
     "Insert Into Kova2k_Cluster (Cl_Code, Cl_Name, InitYear, Chk_Bit, Bcd, Ccd) "
     "Values (:tcode, :tname, :tyear, 0, ' ', :tcode)",
     "Error in Insert in cluster",
     "",
     "cbx_cls"},
    {"school",
     "Capturing school data",
     "Select schoolcode, gschoolnam, gvillage, blkcd, ac_year From dschool",
     {&V::tcode, &V::tname, &V::tvilg, &V::tblkcd, &V::tyear},
     "Insert Into Kova2k_School (SchCode, SchName, InitYear, Chk_Bit, VilCode, Scd) "
     "Values (:tcode, :tname, :tyear, 0, :tvilg, Substr(:tcode, 6, 2))",
     "K O V A 2 0 0 1 - Warning!",
     "Error in Inserting school into School table.\r",
     "cbx_sch"},
};

// The next legacy row into the step's variables; the session's result code tells.
void fetch_row(sql::Cursor& cursor, const ImportStep& step, ImportVariables& v) {
  Row row;
  if (cursor.fetch(row) != sql::kSuccess) return;
  for (std::size_t i = 0; i < step.fetched.size() && i < row.size(); ++i) (v.*step.fetched[i]).take(row[i]);
}

// The variables by the names the inserts give them.
const std::pair<const char*, Variable> kVariableNames[] = {
    {"tname", &V::tname},     {"tcode", &V::tcode}, {"ttrib", &V::ttrib},   {"tyear", &V::tyear},
    {"tstname", &V::tstname}, {"tvilg", &V::tvilg}, {"tlimit", &V::tlimit}, {"tblkcd", &V::tblkcd},
};

std::vector<Value> bound_values(const ImportStep& step, const ImportVariables& v) {
  std::vector<sql::NamedValue> named;
  for (const auto& [name, variable] : kVariableNames) named.push_back({name, (v.*variable).value});
  return sql::binds_by_name(step.insert, named);
}

// "1 row", "3 rows", "2 village rows".
std::string rows_text(long n, const std::string& kind = "") {
  return std::to_string(n) + " " + kind + (n == 1 ? "row" : "rows");
}

long total(const FailedRows& failed) {
  long n = 0;
  for (long f : failed) n += f;
  return n;
}

// "1 district row and 2 village rows": the steps with failed rows, in order.
std::string failed_rows_text(const FailedRows& failed) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < failed.size(); ++i)
    if (failed[i] > 0) parts.push_back(rows_text(failed[i], std::string(kSteps[i].table) + " "));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

std::string keep_question(const FailedRows& failed) {
  return rows_text(total(failed)) + " could not be imported from Kova98 database: " + failed_rows_text(failed) + "." +
         kKeepQuestion;
}

using enum ui::ControlKind;
using ui::Alignment;

// Created in this order, which is also the stacking order: the frames come
// last and lie behind everything they frame.
// clang-format off
const ui::ControlDesign kLayout[] = {
    {.name = "st_mess", .kind = StaticText, .rect = {1322, 741, 787, 117}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey, .alignment = Alignment::Right},
    {.name = "cbx_data", .kind = CheckBox, .text = "Data", .rect = {1783, 637, 289, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey},
    {.name = "st_5", .kind = StaticText, .rect = {115, 793, 1107, 73}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey},
    {.name = "cb_2", .kind = CommandButton, .text = "Browse", .rect = {974, 689, 247, 93}, .tab_order = 60,
     .flags = ui::kDisabled},
    {.name = "cb_1", .kind = CommandButton, .text = "Browse", .rect = {974, 453, 247, 93}, .tab_order = 20,
     .flags = ui::kDisabled},
    {.name = "cbx_cls", .kind = CheckBox, .text = "Cluster", .rect = {1783, 521, 289, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey},
    {.name = "cbx_sch", .kind = CheckBox, .text = "School", .rect = {1404, 637, 311, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey},
    {.name = "sle_log", .kind = SingleLineEdit, .text = "Users database", .rect = {115, 689, 837, 93},
     .tab_order = 70, .flags = ui::kDisplayOnly},
    {.name = "st_4", .kind = StaticText, .text = "&Destination Database", .rect = {115, 629, 581, 53},
     .flags = ui::kDisabled, .back_color = ui::kLightGrey, .labels = "sle_log"},
    {.name = "sle_out", .kind = SingleLineEdit, .text = "\\Kova2096\\Kova96.Db", .rect = {115, 453, 837, 93},
     .tab_order = 10, .flags = ui::kDisplayOnly},
    {.name = "st_1", .kind = StaticText, .text = "&Source Database", .rect = {115, 393, 444, 53},
     .flags = ui::kDisabled, .back_color = ui::kLightGrey, .labels = "sle_out"},
    {.name = "cbx_vill", .kind = CheckBox, .text = "Village", .rect = {1404, 521, 311, 77}, .tab_order = 50,
     .flags = ui::kDisabled, .back_color = ui::kLightGrey},
    {.name = "cbx_blk", .kind = CheckBox, .text = "Block", .rect = {1783, 405, 311, 77}, .tab_order = 40,
     .flags = ui::kDisabled, .back_color = ui::kLightGrey},
    {.name = "cbx_dst", .kind = CheckBox, .text = "District", .rect = {1404, 405, 311, 77}, .tab_order = 30,
     .flags = ui::kDisabled, .back_color = ui::kLightGrey},
    {.name = "st_2", .kind = StaticText, .text = "Kova (Rel. 1.2)", .rect = {1038, 165, 1116, 65},
     .flags = ui::kDisabled, .font = {"Arial", 8}, .text_color = ui::kYellow, .back_color = ui::kRed,
     .alignment = Alignment::Right},
    {.name = "st_1a", .kind = StaticText, .text = "Import Codes", .rect = {1047, 37, 1093, 129},
     .flags = ui::kDisabled, .font = {"Times New Roman", 20, 700, true}, .back_color = ui::kLightGrey,
     .alignment = Alignment::Right},
    {.name = "cb_ok", .kind = CommandButton, .text = "Ok", .rect = {1349, 961, 247, 109}, .tab_order = 80,
     .flags = ui::kDefaultButton},
    {.name = "cb_cancel", .kind = CommandButton, .text = "Exit", .rect = {1857, 961, 247, 109}, .tab_order = 90},
    {.name = "gb_priv", .kind = GroupBox, .text = "Code tables...", .rect = {1303, 305, 819, 569},
     .back_color = ui::kLightGrey},
    {.name = "gb_ts", .kind = GroupBox, .text = "Import...", .rect = {78, 305, 1189, 569},
     .back_color = ui::kLightGrey},
    {.name = "gb_2", .kind = GroupBox, .rect = {37, 0, 2135, 1109}, .text_color = 16711680,
     .back_color = ui::kLightGrey},
};
// clang-format on

}  // namespace

w_import::w_import()
    : ui::Window("w_import", kLayout),
      st_mess(bind("st_mess")),
      cbx_data(bind("cbx_data")),
      sle_log(bind("sle_log")),
      cb_ok(bind("cb_ok")),
      cb_cancel(bind("cb_cancel")) {
  set_title("Import codes");
  resizable = true;
  style.rect = {0, 0, 2245, 1253};
  style.back_color = ui::kLightGrey;

  on("open", [this](const ui::Event&) { open(); });
  on("ue_import", [this](const ui::Event&) { ue_import(); });
  cb_ok.on("clicked", [this](const ui::Event&) { cb_ok_clicked(); });
  cb_cancel.on("clicked", [this](const ui::Event&) { close(); });
}

void w_import::open() {
  frame::f_center_screen(*this);
  sle_log.set_text(frame::usr_name() + "'s database");
  post_event("Ue_PostOpen");
}

void w_import::cb_ok_clicked() {
  long isschdata = 0;
  // Not tested: a failed count leaves 0 and skips the first question.
  frame::tran_orcl().select_into(kCountSchools, {}, isschdata);
  if (isschdata > 0 && ui::question_box(kQuestionTitle, kSchoolDataExists, 2) != 1) return;
  if (ui::question_box(kQuestionTitle, kAreYouSure, 1) != 1) return;
  ui::BusyPointer busy;
  trigger_event("Ue_Import");
}

// The run is one transaction: the deletes and every row that goes in. A row
// the main database refuses shows its step's box and undoes only itself, and
// the run goes on. When rows failed, the user decides whether the codes that
// went in are kept; the default undoes the run, and the main database keeps
// exactly the codes it had. A failure that leaves the rest of the run unknown
// (a legacy table that fails while it is read, a refused row that took the
// transaction with it) ends the run and undoes it.
void w_import::ue_import() {
  auto& tran = frame::tran_orcl();
  // Not tested; on the host's open session it keeps the connection as it is.
  tran.connect();

  sql::Transaction p_src;
  if (p_src.connect(connect_options(LegacySettings{})) != sql::kSuccess) {
    ui::message_box(kLegacyTitle, p_src.error_text);
    return;
  }
  // Every legacy table is read once before the codes are deleted, so that an
  // unreadable one stops the run before anything is changed.
  if (!legacy_tables_readable(p_src)) {
    ui::message_box(kLegacyTitle, p_src.error_text);
    p_src.disconnect();
    return;
  }

  // Work the session had pending is committed first, as the run's commit
  // after the deletes always did, so that a rollback undoes the run alone.
  if (tran.commit() != sql::kSuccess) {
    ui::message_box(kLegacyTitle, tran.error_text);
    p_src.disconnect();
    return;
  }

  const std::vector<bool> marks_before = step_marks();
  FailedRows failed(std::size(kSteps), 0);
  const bool run_went_through = copy_codes(p_src, failed);
  p_src.disconnect();
  if (run_went_through && keep_codes(failed))
    show_kept(failed);
  else
    undo_run(marks_before);
}

// The deletes and every step, in the run's transaction; false when the run
// cannot go on.
bool w_import::copy_codes(sql::Transaction& p_src, FailedRows& failed) {
  st_mess.set_text("Erasing information from tables");
  if (!erase_code_tables()) return false;
  ImportVariables v;
  for (std::size_t i = 0; i < std::size(kSteps); ++i)
    if (!run_step(kSteps[i], p_src, v, failed[i])) return false;
  return true;
}

// Commits when every row went in, or when rows failed and the user keeps
// the rest; false when the run is to be undone.
bool w_import::keep_codes(const FailedRows& failed) {
  if (total(failed) > 0 && ui::question_box(kDoneTitle, keep_question(failed), 2) != 1) return false;
  auto& tran = frame::tran_orcl();
  if (tran.commit() == sql::kSuccess) return true;
  ui::message_box(kLegacyTitle, tran.error_text);
  return false;
}

void w_import::show_kept(const FailedRows& failed) {
  cbx_data.set_enabled(true);
  cbx_data.set_checked(true);
  if (total(failed) == 0) {
    ui::message_box(kDoneTitle, std::string(kDone) + ".");
    st_mess.set_text(kDone);
    return;
  }
  ui::message_box(kDoneTitle, std::string(kDoneExcept) + " " + failed_rows_text(failed) + ".");
  st_mess.set_text(std::string(kDoneExcept) + " " + rows_text(total(failed)));
}

// The main database keeps the codes it had, and the marks of this run go.
void w_import::undo_run(const std::vector<bool>& marks_before) {
  auto& tran = frame::tran_orcl();
  const bool rolled_back = tran.rollback() == sql::kSuccess;
  if (!rolled_back) ui::message_box(kLegacyTitle, tran.error_text);
  restore_step_marks(marks_before);
  ui::message_box(kDoneTitle, std::string(kNotDone) + "." + (rolled_back ? kCodesKept : ""));
  st_mess.set_text(kNotDone);
}

bool w_import::legacy_tables_readable(sql::Transaction& p_src) {
  for (const auto& step : kSteps) {
    sql::Cursor cursor = p_src.open_cursor(step.cursor);
    Row row;
    if (p_src.result_code != sql::kSuccess || cursor.fetch(row) == sql::kError) return false;
  }
  return true;
}

// The deletes open the run's transaction; nothing is committed here.
bool w_import::erase_code_tables() {
  auto& tran = frame::tran_orcl();
  for (const char* table : kCodeTables)
    if (tran.execute(std::string("Delete From ") + table) != sql::kSuccess) {
      ui::message_box(kLegacyTitle, tran.error_text);
      return false;
    }
  return true;
}

// Copies one table into the run's transaction, counting in failed the rows
// the main database refused (each after the step's box). False when the run
// cannot go on: the legacy table failed while it was read, or a refused row
// took the run's transaction with it.
bool w_import::run_step(const ImportStep& step, sql::Transaction& p_src, ImportVariables& v, long& failed) {
  st_mess.set_text(step.status);
  sql::Cursor cursor = p_src.open_cursor(step.cursor);
  if (p_src.result_code == sql::kSuccess) fetch_row(cursor, step, v);
  while (p_src.result_code == sql::kSuccess) {
    switch (insert_row(step, v)) {
      case RowOutcome::In:
        break;
      case RowOutcome::Refused:
        ++failed;
        break;
      case RowOutcome::RunEnds:
        return false;
    }
    fetch_row(cursor, step, v);
  }
  if (p_src.result_code == sql::kError) {
    ui::message_box(step.error_title, step.error_prefix + p_src.error_text);
    return false;
  }
  cursor.close();
  if (failed == 0) {
    ui::Control& box = control(step.check_box);
    box.set_checked(true);
    box.set_enabled(true);
  }
  return true;
}

// One legacy row, one insert. The session undoes a failed statement alone on
// every engine (under a savepoint of its own on the server), so a refused row
// takes nothing else with it, unless the engine has undone the whole
// transaction by itself or the connection is gone.
RowOutcome w_import::insert_row(const ImportStep& step, const ImportVariables& v) {
  auto& tran = frame::tran_orcl();
  if (tran.execute(step.insert, bound_values(step, v)) == sql::kSuccess) return RowOutcome::In;
  ui::message_box(step.error_title, step.error_prefix + tran.error_text);
  return tran.transaction_lost() ? RowOutcome::RunEnds : RowOutcome::Refused;
}

std::vector<bool> w_import::step_marks() {
  std::vector<bool> marks;
  for (const auto& step : kSteps) marks.push_back(control(step.check_box).checked());
  return marks;
}

// A mark this run set goes again with the rows it stood for.
void w_import::restore_step_marks(const std::vector<bool>& marks) {
  for (std::size_t i = 0; i < marks.size(); ++i) {
    ui::Control& box = control(kSteps[i].check_box);
    if (box.checked() && !marks[i]) {
      box.set_checked(false);
      box.set_enabled(false);
    }
  }
}

int w_import::wf_insert_school() {
  // The arrow comes back when the function returns: no handler calls it, so
  // no dispatcher would end its hourglass.
  ui::BusyPointer busy;
  auto& tran = frame::tran_orcl();
  Value tyear;
  if (tran.select_into("Select InitYear From Kova2k_District", {}, tyear) != sql::kSuccess) {
    ui::message_box("Error in Declaring A School Cursor", tran.error_text);
    return 0;
  }
  sql::Cursor sch_cur = tran.open_cursor("Select SCHCODE, SCHNAME From KOVA2K_SCHOOL");
  if (tran.result_code != sql::kSuccess) {
    ui::message_box("Error in Opening School Cursor", tran.error_text);
    return 0;
  }
  Value tschcd, tschnm;
  sch_cur.fetch_into(tschcd, tschnm);
  while (tran.result_code == sql::kSuccess) {
    if (!insert_school_rows(tschcd, tschnm, tyear) &&
        ui::question_box("Error in Inserting School: \"" + tschnm.as_text() + "\"",
                         tran.error_text + "\rDo you want to continue ?", 2) != 1)
      return 0;  // nothing committed
    sch_cur.fetch_into(tschcd, tschnm);
  }
  // A school that cannot be read, or rows that cannot be committed, are no
  // run through all schools.
  if (tran.result_code == sql::kError) {
    ui::message_box("Error in Fetching School", tran.error_text);
    return 0;
  }
  sch_cur.close();
  if (tran.commit() != sql::kSuccess) {
    ui::message_box("Error in Committing School Rows", tran.error_text);
    return 0;
  }
  return 1;
}

// One row in each data table; false when an insert failed (each shows its box).
bool w_import::insert_school_rows(const Value& tschcd, const Value& tschnm, const Value& tyear) {
  auto& tran = frame::tran_orcl();
  const std::vector<sql::NamedValue> values = {{"tschcd", tschcd}, {"tyear", tyear}, {"tschnm", tschnm}};
  bool rvalue = true;
  for (const auto& insert : school_row_inserts()) {
    tran.execute(insert.statement, sql::binds_by_name(insert.statement, values));
    if (tran.result_code != sql::kSuccess) {
      ui::message_box(insert.error_title, tran.error_text);
      rvalue = false;
    }
  }
  return rvalue;
}

}  // namespace kova::legacyload

KOVA_MODULE("legacyload", "app_kova_org_importcodes", "w_import", kova::legacyload::w_import,
            {{"Import codes from the legacy database"}})
