#pragma once
// The legacy import window (w_import) and its handlers.
#include <string>
#include <vector>

#include "runtime/sql/sql.h"
#include "runtime/ui/ui.h"

namespace kova::legacyload {

struct ImportStep;
struct ImportVariables;
// The rows of each step that the main database refused, in the steps' order.
using FailedRows = std::vector<long>;
// What became of one legacy row.
enum class RowOutcome { In, Refused, RunEnds };

// The legacy import window: replaces the district's code tables of the main
// database by those of the legacy database, reached through ODBC.
class w_import : public ui::Window {
 public:
  w_import();

  // Creates a row of default values in the six data tables for every school
  // of the main database; 1 when it went through all schools, 0 when it
  // stopped early. Nothing in the window calls it.
  int wf_insert_school();

 private:
  void open();
  void cb_ok_clicked();
  void ue_import();
  bool legacy_tables_readable(sql::Transaction& p_src);
  bool copy_codes(sql::Transaction& p_src, FailedRows& failed);
  bool keep_codes(const FailedRows& failed);
  void show_kept(const FailedRows& failed);
  void undo_run(const std::vector<bool>& marks_before);
  bool erase_code_tables();
  bool run_step(const ImportStep& step, sql::Transaction& p_src, ImportVariables& v, long& failed);
  RowOutcome insert_row(const ImportStep& step, const ImportVariables& v);
  std::vector<bool> step_marks();
  void restore_step_marks(const std::vector<bool>& marks);
  bool insert_school_rows(const Value& tschcd, const Value& tschnm, const Value& tyear);

  // The controls of the layout that the handlers use, bound by name.
  ui::Control& st_mess;
  ui::Control& cbx_data;
  ui::Control& sle_log;
  ui::Control& cb_ok;
  ui::Control& cb_cancel;
};

}  // namespace kova::legacyload
