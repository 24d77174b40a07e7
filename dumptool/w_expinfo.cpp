#include "dumptool/w_expinfo.h"

#include <vector>

#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/os/os.h"

namespace kova::dumptool {

using ui::ControlKind;

namespace {

const char* const kTitle = "K O V A 2 0 0 1";
const char* const kCountYears = "Select Count ( Distinct Ac_Year ) From Kova2k_Master";

// What each open number sets up and says.
struct ModeSetup {
  double open_number;
  UtilityMode mode;
  const char* title;
  const char* heading;       // st_1a and gb_ts
  const char* program;
  const char* output_label;  // st_1; null keeps the design-time label
  const char* generate_event;
  const char* run_event;
  const char* box_title;     // the question and the success box
  const char* question;
  const char* error_title;
  const char* done;
};

const ModeSetup kModes[] = {
    {1, UtilityMode::Export, "Export Database to .Dmp format", "Export Database", "Exp.Exe", nullptr,
     "ue_generate_backupscript", "ue_backup", "Export database", "Are you sure to export database ?",
     "Error in exporting database", "Database successfully exported."},
    {2, UtilityMode::Import, "Import Database from .Dmp format", "Import Database", "Imp.Exe", "Input file",
     "ue_generate_restorescript", "ue_restore", "Import database", "Are you sure to import database ?",
     "Error in importing database", "Database successfully imported."},
};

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

}  // namespace

w_expinfo::w_expinfo()
    : ui::Window("w_expinfo"),
      mle_cmdline(add("mle_cmdline", ControlKind::MultiLineEdit)
                      .at(78, 849, 1783, 245)
                      .with_tab_order(80)
                      .as_display_only()
                      .with_vscroll()),
      cb_3(add("cb_3", ControlKind::CommandButton).with_text("Browse").at(974, 357, 247, 93).with_tab_order(110)),
      st_3(add("st_3", ControlKind::StaticText)
               .with_text("&Executable File")
               .at(115, 301, 444, 53)
               .labels("sle_exe")
               .disabled()),
      sle_exe(add("sle_exe", ControlKind::SingleLineEdit)
                  .with_text("Exp.Exe")
                  .at(115, 357, 837, 93)
                  .with_tab_order(120)),
      cbx_user(add("cbx_user", ControlKind::CheckBox).with_text("User").at(1468, 701, 343, 77).ticked()),
      st_5(add("st_5", ControlKind::StaticText).at(115, 845, 1107, 73).disabled()),
      st_yr(add("st_yr", ControlKind::StaticText)
                .with_text("Academic &Year")
                .at(243, 969, 385, 77)
                .with_font("Arial", 8)
                .with_colors(ui::kBlack, ui::kLightGrey)
                .hidden()
                .disabled()),
      cb_2(add("cb_2", ControlKind::CommandButton).with_text("Browse").at(974, 693, 247, 93).with_tab_order(70)),
      cb_1(add("cb_1", ControlKind::CommandButton).with_text("Browse").at(974, 525, 247, 93).with_tab_order(20)),
      cbx_cons(add("cbx_cons", ControlKind::CheckBox).with_text("Constraints").at(1468, 609, 343, 77).ticked()),
      cbx_rows(add("cbx_rows", ControlKind::CheckBox).with_text("Rows").at(1829, 609, 252, 77).ticked()),
      sle_log(add("sle_log", ControlKind::SingleLineEdit)
                  .with_text("ExpLog.Log")
                  .at(115, 693, 837, 93)
                  .with_tab_order(130)),
      st_4(add("st_4", ControlKind::StaticText)
               .with_text("&Log File")
               .at(115, 633, 444, 53)
               .labels("sle_log")
               .disabled()),
      sle_out(add("sle_out", ControlKind::SingleLineEdit)
                  .with_text("ExpDat.Dmp")
                  .at(115, 525, 837, 93)
                  .with_tab_order(10)),
      st_1(add("st_1", ControlKind::StaticText)
               .with_text("&Output File")
               .at(115, 465, 444, 53)
               .labels("sle_out")
               .disabled()),
      cbx_tbls(add("cbx_tbls", ControlKind::CheckBox).with_text("Tables").at(1829, 517, 252, 77).with_tab_order(100)),
      cbx_ownr(add("cbx_ownr", ControlKind::CheckBox).with_text("Ignore").at(1829, 425, 252, 77).with_tab_order(90)),
      cbx_full(add("cbx_full", ControlKind::CheckBox).with_text("Full").at(1829, 333, 252, 77).with_tab_order(60)),
      cbx_indx(add("cbx_indx", ControlKind::CheckBox)
                   .with_text("Indexes")
                   .at(1468, 517, 343, 77)
                   .with_tab_order(50)
                   .ticked()),
      cbx_grants(add("cbx_grants", ControlKind::CheckBox)
                     .with_text("Grants")
                     .at(1468, 425, 343, 77)
                     .with_tab_order(40)
                     .ticked()),
      cbx_cmp(add("cbx_cmp", ControlKind::CheckBox)
                  .with_text("Compress")
                  .at(1468, 333, 343, 77)
                  .with_tab_order(30)
                  .ticked()),
      st_2(add("st_2", ControlKind::StaticText)
               .with_text("Kova (Rel. 2010)")
               .at(961, 165, 1157, 65)
               .with_font("Arial", 8)
               .with_alignment(ui::Alignment::Right)
               .with_colors(ui::kYellow, ui::kRed)
               .disabled()),
      st_1a(add("st_1a", ControlKind::StaticText)
                .with_text("Export Database")
                .at(993, 37, 1093, 129)
                .with_font("Times New Roman", 20, 700, true)
                .with_alignment(ui::Alignment::Right)
                .disabled()),
      cb_ok(add("cb_ok", ControlKind::CommandButton)
                .with_text("Ok")
                .at(1875, 857, 247, 109)
                .with_tab_order(140)
                .as_default_button()
                .kept_on_top()),
      cb_cancel(add("cb_cancel", ControlKind::CommandButton)
                    .with_text("E&xit")
                    .at(1875, 977, 247, 109)
                    .with_tab_order(150)
                    .kept_on_top()),
      gb_priv(add("gb_priv", ControlKind::GroupBox).with_text("Control Options...").at(1409, 237, 705, 585)),
      gb_ts(add("gb_ts", ControlKind::GroupBox).with_text("Export...").at(78, 237, 1189, 585)),
      p_1(add("p_1", ControlKind::Picture).with_picture("c:\\kova2001\\kova2010.bmp").at(0, 533, 2807, 665)) {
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

// The utility runs beside the window: success means it started, not that the
// dump is done; its own log tells the rest. The toolkit's own utility gets
// the password through its environment, never in its command line.
void w_expinfo::run_utility(UtilityMode mode) {
  const ModeSetup& m = setup_of(mode);
  const UtilityInputs in = inputs();
  const auto mapped = os::mapped_program(frame::trim(in.program));
  const bool ours = mapped && mapped->password_from_environment;
  const std::string command_line =
      utility_command_line(mode, in, ours ? PasswordPlace::Environment : PasswordPlace::CommandLine);
  if (ui::question_box(m.box_title, m.question, 1) != 1) return;
  os::Environment environment;
  if (ours) environment.emplace_back("KOVA_PASSWORD", in.password);
  if (os::run(command_line, environment) != 1) {
    ui::message_box(m.error_title, shown_command_line(mode, in));
    return;
  }
  ui::message_box(m.box_title, m.done);
}

}  // namespace kova::dumptool

KOVA_MODULE("dumptool", "app_kova_org_expimp", "w_expinfo", kova::dumptool::w_expinfo)
