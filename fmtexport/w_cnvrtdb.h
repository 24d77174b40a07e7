#pragma once
// The export window (w_cnvrtdb) and its handlers.
#include <string>

#include "fmtexport/export_run.h"
#include "frame/run_outcome.h"
#include "runtime/ui/ui.h"

namespace kova::fmtexport {

// The export window: a year, a block (or all), one of thirteen formats and two
// options; the run writes one file per table or stored query.
class w_cnvrtdb : public ui::Window, public frame::RunOutcomeSource {
 public:
  w_cnvrtdb();
  // The last run's files and failures, as lb_tbls lists them with their reasons.
  const frame::RunOutcome& run_outcome() const override { return outcome_; }

 private:
  void open();
  void ue_postopen();
  void ddlb_year_selectionchanged();
  void ddlb_1_selectionchanged();
  void cb_ok_clicked();

  // The run (ue_convert_dbf): the choices as a request, the run's steps shown in the controls.
  void ue_convert_dbf();
  void ue_convert();
  ExportRequest request() const;
  friend class WindowProgress;

  // The controls of the layout that the handlers use, bound by name.
  ui::Control& cbx_suppvar;
  ui::Control& cbx_enrbycaste;
  ui::Control& ddlb_blk;
  ui::Control& ddlb_year;
  ui::Control& lb_tbls;
  ui::Control& st_tottime;
  ui::Control& st_fname;
  ui::Control& ddlb_1;
  ui::Control& cb_ok;
  ui::Control& cb_cancel;

  frame::RunOutcome outcome_;
  short ifmtno = 0;
};

}  // namespace kova::fmtexport
