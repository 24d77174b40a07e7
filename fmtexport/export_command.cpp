// The export run for the host's export command (a scheduled job): its
// options, their check against the database as the window's lists would
// make it, and the run with each step told to the host.
#include <algorithm>
#include <filesystem>

#include "fmtexport/export_run.h"
#include "frame/headless_run.h"
#include "frame/texts.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

namespace kova::fmtexport {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// The format --format names, by its number in the window's list or by name; null when none.
const ExportFormat* format_named(const std::string& wanted) {
  const auto& formats = export_formats();
  for (std::size_t i = 0; i < formats.size(); ++i)
    if (wanted == std::to_string(i + 1) || lower_case(wanted) == formats[i].name) return &formats[i];
  return nullptr;
}

// The window lists the years of the master table and says nothing when it
// cannot read them; with none listed, the table is read once here, so that a
// logon without the right to read it hears the server's reason, not of a year
// the database lacks. Empty when the table can be read.
std::string unreadable_years(sql::Transaction& session) {
  long rows = 0;
  if (session.select_into("Select Count(*) From Kova2k_Master", {}, rows) == sql::kSuccess) return {};
  return "cannot read the academic years: " + session.error_text;
}

class CommandRun : public frame::HeadlessRun {
 public:
  CommandRun(std::string year, std::string block, std::string format, bool all_castes, bool supplementary)
      : year_(std::move(year)), block_(std::move(block)), format_(std::move(format)) {
    request_.all_castes = all_castes;
    request_.supplementary = supplementary;
  }

  std::string label() const override {
    return year_ + " block " + (block_.empty() || block_ == "00" ? "all" : block_);
  }

  // The year, the block and the format as the window's lists offer them.
  std::string check(sql::Transaction& session) override {
    const std::vector<std::string> years = academic_years(session);
    recreate_enrolment_view(session);
    const auto year = std::find_if(years.begin(), years.end(), [&](const auto& y) { return frame::trim(y) == year_; });
    if (year == years.end()) {
      if (years.empty())
        if (std::string why = unreadable_years(session); !why.empty()) return why;
      return "the database has no academic year " + year_ + "; it has: " + joined(years);
    }
    request_.year = frame::trim(*year);
    std::vector<std::string> blocks = block_items(session, request_.year);
    blocks.push_back(kAllBlocksItem);
    std::sort(blocks.begin(), blocks.end());
    const std::string code = block_.empty() || lower_case(block_) == "all" ? "00" : block_;
    const auto block =
        std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return frame::trim(b).rfind(code + " - ", 0) == 0; });
    if (block == blocks.end()) return "the year " + year_ + " has no block " + code + "; it has: " + joined(blocks);
    request_.block = frame::trim(*block).substr(0, 2);
    if (*request_.block == "00") request_.block.reset();
    request_.format = format_named(format_);
    if (!request_.format) {
      std::vector<std::string> names;
      for (const auto& f : export_formats()) names.push_back(f.name);
      return "no format " + format_ + ": give its number (1 to " + std::to_string(export_formats().size()) +
             ") or its name (" + joined(names) + ")";
    }
    return {};
  }

  std::string folder() const override {
    std::string windows = request_.folder;
    if (!windows.empty() && windows.back() == '\\') windows.pop_back();
    return std::filesystem::absolute(os::map_path(windows)).string();
  }

  frame::RunOutcome run(sql::Transaction& session,
                        const std::function<void(const frame::RunProgress&)>& progress) override {
    struct Told : ExportProgress {
      const std::function<void(const frame::RunProgress&)>& to;
      explicit Told(const std::function<void(const frame::RunProgress&)>& t) : to(t) {}
      void step(const frame::RunProgress& p) override {
        if (to) to(p);
      }
    } told(progress);
    return fmtexport::run(session, make_plan(request_), told).outcome;
  }

 private:
  std::string year_, block_, format_;  // as the command line gives them
  ExportRequest request_;
};

frame::HeadlessEntry export_entry() {
  return {"export --year Y [--block CODE] --format N|NAME [--all-castes] [--supplementary]",
          "export --year Y [--block CODE] --format N|csv|dbf|... [--all-castes] [--supplementary]\n"
          "                                        the export window's run without a window;\n"
          "                                        exit 0 all written, 1 a table failed,\n"
          "                                        2 bad arguments or logon, 3 the folder took no file",
          {{"--year", true}, {"--block", true}, {"--format", true}, {"--all-castes", false}, {"--supplementary", false}},
          [](const std::function<std::string(const std::string&)>& option) -> std::unique_ptr<frame::HeadlessRun> {
            if (option("--year").empty() || option("--format").empty()) return nullptr;
            return std::make_unique<CommandRun>(option("--year"), option("--block"), option("--format"),
                                                !option("--all-castes").empty(), !option("--supplementary").empty());
          }};
}

}  // namespace

}  // namespace kova::fmtexport

KOVA_HEADLESS(kova::fmtexport::export_entry)
