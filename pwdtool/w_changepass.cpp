#include "pwdtool/w_changepass.h"

#include "frame/frame.h"
#include "frame/texts.h"

namespace kova::pwdtool {

using ui::ControlKind;

namespace {

const char* const kTitle = "K O V A 2 0 0 1 - C h a n g e   p a s s w o r d";
const char* const kSelectOld = "Select AValue From Kova2k_Auth Where ALevel = 1";
// The rest of the suite reads AValue as typed and compares it at logon, so it
// is stored in that form; a hash here would lock every user out of the suite.
const char* const kUpdate = "Update Kova2k_Auth Set AValue = :new_pass Where ALevel = 1";
const char* const kLengthRule = "The valid password is of minimum 1 & maximum 8 characters.";

bool has_valid_length(const std::string& password) {
  std::size_t n = frame::length(password);
  return n >= 1 && n <= 8;
}

}  // namespace

w_changepass::w_changepass()
    : ui::Window("w_changepass"),
      st_invpass(add("st_invpass", ControlKind::StaticText)
                     .at(549, 801, 535, 77)
                     .with_colors(ui::kRed, ui::kLightGrey)
                     .disabled()),
      sle_pass_new2(add("sle_pass_new2", ControlKind::SingleLineEdit)
                        .at(481, 501, 1061, 93)
                        .as_password(8)
                        .with_tab_order(21)
                        .disabled()),
      cb_new(add("cb_new", ControlKind::CommandButton)
                 .with_text("Change to &New")
                 .at(37, 785, 513, 109)
                 .with_tab_order(30)
                 .disabled()),
      st_4(add("st_4", ControlKind::StaticText)
               .with_text("&Confirm password")
               .at(46, 513, 407, 77)
               .with_colors(ui::kBlack, ui::kLightGrey)
               .labels("sle_pass_new2")
               .disabled()),
      st_dba(add("st_dba", ControlKind::StaticText)
                 .with_text("Database administrator will have access to all the options of Database Organization module.")
                 .at(110, 613, 1413, 113)
                 .with_colors(ui::kRed, ui::kLightGrey)
                 .disabled()),
      st_3(add("st_3", ControlKind::StaticText)
               .with_text("&User level")
               .at(46, 149, 407, 77)
               .with_colors(ui::kBlack, ui::kLightGrey)
               .labels("ddlb_level")
               .disabled()),
      ddlb_level(add("ddlb_level", ControlKind::DropDownList)
                     .with_items({"1 - Database Administrator"})
                     .at(481, 121, 1061, 481)
                     .with_vscroll()),
      sle_pass_new1(add("sle_pass_new1", ControlKind::SingleLineEdit)
                        .at(481, 373, 1061, 93)
                        .as_password(8)
                        .with_tab_order(20)
                        .disabled()),
      st_2(add("st_2", ControlKind::StaticText)
               .with_text("&New password")
               .at(46, 401, 407, 77)
               .with_colors(ui::kBlack, ui::kLightGrey)
               .labels("sle_pass_new1")
               .disabled()),
      cb_close(add("cb_close", ControlKind::CommandButton)
                   .with_text("Cancel")
                   .at(1084, 785, 513, 109)
                   .with_tab_order(40)),
      st_1(add("st_1", ControlKind::StaticText)
               .with_text("&Old password")
               .at(46, 273, 407, 77)
               .with_colors(ui::kBlack, ui::kLightGrey)
               .labels("sle_pass1")
               .disabled()),
      sle_pass1(add("sle_pass1", ControlKind::SingleLineEdit)
                    .at(481, 245, 1061, 93)
                    .as_password(8)
                    .with_tab_order(10)),
      gb_1(add("gb_1", ControlKind::GroupBox)
               .with_text("Authentication")
               .at(37, 45, 1559, 705)
               .with_colors(ui::kBlack, ui::kLightGrey)) {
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
  on("ue_check_password", [](const ui::Event&) {});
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
  set_new_fields_enabled(false);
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
  if (frame::same_ignoring_case(confirm, frame::trim(sle_pass_new1.text()))) {
    cb_new.set_enabled(true);
    cb_new.set_focus();
  } else {
    cb_close.set_focus();
  }
}

void w_changepass::cb_new_clicked() {
  if (!frame::same_ignoring_case(frame::trim(sle_pass_new1.text()), frame::trim(sle_pass_new2.text()))) {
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

KOVA_MODULE("pwdtool", "app_kova2k_organizer_changepass", "w_changepass", kova::pwdtool::w_changepass)
