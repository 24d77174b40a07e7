// The dump window's layout and handlers: the utility's command line, built, run and its outcome told.
#include "dumptool/w_expinfo.h"

#include <vector>

#include "dumptool/utility_report.h"
#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/os/os.h"
#include "runtime/sql/dump_utility.h"
#include "runtime/ui/layout.h"

namespace kova::dumptool {

using ui::ControlKind;

namespace {

const char* const kTitle = "K O V A 2 0 0 1";
const char* const kCountYears = "Select Count ( Distinct Ac_Year ) From Kova2k_Master";

// What each open number sets up and says.
struct ModeSetup {
  double open_number;
  const char* launcher_label;
  UtilityMode mode;
  const char* title;
  const char* heading;  // st_1a and gb_ts
  const char* program;
  const char* output_label;  // st_1; null keeps the design-time label
  const char* generate_event;
  const char* run_event;
  const char* box_title;  // the question and the success box
  const char* question;
  const char* error_title;
  const char* done;
  const char* running;  // the status line until the utility tells its progress
};

const ModeSetup kModes[] = {
    {1, "Export database to a dump file", UtilityMode::Export, "Export Database to .Dmp format", "Export Database", "Exp.Exe", nullptr,
     "ue_generate_backupscript", "ue_backup", "Export database", "Are you sure to export database ?",
     "Error in exporting database", "Database successfully exported.", "Exporting database..."},
    {2, "Import database from a dump file", UtilityMode::Import, "Import Database from .Dmp format", "Import Database", "Imp.Exe", "Input file",
     "ue_generate_restorescript", "ue_restore", "Import database", "Are you sure to import database ?",
     "Error in importing database", "Database successfully imported.", "Importing database..."},
};

std::vector<frame::LauncherEntry> launcher_entries() {
  std::vector<frame::LauncherEntry> entries;
  for (const auto& m : kModes) entries.push_back({m.launcher_label, m.open_number});
  return entries;
}

const ModeSetup& setup_of(UtilityMode mode) { return mode == UtilityMode::Export ? kModes[0] : kModes[1]; }

// The mode of the open number, looked up afresh by each handler; null for none.
const ModeSetup* opened_mode() {
  auto number = frame::message().open_number;
  if (!number) return nullptr;
  for (const auto& m : kModes)
    if (*number == m.open_number) return &m;
  return nullptr;
}

// Exactly one scope box stays ticked: ticking one unticks the others,
// unticking one ticks its fallback.
struct ScopeRule {
  const char* clicked;
  std::vector<const char*> untick_when_ticked;
  const char* tick_when_unticked;
};

const ScopeRule kScopeRules[] = {
    {"cbx_user", {"cbx_full", "cbx_tbls"}, "cbx_tbls"},
    {"cbx_tbls", {"cbx_full", "cbx_user"}, "cbx_full"},
    {"cbx_full", {"cbx_tbls", "cbx_user"}, "cbx_tbls"},
};

struct FilePicker {
  const char* button;
  const char* target;
  const char* extension;
  const char* filter;
};

const FilePicker kFilePickers[] = {
    {"cb_3", "sle_exe", "Exe", "Executable Files (*.Exe),*.Exe"},
    {"cb_1", "sle_out", "DMP", "Export Files (*.DMP),*.DMP"},
    {"cb_2", "sle_log", "LOG", "Log Files (*.LOG),*.LOG"},
};

// "14Dec2010": two-digit day, three-letter month, four-digit year.
std::string date_string(const Date& d) {
  return os::format_date(d, "dd") + os::format_date(d, "mmm") + os::format_date(d, "yyyy");
}

using enum ui::ControlKind;
using ui::Alignment;

// Created in this order, which is also the stacking order: the frames and the
// picture come last and lie behind everything they frame.
// clang-format off
const ui::ControlDesign kLayout[] = {
    {.name = "mle_cmdline", .kind = MultiLineEdit, .rect = {78, 849, 1783, 245}, .tab_order = 80,
     .flags = ui::kDisplayOnly | ui::kVScroll},
    {.name = "cb_3", .kind = CommandButton, .text = "Browse", .rect = {974, 357, 247, 93}, .tab_order = 110},
    {.name = "st_3", .kind = StaticText, .text = "&Executable File", .rect = {115, 301, 444, 53},
     .flags = ui::kDisabled, .labels = "sle_exe"},
    {.name = "sle_exe", .kind = SingleLineEdit, .text = "Exp.Exe", .rect = {115, 357, 837, 93}, .tab_order = 120},
    {.name = "cbx_user", .kind = CheckBox, .text = "User", .rect = {1468, 701, 343, 77}, .flags = ui::kTicked},
    {.name = "st_5", .kind = StaticText, .rect = {115, 845, 1107, 73}, .flags = ui::kDisabled},
    {.name = "st_yr", .kind = StaticText, .text = "Academic &Year", .rect = {243, 969, 385, 77},
     .flags = ui::kHidden | ui::kDisabled, .font = {"Arial", 8}, .back_color = ui::kLightGrey},
    {.name = "cb_2", .kind = CommandButton, .text = "Browse", .rect = {974, 693, 247, 93}, .tab_order = 70},
    {.name = "cb_1", .kind = CommandButton, .text = "Browse", .rect = {974, 525, 247, 93}, .tab_order = 20},
    {.name = "cbx_cons", .kind = CheckBox, .text = "Constraints", .rect = {1468, 609, 343, 77},
     .flags = ui::kTicked},
    {.name = "cbx_rows", .kind = CheckBox, .text = "Rows", .rect = {1829, 609, 252, 77}, .flags = ui::kTicked},
    {.name = "sle_log", .kind = SingleLineEdit, .text = "ExpLog.Log", .rect = {115, 693, 837, 93}, .tab_order = 130},
    {.name = "st_4", .kind = StaticText, .text = "&Log File", .rect = {115, 633, 444, 53}, .flags = ui::kDisabled,
     .labels = "sle_log"},
    {.name = "sle_out", .kind = SingleLineEdit, .text = "ExpDat.Dmp", .rect = {115, 525, 837, 93}, .tab_order = 10},
    {.name = "st_1", .kind = StaticText, .text = "&Output File", .rect = {115, 465, 444, 53}, .flags = ui::kDisabled,
     .labels = "sle_out"},
    {.name = "cbx_tbls", .kind = CheckBox, .text = "Tables", .rect = {1829, 517, 252, 77}, .tab_order = 100},
    {.name = "cbx_ownr", .kind = CheckBox, .text = "Ignore", .rect = {1829, 425, 252, 77}, .tab_order = 90},
    {.name = "cbx_full", .kind = CheckBox, .text = "Full", .rect = {1829, 333, 252, 77}, .tab_order = 60},
    {.name = "cbx_indx", .kind = CheckBox, .text = "Indexes", .rect = {1468, 517, 343, 77}, .tab_order = 50,
     .flags = ui::kTicked},
    {.name = "cbx_grants", .kind = CheckBox, .text = "Grants", .rect = {1468, 425, 343, 77}, .tab_order = 40,
     .flags = ui::kTicked},
    {.name = "cbx_cmp", .kind = CheckBox, .text = "Compress", .rect = {1468, 333, 343, 77}, .tab_order = 30,
     .flags = ui::kTicked},
    {.name = "st_2", .kind = StaticText, .text = "Kova (Rel. 2010)", .rect = {961, 165, 1157, 65},
     .flags = ui::kDisabled, .font = {"Arial", 8}, .text_color = ui::kYellow, .back_color = ui::kRed,
     .alignment = Alignment::Right},
    {.name = "st_1a", .kind = StaticText, .text = "Export Database", .rect = {993, 37, 1093, 129},
     .flags = ui::kDisabled, .font = {"Times New Roman", 20, 700, true}, .alignment = Alignment::Right},
    {.name = "cb_ok", .kind = CommandButton, .text = "Ok", .rect = {1875, 857, 247, 109}, .tab_order = 140,
     .flags = ui::kDefaultButton | ui::kOnTop},
    {.name = "cb_cancel", .kind = CommandButton, .text = "E&xit", .rect = {1875, 977, 247, 109}, .tab_order = 150,
     .flags = ui::kOnTop},
    {.name = "gb_priv", .kind = GroupBox, .text = "Control Options...", .rect = {1409, 237, 705, 585}},
    {.name = "gb_ts", .kind = GroupBox, .text = "Export...", .rect = {78, 237, 1189, 585}},
    {.name = "p_1", .kind = Picture, .rect = {0, 533, 2807, 665}, .picture = "c:\\kova2001\\kova2010.bmp"},
};
// clang-format on

}  // namespace

w_expinfo::w_expinfo()
    : ui::Window("w_expinfo", kLayout),
      mle_cmdline(bind("mle_cmdline")),
      cb_3(bind("cb_3")),
      sle_exe(bind("sle_exe")),
      cbx_user(bind("cbx_user")),
      cb_2(bind("cb_2")),
      cb_1(bind("cb_1")),
      sle_log(bind("sle_log")),
      sle_out(bind("sle_out")),
      st_1(bind("st_1")),
      cbx_tbls(bind("cbx_tbls")),
      cbx_full(bind("cbx_full")),
      st_1a(bind("st_1a")),
      cb_ok(bind("cb_ok")),
      cb_cancel(bind("cb_cancel")),
      gb_ts(bind("gb_ts")) {
  style.rect = {353, 309, 2241, 1293};
  style.back_color = ui::kWhite;
  resizable = true;

  on("open", [this](const ui::Event&) { open(); });
  on("ue_postopen", [this](const ui::Event&) { ue_postopen(); });
  on("ue_generate_backupscript", [this](const ui::Event&) { generate(UtilityMode::Export); });
  on("ue_generate_restorescript", [this](const ui::Event&) { generate(UtilityMode::Import); });
  on("ue_backup", [this](const ui::Event&) { run_utility(UtilityMode::Export); });
  on("ue_restore", [this](const ui::Event&) { run_utility(UtilityMode::Import); });
  for (ui::Control* box : {&cbx_user, &cbx_tbls, &cbx_full})
    box->on("clicked", [this, box](const ui::Event&) { scope_clicked(*box); });
  for (ui::Control* button : {&cb_3, &cb_1, &cb_2})
    button->on("clicked", [this, button](const ui::Event&) { pick_file(*button); });
  cb_cancel.on("clicked", [this](const ui::Event&) { close(); });
  cb_ok.on("clicked", [this](const ui::Event&) { cb_ok_clicked(); });
}

void w_expinfo::open() {
  frame::f_center_screen(*this);
  const ModeSetup* m = opened_mode();
  if (!m) return;
  set_title(m->title);
  st_1a.set_text(m->heading);
  gb_ts.set_text(m->heading);
  sle_exe.set_text(m->program);
  if (m->output_label) st_1.set_text(m->output_label);
  if (m->mode == UtilityMode::Export) {
    const std::string date = date_string(os::today());
    sle_out.set_text("ExpDat_" + date + ".Dmp");
    sle_log.set_text("ExpDat_" + date + ".Log");
    post_event("ue_postopen");
  } else {
    trigger_event(m->generate_event);
  }
}

// Export only: without an academic year in the master table there is nothing
// worth dumping, so OK goes dead for the rest of the window's life.
void w_expinfo::ue_postopen() {
  ui::BusyPointer busy;
  long cnt_yr = 0;
  auto& tran = frame::tran_orcl();
  tran.select_into(kCountYears, {}, cnt_yr);
  if (cnt_yr > 0) {
    if (tran.result_code != 0) {
      ui::message_box(kTitle, tran.error_text);
      return;
    }
    trigger_event("ue_generate_backupscript");
  } else {
    ui::message_box(kTitle, "There are no records in master table.");
    cb_ok.set_enabled(false);
  }
}

void w_expinfo::scope_clicked(ui::Control& box) {
  for (const auto& rule : kScopeRules) {
    if (box.name() != rule.clicked) continue;
    if (box.checked()) {
      for (const char* other : rule.untick_when_ticked) control(other).set_checked(false);
    } else {
      control(rule.tick_when_unticked).set_checked(true);
    }
  }
}

void w_expinfo::pick_file(ui::Control& button) {
  for (const auto& picker : kFilePickers) {
    if (button.name() != picker.button) continue;
    os::FileOpenRequest request;
    request.title = "Select File";
    request.extension = picker.extension;
    request.filter = picker.filter;
    if (os::get_file_open_name(request) == 1) control(picker.target).set_text(request.path);
  }
}

void w_expinfo::cb_ok_clicked() {
  if (const ModeSetup* m = opened_mode()) trigger_event(m->run_event);
}

UtilityInputs w_expinfo::inputs() {
  UtilityInputs in;
  in.program = sle_exe.text();
  in.dump_file = sle_out.text();
  in.log_file = sle_log.text();
  in.user_name = frame::usr_name();
  in.password = frame::usr_pass();
  in.connect_string = frame::cnt_string();
  for (const auto& c : controls())
    if (c->kind() == ControlKind::CheckBox && c->checked()) in.ticked.insert(c->name());
  return in;
}

void w_expinfo::generate(UtilityMode mode) { mle_cmdline.set_text(shown_command_line(mode, inputs())); }

// The window waits for the utility, with its table lines in the status
// line, and tells its real outcome: the success box only when it exits 0,
// otherwise why, with the files named in full. The toolkit's own utility
// gets the password through its environment, never in its command line.
void w_expinfo::run_utility(UtilityMode mode) {
  const ModeSetup& m = setup_of(mode);
  const UtilityInputs in = inputs();
  const auto mapped = os::mapped_program(frame::trim(in.program));
  const bool ours = mapped && mapped->password_from_environment;
  const std::string command_line =
      utility_command_line(mode, in, ours ? PasswordPlace::Environment : PasswordPlace::CommandLine);
  if (ui::question_box(m.box_title, m.question, 1) != 1) return;
  os::Environment environment;
  if (ours) environment.emplace_back(sql::dump_utility::kPasswordVariable, in.password);

  const std::string status_before = status_text();
  const std::string dump_file = full_path(frame::trim(in.dump_file)), log_file = full_path(frame::trim(in.log_file));
  const LogBeforeRun log(log_file);
  const Credentials credentials{in.user_name, in.password};
  UtilityOutput output;
  ui::BusyPointer busy;
  set_micro_help(m.running);
  os::ProgramWatch watch;
  watch.on_line = [&](const std::string& line) {
    output.add(line);
    if (is_progress_line(line)) set_micro_help(without_password(frame::trim(line), credentials));
  };
  watch.on_wait = [] { ui::keep_painting(); };
  std::string why;
  const int status = os::run_and_watch(command_line, environment, watch, &why);
  busy.end();

  if (status == -1) {
    set_micro_help(status_before);
    ui::message_box(m.error_title, shown_command_line(mode, in));
  } else if (status == sql::dump_utility::kDone) {
    set_micro_help(m.done);
    ui::message_box(m.box_title, m.done);
  } else {
    set_micro_help(m.error_title);
    FailureReport report{frame::trim(in.program), status, output.reason(log.text_written_since()), dump_file,
                         log_file};
    if (!why.empty()) report.reason.push_back(why);
    ui::message_box(m.error_title, failure_text(report, credentials));
  }
}

}  // namespace kova::dumptool

KOVA_MODULE("dumptool", "app_kova_org_expimp", "w_expinfo", kova::dumptool::w_expinfo,
            kova::dumptool::launcher_entries())
