#pragma once
// The account window (w_users) and its handlers.
#include <string>
#include <vector>

#include "runtime/sql/account.h"
#include "runtime/ui/ui.h"

namespace kova::acctadmin {

struct Mode;

// The user administration window: creates an account, drops one with
// everything it owns, or changes the logged-on account, by the mode code the
// host opens it with.
class w_users : public ui::Window {
 public:
  w_users();

 private:
  // A role or privilege box and the name the grant statement gives it.
  struct Grantable {
    ui::Control& box;
    const char* name;
  };
  // A text an operation puts into a statement, and what to call it when it is refused.
  struct Input {
    const char* field;
    std::string value;
    bool is_password;
  };

  const Mode* mode();
  void ddlb_ts_constructor();
  void open();
  void ue_postopen();
  void ddlb_ts_selectionchanged();
  void require_text(ui::Control& field, bool losing_focus, const char* title, const char* text);
  void copy_name_to_password();
  void refresh_drop_ok();
  void cbx_pass_clicked();
  void cb_ok_clicked();
  void other(os::Key key);

  void ue_create_user();
  void ue_remove_user();
  void ue_alter_user();
  bool inputs_valid(const std::string& title, const std::vector<Input>& inputs);
  bool send(const sql::AccountStatement& statement, const std::string& error_title, const std::string& success_title,
            const std::string& success_text);
  void grant_ticked(const std::string& name, const std::string& success_title);
  static std::vector<std::string> ticked_names(const std::vector<Grantable>& boxes);

  // The controls of the layout that the handlers use, bound by name.
  ui::Control& ddlb_ts;
  ui::Control& sle_tspace;
  ui::Control& sle_usrnewpass;
  ui::Control& sle_usroldpass;
  ui::Control& cbx_pass;
  ui::Control& sle_usrname;
  ui::Control& cb_ok;
  ui::Control& cb_cancel;
  ui::Control& gb_1;
  ui::Control& cbx_cnct;
  ui::Control& cbx_res;
  ui::Control& cbx_dba;
  ui::Control& cbx_create;
  ui::Control& cbx_drop;
  ui::Control& cbx_upd;
  ui::Control& cbx_sel;
  ui::Control& cbx_ins;
  ui::Control& cbx_delete;

  // In the order the grant statements name them, which differs from the screen's.
  const std::vector<Grantable> roles_;
  const std::vector<Grantable> privileges_;

  std::string new_pass;
};

}  // namespace kova::acctadmin
