#include "acctadmin/w_users.h"

#include <functional>

#include "frame/frame.h"
#include "frame/texts.h"

namespace kova::acctadmin {

using ui::ControlKind;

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

}  // namespace

w_users::w_users()
    : ui::Window("w_users"),
      ddlb_ts(add("ddlb_ts", ControlKind::DropDownList).at(755, 381, 1317, 673).with_tab_order(40).with_vscroll()),
      gb_priv(add("gb_priv", ControlKind::GroupBox).with_text("Privileges...").at(1253, 529, 819, 365)),
      gb_roles(add("gb_roles", ControlKind::GroupBox).with_text("Roles...").at(119, 729, 1093, 165)),
      st_4(add("st_4", ControlKind::StaticText).with_text("New password").at(801, 557, 330, 53)),
      st_1(add("st_1", ControlKind::StaticText).with_text("Default tablespace").at(1207, 321, 417, 53)),
      sle_tspace(add("sle_tspace", ControlKind::SingleLineEdit).at(755, 381, 1317, 93).with_tab_order(50)),
      sle_usrnewpass(add("sle_usrnewpass", ControlKind::SingleLineEdit)
                         .at(727, 617, 476, 93)
                         .as_password()
                         .with_tab_order(120)
                         .disabled()),
      sle_usroldpass(
          add("sle_usroldpass", ControlKind::SingleLineEdit).at(119, 617, 476, 93).as_password().with_tab_order(30)),
      cbx_pass(add("cbx_pass", ControlKind::CheckBox)
                   .with_text("Change &password")
                   .at(119, 533, 490, 77)
                   .with_tab_order(20)
                   .disabled()),
      st_3(add("st_3", ControlKind::StaticText).with_text("User &name").at(119, 321, 444, 53).labels("sle_usrname")),
      sle_usrname(add("sle_usrname", ControlKind::SingleLineEdit).at(119, 381, 563, 93).with_tab_order(10)),
      st_2(add("st_2", ControlKind::StaticText)
               .with_text("Kova")
               .at(1038, 165, 1116, 65)
               .with_font("Arial", 8)
               .with_alignment(ui::Alignment::Right)
               .with_colors(ui::kYellow, ui::kRed)),
      st_1a(add("st_1a", ControlKind::StaticText)
                .with_text("Users Settings")
                .at(1047, 37, 1093, 129)
                .with_font("Times New Roman", 20, 700, true)
                .with_alignment(ui::Alignment::Right)),
      cb_ok(add("cb_ok", ControlKind::CommandButton)
                .with_text("&Ok")
                .at(1879, 973, 247, 109)
                .with_tab_order(160)
                .as_default_button()
                .kept_on_top()
                .disabled()),
      cb_cancel(add("cb_cancel", ControlKind::CommandButton)
                    .with_text("Cancel")
                    .at(78, 973, 247, 109)
                    .with_tab_order(170)
                    .kept_on_top()),
      gb_1(add("gb_1", ControlKind::GroupBox).at(78, 253, 2049, 689)),
      cbx_cnct(add("cbx_cnct", ControlKind::CheckBox).with_text("&Connect").at(174, 793, 289, 77).with_tab_order(60)),
      cbx_res(add("cbx_res", ControlKind::CheckBox).with_text("&Resource").at(549, 793, 311, 77).with_tab_order(70)),
      cbx_dba(add("cbx_dba", ControlKind::CheckBox).with_text("D&BA").at(947, 793, 197, 77).with_tab_order(80)),
      cbx_create(
          add("cbx_create", ControlKind::CheckBox).with_text("Cre&ate").at(1354, 597, 311, 77).with_tab_order(90)),
      cbx_drop(add("cbx_drop", ControlKind::CheckBox).with_text("Dr&op").at(1354, 697, 311, 77).with_tab_order(100)),
      cbx_upd(add("cbx_upd", ControlKind::CheckBox).with_text("&Update").at(1354, 797, 311, 77).with_tab_order(110)),
      cbx_sel(add("cbx_sel", ControlKind::CheckBox).with_text("&Select").at(1733, 797, 284, 77).with_tab_order(150)),
      cbx_ins(add("cbx_ins", ControlKind::CheckBox).with_text("&Insert").at(1733, 697, 270, 77).with_tab_order(140)),
      cbx_delete(
          add("cbx_delete", ControlKind::CheckBox).with_text("&Delete").at(1733, 597, 302, 77).with_tab_order(130)),
      p_1(add("p_1", ControlKind::Picture).with_picture("c:\\kova2001\\kova2010.bmp").at(0, 485, 2807, 665)),
      roles_{{cbx_cnct, "CONNECT"}, {cbx_dba, "DBA"}, {cbx_res, "RESOURCE"}},
      privileges_{{cbx_create, "CREATE TABLE"},  {cbx_drop, "DROP ANY TABLE"},  {cbx_delete, "DELETE ANY TABLE"},
                  {cbx_sel, "SELECT ANY TABLE"}, {cbx_ins, "INSERT ANY TABLE"}, {cbx_upd, "UPDATE ANY TABLE"}} {
  style.rect = {353, 309, 2245, 1253};
  resizable = true;
  // Every role and privilege starts granted; the boxes stay above the picture and the frames.
  for (const auto* boxes : {&roles_, &privileges_})
    for (const auto& g : *boxes) g.box.ticked().kept_on_top();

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
  on("other", [this](const ui::Event&) { other(); });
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

void w_users::other() {
  if (!os::key_down(os::Key::F1) || !os::file_exists(kHelpFile)) return;
  if (const Mode* m = mode()) os::show_help(kHelpFile, m->help_keyword);
}

// ---- the account operations ------------------------------------------------

// Names cannot be bound into these statements: each must be a plain
// identifier, and a password must fit between double quotes.
bool w_users::inputs_valid(const std::string& title, const std::vector<Input>& inputs) {
  for (const auto& in : inputs) {
    if (in.is_password ? sql::is_quotable_password(in.value) : sql::is_oracle_identifier(in.value)) continue;
    ui::message_box(title, in.is_password
                               ? std::string("Invalid ") + in.field + ": use 1 to 30 characters, and no double quote (\")."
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

KOVA_MODULE("acctadmin", "app_kova2k_organizer_user", "w_users", kova::acctadmin::w_users)
