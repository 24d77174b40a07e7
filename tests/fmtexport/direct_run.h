#pragma once
// The export run called as the export command and the benchmark call it,
// without the window, with every step it tells kept in order.
#include <functional>
#include <string>
#include <vector>

#include "fmtexport/export_run.h"

namespace kova::testing {

struct DirectRun {
  fmtexport::ExportResult result;
  std::vector<frame::RunProgress> steps;
  // The failure lines, in order, as the window lists them.
  std::vector<std::string> failures() const {
    std::vector<std::string> lines;
    for (const auto& s : steps)
      if (!s.failure.empty()) lines.push_back(s.failure);
    return lines;
  }
};

// The request of a CSV export of the year, every block, no options.
inline fmtexport::ExportRequest csv_request(const std::string& year = "2009-10") {
  fmtexport::ExportRequest r;
  r.year = year;
  r.format = &fmtexport::export_formats().at(0);
  return r;
}

// Runs the request on the session after the view's re-creation that every
// opening of the export makes; on_step sees each step as it is told.
inline DirectRun run_directly(sql::Transaction& session, const fmtexport::ExportRequest& request,
                              std::function<void(const frame::RunProgress&)> on_step = {}) {
  struct Kept : fmtexport::ExportProgress {
    DirectRun& run;
    std::function<void(const frame::RunProgress&)> on_step;
    Kept(DirectRun& r, std::function<void(const frame::RunProgress&)> f) : run(r), on_step(std::move(f)) {}
    void step(const frame::RunProgress& p) override {
      run.steps.push_back(p);
      if (on_step) on_step(p);
    }
  };
  DirectRun run;
  Kept kept(run, std::move(on_step));
  fmtexport::recreate_enrolment_view(session);
  run.result = fmtexport::run(session, fmtexport::make_plan(request), kept);
  return run;
}

// The files a plan writes in the database as it is now, in order.
inline std::vector<std::string> planned_files(sql::Transaction& session, const fmtexport::ExportRequest& request) {
  std::vector<std::string> names;
  for (const auto& f : fmtexport::expand(session, fmtexport::make_plan(request)))
    if (f.list_failure.empty()) names.push_back(f.file.base + "." + request.format->extension);
  return names;
}

}  // namespace kova::testing
