#pragma once
// The dump window (w_expinfo) and its handlers.
#include "dumptool/utility_command.h"
#include "runtime/ui/ui.h"

namespace kova::dumptool {

// The dump window: builds the command line of the database's export or import
// utility from its fields and boxes and starts the utility. The open number
// picks the mode: 1 export, 2 import, anything else none.
class w_expinfo : public ui::Window {
 public:
  w_expinfo();

 private:
  void open();
  void ue_postopen();
  void scope_clicked(ui::Control& box);
  void pick_file(ui::Control& button);
  void cb_ok_clicked();
  UtilityInputs inputs();
  void generate(UtilityMode mode);
  void run_utility(UtilityMode mode);

  // The controls of the layout that the handlers use, bound by name.
  ui::Control& mle_cmdline;
  ui::Control& cb_3;
  ui::Control& sle_exe;
  ui::Control& cbx_user;
  ui::Control& cb_2;
  ui::Control& cb_1;
  ui::Control& sle_log;
  ui::Control& sle_out;
  ui::Control& st_1;
  ui::Control& cbx_tbls;
  ui::Control& cbx_full;
  ui::Control& st_1a;
  ui::Control& cb_ok;
  ui::Control& cb_cancel;
  ui::Control& gb_ts;
};

}  // namespace kova::dumptool
