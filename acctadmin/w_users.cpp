// The account window's layout and handlers: create, drop and modify an account.
#include "acctadmin/w_users.h"

#include <functional>

#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/ui/layout.h"

namespace kova::acctadmin {

// What the mode code of the opening decides.
struct Mode {
  const char* code;
  const char* title;      // window title and frame text
  const char* operation;  // the event OK triggers
  const char* help_keyword;
};

namespace {

const Mode kModes[] = {
    {"CU", "Create user", "Ue_Create_User", "CREATE USER"},
    {"DU", "Drop user", "Ue_Remove_User", "DROP USER"},
    {"AU", "Modify user", "Ue_Alter_User", "ALTER USER"},
};

// The launcher lists each mode by its title; every mode needs an engine with accounts.
std::vector<frame::LauncherEntry> launcher_entries() {
  std::vector<frame::LauncherEntry> entries;
  for (const auto& m : kModes) entries.push_back({m.title, {}, std::string(m.code), true});
  return entries;
}

const char* const kHelpFile = "\\Kova2001\\KovaAsst\\Orgniser\\OrgnOrcl.Hlp";
const char* const kTablespaces = "Select Tablespace_Name From Dba_Tablespaces Where Tablespace_Name ! ='SYSTEM' ";
const char* const kHeldRoles = "Select Granted_Role From User_Role_Privs ";
const char* const kDefaultTablespace = "Select Default_Tablespace From user_users ";
const char* const kNameChanged = "ue_usrname_changed";
// The new password's field check, which the modify operation gives too.
const char* const kNewPasswordTitle = "Alter user";
const char* const kNewPasswordRefusal = "Invalid password. Pl. enter a valid password.";

// A confirmation goes on only on Yes, and No is its default button.
bool confirmed(const std::string& title, const std::string& text) { return ui::question_box(title, text, 2) == 1; }

std::string quoted_name(const std::string& name) { return "'" + name + "'"; }

// The first column of each row until a fetch brings none; an error ends it the same way, unreported.
void for_each_fetched(const char* query, const std::function<void(const std::string&)>& use) {
  auto& tran = frame::tran_orcl();
  sql::Cursor cursor = tran.open_cursor(query);
  std::string value;
  cursor.fetch_into(value);
  while (tran.result_code == sql::kSuccess) {
    use(value);
    cursor.fetch_into(value);
  }
  cursor.close();
}

using enum ui::ControlKind;
using ui::Alignment;

// Every role and privilege starts granted.
constexpr unsigned kGrantBox = ui::kTicked | ui::kOnTop;

// Created in this order, which is also the stacking order. The frames of the
// roles and privileges come before their boxes, which are kept on top so that
// they stay above the frames and the picture.
// clang-format off
const ui::ControlDesign kLayout[] = {
    {.name = "ddlb_ts", .kind = DropDownList, .rect = {755, 381, 1317, 673}, .tab_order = 40, .flags = ui::kVScroll},
    {.name = "gb_priv", .kind = GroupBox, .text = "Privileges...", .rect = {1253, 529, 819, 365}},
    {.name = "gb_roles", .kind = GroupBox, .text = "Roles...", .rect = {119, 729, 1093, 165}},
    {.name = "st_4", .kind = StaticText, .text = "New password", .rect = {801, 557, 330, 53}},
    {.name = "st_1", .kind = StaticText, .text = "Default tablespace", .rect = {1207, 321, 417, 53}},
    {.name = "sle_tspace", .kind = SingleLineEdit, .rect = {755, 381, 1317, 93}, .tab_order = 50},
    {.name = "sle_usrnewpass", .kind = SingleLineEdit, .rect = {727, 617, 476, 93}, .tab_order = 120,
     .flags = ui::kPassword | ui::kDisabled},
    {.name = "sle_usroldpass", .kind = SingleLineEdit, .rect = {119, 617, 476, 93}, .tab_order = 30,
     .flags = ui::kPassword},
    {.name = "cbx_pass", .kind = CheckBox, .text = "Change &password", .rect = {119, 533, 490, 77}, .tab_order = 20,
     .flags = ui::kDisabled},
    {.name = "st_3", .kind = StaticText, .text = "User &name", .rect = {119, 321, 444, 53}, .labels = "sle_usrname"},
    {.name = "sle_usrname", .kind = SingleLineEdit, .rect = {119, 381, 563, 93}, .tab_order = 10},
    {.name = "st_2", .kind = StaticText, .text = "Kova", .rect = {1038, 165, 1116, 65}, .font = {"Arial", 8},
     .text_color = ui::kYellow, .back_color = ui::kRed, .alignment = Alignment::Right},
    {.name = "st_1a", .kind = StaticText, .text = "Users Settings", .rect = {1047, 37, 1093, 129},
     .font = {"Times New Roman", 20, 700, true}, .alignment = Alignment::Right},
    {.name = "cb_ok", .kind = CommandButton, .text = "&Ok", .rect = {1879, 973, 247, 109}, .tab_order = 160,
     .flags = ui::kDefaultButton | ui::kOnTop | ui::kDisabled},
    {.name = "cb_cancel", .kind = CommandButton, .text = "Cancel", .rect = {78, 973, 247, 109}, .tab_order = 170,
     .flags = ui::kOnTop},
    {.name = "gb_1", .kind = GroupBox, .rect = {78, 253, 2049, 689}},
    {.name = "cbx_cnct", .kind = CheckBox, .text = "&Connect", .rect = {174, 793, 289, 77}, .tab_order = 60,
     .flags = kGrantBox},
    {.name = "cbx_res", .kind = CheckBox, .text = "&Resource", .rect = {549, 793, 311, 77}, .tab_order = 70,
     .flags = kGrantBox},
    {.name = "cbx_dba", .kind = CheckBox, .text = "D&BA", .rect = {947, 793, 197, 77}, .tab_order = 80,
     .flags = kGrantBox},
    {.name = "cbx_create", .kind = CheckBox, .text = "Cre&ate", .rect = {1354, 597, 311, 77}, .tab_order = 90,
     .flags = kGrantBox},
    {.name = "cbx_drop", .kind = CheckBox, .text = "Dr&op", .rect = {1354, 697, 311, 77}, .tab_order = 100,
     .flags = kGrantBox},
    {.name = "cbx_upd", .kind = CheckBox, .text = "&Update", .rect = {1354, 797, 311, 77}, .tab_order = 110,
     .flags = kGrantBox},
    {.name = "cbx_sel", .kind = CheckBox, .text = "&Select", .rect = {1733, 797, 284, 77}, .tab_order = 150,
     .flags = kGrantBox},
    {.name = "cbx_ins", .kind = CheckBox, .text = "&Insert", .rect = {1733, 697, 270, 77}, .tab_order = 140,
     .flags = kGrantBox},
    {.name = "cbx_delete", .kind = CheckBox, .text = "&Delete", .rect = {1733, 597, 302, 77}, .tab_order = 130,
     .flags = kGrantBox},
    {.name = "p_1", .kind = Picture, .rect = {0, 485, 2807, 665}, .picture = "c:\\kova2001\\kova2010.bmp"},
};
// clang-format on

}  // namespace

w_users::w_users()
    : ui::Window("w_users", kLayout),
      ddlb_ts(bind("ddlb_ts")),
      sle_tspace(bind("sle_tspace")),
      sle_usrnewpass(bind("sle_usrnewpass")),
      sle_usroldpass(bind("sle_usroldpass")),
      cbx_pass(bind("cbx_pass")),
      sle_usrname(bind("sle_usrname")),
      cb_ok(bind("cb_ok")),
      cb_cancel(bind("cb_cancel")),
      gb_1(bind("gb_1")),
      cbx_cnct(bind("cbx_cnct")),
      cbx_res(bind("cbx_res")),
      cbx_dba(bind("cbx_dba")),
      cbx_create(bind("cbx_create")),
      cbx_drop(bind("cbx_drop")),
      cbx_upd(bind("cbx_upd")),
      cbx_sel(bind("cbx_sel")),
      cbx_ins(bind("cbx_ins")),
      cbx_delete(bind("cbx_delete")),
      roles_{{cbx_cnct, "CONNECT"}, {cbx_dba, "DBA"}, {cbx_res, "RESOURCE"}},
      privileges_{{cbx_create, "CREATE TABLE"},  {cbx_drop, "DROP ANY TABLE"},  {cbx_delete, "DELETE ANY TABLE"},
                  {cbx_sel, "SELECT ANY TABLE"}, {cbx_ins, "INSERT ANY TABLE"}, {cbx_upd, "UPDATE ANY TABLE"}} {
  style.rect = {353, 309, 2245, 1253};
  resizable = true;

  ddlb_ts.on("constructor", [this](const ui::Event&) { ddlb_ts_constructor(); });
  on("open", [this](const ui::Event&) { open(); });
  on("ue_postopen", [this](const ui::Event&) { ue_postopen(); });
  ddlb_ts.on("selectionchanged", [this](const ui::Event&) { ddlb_ts_selectionchanged(); });
  for (bool losing_focus : {true, false}) {
    const char* event = losing_focus ? "losefocus" : "modified";
    sle_tspace.on(event, [this, losing_focus](const ui::Event&) {
      require_text(sle_tspace, losing_focus, "Tablespace name",
                   "Invalid tablespace name. Pl. enter a valid tablespace name.");
    });
    sle_usrnewpass.on(event, [this, losing_focus](const ui::Event&) {
      require_text(sle_usrnewpass, losing_focus, kNewPasswordTitle, kNewPasswordRefusal);
    });
  }
  sle_usrname.on("ue_keydown", [this](const ui::Event&) {
    copy_name_to_password();
    // The key is not in the text yet: look again once it is.
    post_event(kNameChanged);
  });
  sle_usrname.on("modified", [this](const ui::Event&) {
    copy_name_to_password();
    refresh_drop_ok();
  });
  on(kNameChanged, [this](const ui::Event&) { refresh_drop_ok(); });
  cbx_pass.on("clicked", [this](const ui::Event&) { cbx_pass_clicked(); });
  cb_ok.on("clicked", [this](const ui::Event&) { cb_ok_clicked(); });
  cb_cancel.on("clicked", [this](const ui::Event&) { close(); });
  on("other", [this](const ui::Event& e) { other(e.key); });
  on("ue_create_user", [this](const ui::Event&) { ue_create_user(); });
  on("ue_remove_user", [this](const ui::Event&) { ue_remove_user(); });
  on("ue_alter_user", [this](const ui::Event&) { ue_alter_user(); });
}

// The mode is looked up afresh by every handler that depends on it; null for no mode.
const Mode* w_users::mode() {
  const auto& code = frame::message().open_text;
  if (!code) return nullptr;
  for (const auto& m : kModes)
    if (*code == m.code) return &m;
  return nullptr;
}

void w_users::ddlb_ts_constructor() {
  for_each_fetched(kTablespaces, [this](const std::string& ts_name) { ddlb_ts.add_item(ts_name); });
}

void w_users::open() {
  frame::f_center_screen(*this);
  const Mode* m = mode();
  std::string code = m ? m->code : "";
  if (m) gb_1.set_text(m->title);
  if (code == "DU") {
    for (ui::Control* c : {&cbx_cnct, &cbx_dba, &cbx_res, &cbx_create, &cbx_delete, &cbx_drop, &cbx_ins, &cbx_sel,
                           &cbx_upd, &ddlb_ts, &sle_tspace, &sle_usroldpass})
      c->set_enabled(false);
  } else if (code == "AU") {
    for (ui::Control* c : {&sle_usrname, &sle_tspace, &ddlb_ts, &sle_usroldpass}) c->set_enabled(false);
    cbx_pass.set_enabled(true);
    sle_usrname.set_text(frame::usr_name());
    sle_usroldpass.set_text(frame::usr_pass());
    trigger_event("Ue_PostOpen");
    // The account is the host's, so there is nothing more to wait for.
    cb_ok.set_enabled(true);
  }
  set_title(m ? m->title : "");
}

// Boxes start ticked and are only ever ticked here, so a role the account
// lacks still shows ticked. Neither query reports a failure.
void w_users::ue_postopen() {
  for_each_fetched(kHeldRoles, [this](const std::string& trole) {
    for (const auto& g : roles_)
      if (trole == g.name) g.box.set_checked(true);
  });
  ddlb_ts.set_visible(false);
  std::string tablespace = sle_tspace.text();
  frame::tran_orcl().select_into(kDefaultTablespace, {}, tablespace);
  sle_tspace.set_text(tablespace);
}

void w_users::ddlb_ts_selectionchanged() {
  std::string picked = frame::trim(ddlb_ts.text());
  if (picked.empty()) {
    ui::message_box("Create user", "Please select a tablespace name.");
    return;
  }
  sle_tspace.set_text(picked);
  cb_ok.set_enabled(true);
}

// A changed text is checked as it is committed and the focus sent back; the
// losefocus that follows finds the field focused again and need not repeat it.
void w_users::require_text(ui::Control& field, bool losing_focus, const char* title, const char* text) {
  if (losing_focus && focused() == &field) return;
  if (!frame::trim(field.text()).empty()) return;
  ui::message_box(title, text);
  field.set_focus();
}

// Untrimmed; on a key-down the text does not hold the key yet.
void w_users::copy_name_to_password() { sle_usroldpass.set_text(sle_usrname.text()); }

// In Drop mode nothing else names the account, so OK follows the name field.
void w_users::refresh_drop_ok() {
  const Mode* m = mode();
  if (m && std::string(m->code) == "DU") cb_ok.set_enabled(!frame::trim(sle_usrname.text()).empty());
}

void w_users::cbx_pass_clicked() {
  if (cbx_pass.checked()) {
    sle_usrnewpass.set_enabled(true);
    sle_usrnewpass.set_focus();
  } else {
    sle_usrnewpass.set_enabled(false);
  }
}

void w_users::cb_ok_clicked() {
  if (const Mode* m = mode()) trigger_event(m->operation);
  cb_cancel.set_text("Exit");
}

void w_users::other(os::Key key) {
  if (key != os::Key::F1 || !os::file_exists(kHelpFile)) return;
  if (const Mode* m = mode()) os::show_help(kHelpFile, m->help_keyword);
}

// ---- the account operations ------------------------------------------------

// Names cannot be bound into these statements: each must be a plain
// identifier, and a password must fit between double quotes.
bool w_users::inputs_valid(const std::string& title, const std::vector<Input>& inputs) {
  for (const auto& in : inputs) {
    if (in.is_password ? sql::is_quotable_password(in.value) : sql::is_oracle_identifier(in.value)) continue;
    ui::message_box(title, in.is_password ? std::string("Invalid ") + in.field +
                                                ": use 1 to 30 characters, and no double quote (\")."
                                          : std::string("Invalid ") + in.field + " " + quoted_name(in.value) +
                                                ": use a letter first, then letters, digits, _, $ or #, at most 30 "
                                                "characters, and no reserved word.");
    return false;
  }
  return true;
}

// Sends one statement and reports its outcome; true when it succeeded.
bool w_users::send(const sql::AccountStatement& statement, const std::string& error_title,
                   const std::string& success_title, const std::string& success_text) {
  auto& tran = frame::tran_orcl();
  if (tran.execute_account(statement) != sql::kSuccess) {
    ui::message_box(error_title, tran.error_text);
    return false;
  }
  ui::message_box(success_title, success_text);
  return true;
}

std::vector<std::string> w_users::ticked_names(const std::vector<Grantable>& boxes) {
  std::vector<std::string> names;
  for (const auto& g : boxes)
    if (g.box.checked()) names.push_back(g.name);
  return names;
}

// Both grants are sent whatever the other's outcome; unticked boxes revoke nothing.
void w_users::grant_ticked(const std::string& name, const std::string& success_title) {
  send(sql::GrantRoles{ticked_names(roles_), name}, "Error in Granting Roles to " + quoted_name(name), success_title,
       "Roles Successfully Granted to " + quoted_name(name));
  send(sql::GrantPrivileges{ticked_names(privileges_), name}, "Error in Granting Previlages to " + quoted_name(name),
       success_title, "Previlages Successfully Granted to " + quoted_name(name));
}

void w_users::ue_create_user() {
  std::string name = frame::trim(sle_usrname.text());
  std::string password = frame::trim(sle_usroldpass.text());
  std::string tablespace = frame::trim(sle_tspace.text());
  if (name.empty()) {
    ui::message_box("Create User ", "User Name not given.");
    return;
  }
  // An empty password stands for the name.
  if (password.empty()) password = name;
  std::vector<Input> inputs = {{"user name", name, false}};
  if (!tablespace.empty()) inputs.push_back({"tablespace name", tablespace, false});
  inputs.push_back({"password", password, true});
  if (!inputs_valid("Create User ", inputs)) return;
  // The field follows the name as it is typed, so one OK would otherwise make
  // an account, a DBA as the boxes start, whose password anyone can guess.
  if (frame::upper(password) == frame::upper(name)) {
    ui::message_box("Create User ", "The password of " + quoted_name(name) +
                                        " may not be its name, in any letter case. Type another password.");
    sle_usroldpass.set_focus();
    return;
  }
  if (!confirmed("Create User...", "Are you sure to Create user " + quoted_name(name))) return;
  // Nothing is granted to an account that could not be created.
  if (!send(sql::CreateUser{name, password, tablespace}, "Error in Creating User " + quoted_name(name), "Create User ",
            quoted_name(name) + " Successfully Created."))
    return;
  grant_ticked(name, "Create User");
}

void w_users::ue_remove_user() {
  std::string name = frame::trim(sle_usrname.text());
  if (name.empty()) {
    ui::message_box("Drop user ", "User name not given.");
    return;
  }
  if (!inputs_valid("Drop user ", {{"user name", name, false}})) return;
  if (!confirmed("Drop user...", "Are you sure to drop user " + quoted_name(name))) return;
  std::string shown = quoted_name(frame::upper(name));
  if (!confirmed("Drop user...", "All the data related to user " + shown +
                                     " will be deleted and will not be undeleted.\r\tAre you sure to drop user " +
                                     shown))
    return;
  send(sql::DropUser{name, true}, "Error in droping user " + quoted_name(name), "Drop user ",
       quoted_name(name) + " Successfully removed.");
}

void w_users::ue_alter_user() {
  std::string name = frame::trim(sle_usrname.text());
  if (name.empty()) {
    ui::message_box("Alter User ", "User Name not given.");
    return;
  }
  if (!inputs_valid("Alter User ", {{"user name", name, false}})) return;
  // The server takes an empty password as none, and the account could no
  // longer log on: a password the field's check would refuse is refused here
  // the same way, before anything is sent.
  if (cbx_pass.checked() && !sql::is_quotable_password(frame::trim(sle_usrnewpass.text()))) {
    ui::message_box(kNewPasswordTitle, kNewPasswordRefusal);
    sle_usrnewpass.set_focus();
    return;
  }
  if (!confirmed("Alter User...", "Are you sure to Alter user properties " + quoted_name(name))) return;
  if (cbx_pass.checked()) {
    new_pass = frame::trim(sle_usrnewpass.text());
    send(sql::AlterUserPassword{name, new_pass}, "Error in Altering User " + quoted_name(name), "Alter User ",
         quoted_name(name) + " Successfully Altered.");
  }
  grant_ticked(name, "Alter User");
}

}  // namespace kova::acctadmin

KOVA_MODULE("acctadmin", "app_kova2k_organizer_user", "w_users", kova::acctadmin::w_users,
            kova::acctadmin::launcher_entries())
