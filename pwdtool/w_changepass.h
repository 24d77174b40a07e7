#pragma once
// The password window (w_changepass) and its handlers.
#include <optional>
#include <string>

#include "runtime/ui/ui.h"

namespace kova::pwdtool {

// The administrator password window: checks the stored password of access
// level 1, takes the new one twice and writes it.
class w_changepass : public ui::Window {
 public:
  w_changepass();

 private:
  void open();
  void check_old_password(bool from_user_event);
  void sle_pass_new1_losefocus();
  void sle_pass_new2_losefocus();
  void cb_new_clicked();
  void ddlb_level_selectionchanged();
  void set_new_fields_enabled(bool enabled);

  // The controls of the layout that the handlers use, bound by name.
  ui::Control& st_invpass;
  ui::Control& sle_pass_new2;
  ui::Control& cb_new;
  ui::Control& st_dba;
  ui::Control& ddlb_level;
  ui::Control& sle_pass_new1;
  ui::Control& cb_close;
  ui::Control& sle_pass1;

  std::optional<std::string> old_pass_tbl;
  std::string old_pass_sle;
  std::string new_pass;
};

}  // namespace kova::pwdtool
