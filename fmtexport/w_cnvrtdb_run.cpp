// The export window's run (ue_convert_dbf): the window's choices as a
// request for the export run, and each step of the run in the controls.
#include "fmtexport/export_run.h"
#include "fmtexport/w_cnvrtdb.h"
#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/os/os.h"

namespace kova::fmtexport {

namespace {
const char* const kCaution = "Export data ( other formats ) - Caution";
}  // namespace

// The run's steps as the window shows them: the status line, the file
// field and the list of failures.
class WindowProgress : public ExportProgress {
 public:
  explicit WindowProgress(w_cnvrtdb& w) : w_(w) {}

  void collecting(const PlannedFile&) override {
    w_.set_micro_help("Collecting Database Information for User '" + frame::usr_name() + "'");
  }
  void step(const frame::RunProgress& p) override {
    if (!p.failure.empty()) {
      w_.lb_tbls.add_item(p.failure);
      return;
    }
    // The folder that stands for drive C: is ours, so the status line names the real file.
    w_.set_micro_help("Saving as " + os::map_path(p.saved));
    w_.st_fname.set_text("Saving as " + p.saved);
  }

 private:
  w_cnvrtdb& w_;
};

ExportRequest w_cnvrtdb::request() const {
  ExportRequest r;
  r.year = frame::trim(ddlb_year.text());
  r.block = frame::trim(ddlb_blk.text()).substr(0, 2);
  if (*r.block == "00") r.block.reset();
  r.format = &export_formats()[ifmtno - 1];
  r.all_castes = cbx_enrbycaste.checked();
  r.supplementary = cbx_suppvar.checked();
  // The folder is the run's fixed one (the request's own); the field that
  // shows it is never read.
  return r;
}

void w_cnvrtdb::ue_convert_dbf() {
  ui::BusyPointer busy;
  const std::int64_t start_time = os::monotonic_milliseconds();
  WindowProgress progress(*this);
  const ExportResult result = run(frame::tran_orcl(), make_plan(request()), progress);
  outcome_ = result.outcome;
  switch (result.stop) {
    case Stop::NoSnapshot:
    case Stop::GridSyntax:
      ui::message_box(kCaution, outcome_.stopped);
      return;
    case Stop::GridCreate:
      ui::message_box(outcome_.stopped, "");
      return;
    case Stop::FolderRefused:
    case Stop::SessionLost:
    case Stop::None:
      break;
  }

  busy.end();
  st_fname.set_text("Exporting of data ( other formats ) process over.");
  const std::int64_t stop_time = os::monotonic_milliseconds();
  st_tottime.set_text("Time Elapsed :- " + format_decimal(static_cast<double>(stop_time - start_time) / 1000) +
                      " Sec.");
  // The closing words alone would read as success after failures.
  std::string closing = "Data exporting to other format over.";
  if (lb_tbls.total_items() > 0) closing += "\n\n" + outcome_.summary();
  if (result.stop == Stop::FolderRefused || result.stop == Stop::SessionLost)
    closing += "\nThe run stopped there: the other tables would have failed the same way.";
  // The status line ends with the run, not after the box that closes it.
  set_micro_help("Ready");
  ui::message_box("Export data ( other formats )", closing);
}

}  // namespace kova::fmtexport
