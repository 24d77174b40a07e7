// The outcome of a run that writes files, and its one-line summary.
#include "frame/run_outcome.h"

namespace kova::frame {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RunOutcomeSource::~RunOutcomeSource() = default;

std::string RunOutcome::summary() const {
  std::string text = counted(static_cast<std::size_t>(files_written), "file", "files") + " written";
  if (!without_rows.empty()) {
    text += " (" + std::to_string(without_rows.size()) + " with no rows: ";
    for (std::size_t i = 0; i < without_rows.size(); ++i) text += (i ? ", " : "") + without_rows[i];
    text += ")";
  }
  return text + ", " + counted(failures.size(), "table", "tables") + " failed.";
}

}  // namespace kova::frame
