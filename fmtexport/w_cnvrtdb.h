#pragma once
// The export window (w_cnvrtdb) and its handlers.
#include <optional>
#include <string>

#include "frame/run_outcome.h"
#include "runtime/datawindow/datawindow.h"
#include "runtime/saveas/saveas.h"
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

  // The run (ue_convert_dbf) and its steps; false from a step ends the run.
  void ue_convert_dbf();
  bool export_built_tables(const std::optional<std::string>& block);
  // A failed save is listed as failure_prefix + base.
  void export_stored(const std::string& entry, const std::string& base, const std::vector<Value>& arguments,
                     const std::string& failure_prefix = "");
  void export_per_value(const char* query, const std::string& entry, const std::string& base_prefix,
                        const std::optional<std::string>& block);
  void save(const std::string& base, const std::string& failure_prefix);
  // Lists a failed table in lb_tbls and keeps its reason.
  void failed(const std::string& table, const std::string& line, const std::string& reason);
  void retrieval_failed(const std::string& entry, const std::string& reason);
  // How many tables and queries this run goes through.
  int count_entries();
  std::string year() const;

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

  // The data window behind dw_1: the run's work buffer.
  datawindow::DataWindow dw_1;

  frame::RunOutcome outcome_;
  // The run's place: the table or query it is at, of how many.
  int entry_ = 0, entries_ = 0;
  short ifmtno = 0;
  saveas::SaveType fmttype = saveas::SaveType::Excel;
};

}  // namespace kova::fmtexport
