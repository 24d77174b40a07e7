// The password window's layout and handlers: the administrator password checked and changed.
#include "pwdtool/w_changepass.h"

#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/ui/layout.h"

namespace kova::pwdtool {

namespace {

const char* const kTitle = "K O V A 2 0 0 1 - C h a n g e   p a s s w o r d";
const char* const kSelectOld = "Select AValue From Kova2k_Auth Where ALevel = 1";
// The rest of the suite reads AValue as typed and compares it at logon, so it
// is stored in that form; a hash here would lock every user out of the suite.
const char* const kUpdate = "Update Kova2k_Auth Set AValue = :new_pass Where ALevel = 1";
const char* const kLengthRule = "The valid password is of minimum 1 & maximum 8 characters.";

// The confirmation confirms only the very text that will be stored: letter
// case counts, as it does when the stored password is checked.
bool confirms(const std::string& confirmation, const std::string& password) { return confirmation == password; }

bool has_valid_length(const std::string& password) {
  std::size_t n = frame::length(password);
  return n >= 1 && n <= 8;
}

using enum ui::ControlKind;

// Created in this order, which is also the stacking order: the frame comes
// last and lies behind everything it frames.
// clang-format off
const ui::ControlDesign kLayout[] = {
    {.name = "st_invpass", .kind = StaticText, .rect = {549, 801, 535, 77}, .flags = ui::kDisabled,
     .text_color = ui::kRed, .back_color = ui::kLightGrey},
    {.name = "sle_pass_new2", .kind = SingleLineEdit, .rect = {481, 501, 1061, 93}, .tab_order = 21,
     .flags = ui::kPassword | ui::kDisabled, .limit = 8},
    {.name = "cb_new", .kind = CommandButton, .text = "Change to &New", .rect = {37, 785, 513, 109}, .tab_order = 30,
     .flags = ui::kDisabled},
    {.name = "st_4", .kind = StaticText, .text = "&Confirm password", .rect = {46, 513, 407, 77},
     .flags = ui::kDisabled, .back_color = ui::kLightGrey, .labels = "sle_pass_new2"},
    {.name = "st_dba", .kind = StaticText,
     .text = "Database administrator will have access to all the options of Database Organization module.",
     .rect = {110, 613, 1413, 113}, .flags = ui::kDisabled, .text_color = ui::kRed, .back_color = ui::kLightGrey},
    {.name = "st_3", .kind = StaticText, .text = "&User level", .rect = {46, 149, 407, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey, .labels = "ddlb_level"},
    {.name = "ddlb_level", .kind = DropDownList, .rect = {481, 121, 1061, 481}, .flags = ui::kVScroll,
     .items = {"1 - Database Administrator"}},
    {.name = "sle_pass_new1", .kind = SingleLineEdit, .rect = {481, 373, 1061, 93}, .tab_order = 20,
     .flags = ui::kPassword | ui::kDisabled, .limit = 8},
    {.name = "st_2", .kind = StaticText, .text = "&New password", .rect = {46, 401, 407, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey, .labels = "sle_pass_new1"},
    {.name = "cb_close", .kind = CommandButton, .text = "Cancel", .rect = {1084, 785, 513, 109}, .tab_order = 40},
    {.name = "st_1", .kind = StaticText, .text = "&Old password", .rect = {46, 273, 407, 77}, .flags = ui::kDisabled,
     .back_color = ui::kLightGrey, .labels = "sle_pass1"},
    {.name = "sle_pass1", .kind = SingleLineEdit, .rect = {481, 245, 1061, 93}, .tab_order = 10,
     .flags = ui::kPassword, .limit = 8},
    {.name = "gb_1", .kind = GroupBox, .text = "Authentication", .rect = {37, 45, 1559, 705},
     .back_color = ui::kLightGrey},
};
// clang-format on

}  // namespace

w_changepass::w_changepass()
    : ui::Window("w_changepass", kLayout),
      st_invpass(bind("st_invpass")),
      sle_pass_new2(bind("sle_pass_new2")),
      cb_new(bind("cb_new")),
      st_dba(bind("st_dba")),
      ddlb_level(bind("ddlb_level")),
      sle_pass_new1(bind("sle_pass_new1")),
      cb_close(bind("cb_close")),
      sle_pass1(bind("sle_pass1")) {
  set_title("K O V A 2 0 0 9 - C h a n  g e   p a s s  w o r d");
  style.rect = {0, 0, 1655, 1029};
  style.back_color = ui::kLightGrey;

  on("open", [this](const ui::Event&) { open(); });
  sle_pass1.on("getfocus", [this](const ui::Event&) { st_invpass.set_text(""); });
  sle_pass1.on("losefocus", [this](const ui::Event&) { check_old_password(false); });
  sle_pass_new1.on("losefocus", [this](const ui::Event&) { sle_pass_new1_losefocus(); });
  sle_pass_new2.on("losefocus", [this](const ui::Event&) { sle_pass_new2_losefocus(); });
  cb_new.on("clicked", [this](const ui::Event&) { cb_new_clicked(); });
  cb_close.on("clicked", [this](const ui::Event&) { close(); });
  ddlb_level.on("selectionchanged", [this](const ui::Event&) { ddlb_level_selectionchanged(); });
  on("ue_check_oldpass", [this](const ui::Event&) { check_old_password(true); });
}

void w_changepass::open() {
  frame::f_center_screen(*this);
  ddlb_level.select_item("1 - Database administrator", 0);
}

void w_changepass::set_new_fields_enabled(bool enabled) {
  sle_pass_new1.set_enabled(enabled);
  sle_pass_new2.set_enabled(enabled);
}

// The losefocus check skips an empty entry; the user event checks it anyway
// and reports with a box instead of the status line.
void w_changepass::check_old_password(bool from_user_event) {
  std::string typed = frame::trim(sle_pass1.text());
  if (typed.empty() && !from_user_event) return;
  old_pass_sle = typed;
  auto& tran = frame::tran_orcl();
  // Not tested: a failed read leaves the target as it was, and an empty or
  // null stored value never matches a typed password.
  tran.select_into(kSelectOld, {}, old_pass_tbl);
  if (old_pass_tbl && frame::trim(*old_pass_tbl) == old_pass_sle) {
    set_new_fields_enabled(true);
    sle_pass_new1.set_focus();
    return;
  }
  if (from_user_event)
    ui::message_box(kTitle, "Invalid password entered.");
  else
    st_invpass.set_text("Invalid password");
  // The change button goes with the fields: a new password is written only
  // after the old one was last found right.
  set_new_fields_enabled(false);
  cb_new.set_enabled(false);
}

void w_changepass::sle_pass_new1_losefocus() {
  if (frame::length(frame::trim(sle_pass_new1.text())) > 8)
    ui::message_box(kTitle, "Password must be of maximum 8 characters.");
}

void w_changepass::sle_pass_new2_losefocus() {
  std::string confirm = frame::trim(sle_pass_new2.text());
  if (!has_valid_length(confirm)) {
    ui::message_box(kTitle, kLengthRule);
    return;
  }
  if (confirms(confirm, frame::trim(sle_pass_new1.text()))) {
    cb_new.set_enabled(true);
    cb_new.set_focus();
  } else {
    cb_close.set_focus();
  }
}

void w_changepass::cb_new_clicked() {
  if (!confirms(frame::trim(sle_pass_new2.text()), frame::trim(sle_pass_new1.text()))) {
    ui::message_box(kTitle, "New password does not match.");
    cb_new.set_enabled(false);
    cb_close.set_focus();
    return;
  }
  // The fields may have changed since the confirmation was checked; an empty
  // stored password would never match an old one again.
  if (!has_valid_length(frame::trim(sle_pass_new1.text()))) {
    ui::message_box(kTitle, kLengthRule);
    return;
  }
  new_pass = frame::trim(sle_pass_new1.text());
  auto& tran = frame::tran_orcl();
  if (tran.execute(kUpdate, {new_pass}) != 0) {
    ui::message_box(kTitle, "Error while saving new password. " + tran.error_text);
    return;
  }
  if (tran.commit() != 0) {
    ui::message_box(kTitle, "Error while saving new password. " + tran.error_text);
    return;
  }
  ui::message_box(kTitle, "Password successfully modified.");
  cb_close.trigger_event("clicked");
}

void w_changepass::ddlb_level_selectionchanged() {
  std::string t = ddlb_level.text();
  if (!t.empty() && t[0] == '1') st_dba.set_text_color(ui::kRed);
}

}  // namespace kova::pwdtool

KOVA_MODULE("pwdtool", "app_kova2k_organizer_changepass", "w_changepass", kova::pwdtool::w_changepass,
            {{"Change administrator password"}})
