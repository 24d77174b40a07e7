// kova-host export: the export window driven without a display, with every
// file printed as the run writes it.
#include "host/script/export_command.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <ostream>

#include "frame/frame.h"
#include "frame/installed_front_end.h"
#include "frame/texts.h"
#include "host/launcher/modules.h"
#include "host/launcher/session.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/ui/ui.h"

namespace kova::script {

namespace {

const char* const kExportWindow = "w_cnvrtdb";
const char* const kClosingText = "Data exporting to other format over.";

struct Choices {
  std::string year, block, format;
  bool all_castes = false, supplementary = false;
};

// Exit status when the export folder takes no file (beside 0, 1 and 2).
constexpr int kFolderRefused = 3;

// The lines of one run as a cron log keeps them: each starts with the date
// and time, the year and the block, and ends with the time since the run
// began, so that the nights can be told apart.
class RunLog {
 public:
  RunLog(std::ostream& out, std::ostream& err, const Choices& choices)
      : out_(out),
        err_(err),
        year_(choices.year),
        block_(choices.block.empty() || choices.block == "00" ? "all" : choices.block),
        start_(os::cpu_milliseconds()) {}

  void line(const std::string& text) { put(out_, text); }
  // A box or error that ends the run early, on the error stream.
  void error(const std::string& text) { put(err_, text); }

 private:
  void put(std::ostream& to, const std::string& text) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", static_cast<double>(os::cpu_milliseconds() - start_) / 1000);
    to << now() << " " << year_ << " block " << block_ << " " << text << " (" << elapsed << ")\n";
    to.flush();
  }

  static std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    if (const std::tm* l = std::localtime(&t)) local = *l;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string year_, block_;
  std::int64_t start_;
};

// The front end of one export: the confirmation is answered Yes, the closing
// box and every other box are printed, and each step of the run too.
class ExportFrontEnd : public ui::FrontEnd {
 public:
  // A scheduled job has nobody to pick a file or read help.
  explicit ExportFrontEnd(RunLog& log)
      : log_(log),
        installed_({this, [](os::FileOpenRequest&) { return 0; },
                    [](const std::string&, const std::string&) { return -1; }, {},
                    [this](const frame::RunProgress& p) { progress(p); }}) {}

  int message_box(const ui::MessageBoxRequest& r) override {
    if (r.kind == ui::MessageBoxRequest::Kind::Question) return 1;
    if (r.text.rfind(kClosingText, 0) == 0) {
      finished_ = true;
    } else {
      // A box that ends the run early ("SyntaxFromSQL caused these errors").
      log_.error("box \"" + r.title + "\": " + r.text);
      ++boxes_;
    }
    return 1;
  }
  void runtime_error(const ui::RuntimeError& e) override {
    log_.error("runtime error " + std::to_string(e.number) + ": " + e.what());
    ++boxes_;
  }

  bool finished() const { return finished_; }
  bool stopped_early() const { return boxes_ > 0; }
  int entries() const { return entries_; }

 private:
  // The window's line for a failure holds its reason already.
  void progress(const frame::RunProgress& p) {
    entries_ = p.entries;
    const std::string count = std::to_string(p.entry) + "/" + std::to_string(p.entries) + " ";
    if (!p.saved.empty()) {
      std::error_code ec;
      const std::string real = os::map_path(p.saved);
      auto size = std::filesystem::file_size(real, ec);
      log_.line(count + std::filesystem::path(real).filename().string() + " " +
                (ec ? "(size unknown: " + ec.message() + ")" : readable_size(size)) + (p.no_rows ? ", no rows" : ""));
    } else if (!p.failure.empty()) {
      log_.line(count + "failed: " + p.failure);
    }
  }

  RunLog& log_;
  bool finished_ = false;
  int boxes_ = 0, entries_ = 0;
  frame::InstalledFrontEnd installed_;  // last, so that it goes first
};

std::vector<std::string> items_of(const ui::Control& list) {
  std::vector<std::string> items;
  for (int i = 1; i <= list.total_items(); ++i) items.push_back(list.item(i));
  return items;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// The name a format goes by on the command line: the file type the item
// names in its last brackets ("( .CSV )" gives csv, "( DIF )" dif).
std::string format_name(const std::string& item) {
  auto open = item.rfind('('), close = item.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  std::string name = frame::trim(item.substr(open + 1, close - open - 1));
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  return lower_case(name);
}

// The item of the format list that --format names, by number or by name; 0 when none.
int format_item(const ui::Control& list, const std::string& wanted) {
  for (int i = 1; i <= list.total_items(); ++i) {
    const std::string item = list.item(i);
    const std::string number = frame::trim(item.substr(0, item.find(" - ")));
    if (wanted == number || lower_case(wanted) == format_name(item)) return i;
  }
  return 0;
}

int block_item(const ui::Control& list, const std::string& code) {
  for (int i = 1; i <= list.total_items(); ++i)
    if (frame::trim(list.item(i)).rfind(code + " - ", 0) == 0) return i;
  return 0;
}

int exact_item(const ui::Control& list, const std::string& text) {
  for (int i = 1; i <= list.total_items(); ++i)
    if (frame::trim(list.item(i)) == text) return i;
  return 0;
}

// Picks the item as the user would; false when the window has no such list.
bool pick(ui::Window& w, const char* control, int index) {
  ui::Control* c = w.find(control);
  if (!c || index < 1) return false;
  ui::dispatch([&] { c->user_select(index); });
  return !w.is_closed();
}

void tick(ui::Window& w, const char* control, bool wanted) {
  ui::Control* c = w.find(control);
  if (c && c->checked() != wanted) ui::dispatch([&] { c->user_click(); });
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

// Makes the window's choices; an empty text, or a message for bad arguments.
std::string choose(ui::Window& w, const Choices& choices, sql::Transaction& session) {
  ui::Control* years = w.find("ddlb_year");
  ui::Control* blocks = w.find("ddlb_blk");
  ui::Control* formats = w.find("ddlb_1");
  if (!years || !blocks || !formats) return "the export window lacks its lists";
  if (!pick(w, "ddlb_year", exact_item(*years, choices.year))) {
    if (years->total_items() == 0)
      if (std::string why = unreadable_years(session); !why.empty()) return why;
    return "the database has no academic year " + choices.year + "; it has: " + joined(items_of(*years));
  }
  const std::string block = choices.block.empty() || lower_case(choices.block) == "all" ? "00" : choices.block;
  if (!pick(w, "ddlb_blk", block_item(*blocks, block)))
    return "the year " + choices.year + " has no block " + block + "; it has: " + joined(items_of(*blocks));
  if (!pick(w, "ddlb_1", format_item(*formats, choices.format))) {
    std::vector<std::string> names;
    for (const auto& item : items_of(*formats)) names.push_back(format_name(item));
    return "no format " + choices.format + ": give its number (1 to " + std::to_string(formats->total_items()) +
           ") or its name (" + joined(names) + ")";
  }
  tick(w, "cbx_enrbycaste", choices.all_castes);
  tick(w, "cbx_suppvar", choices.supplementary);
  return {};
}

}  // namespace

std::string readable_size(std::uintmax_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  char text[32];
  const double kb = static_cast<double>(bytes) / 1024;
  if (kb < 1024)
    std::snprintf(text, sizeof text, "%.1f KB", kb);
  else
    std::snprintf(text, sizeof text, "%.1f MB", kb / 1024);
  return text;
}

int run_export(host::CommandContext& c) {
  Choices choices{c.option("--year"), c.option("--block"), c.option("--format"), !c.option("--all-castes").empty(),
                  !c.option("--supplementary").empty()};
  if (c.words.size() != 1 || choices.year.empty() || choices.format.empty()) {
    c.err << "kova-host: export --year Y [--block CODE] --format N|NAME [--all-castes] [--supplementary]\n";
    return 2;
  }
  host::Session session(host::logon_from_options(c.option));
  if (session.logon().db_url.empty()) {
    c.err << "kova-host: export needs --db\n";
    return 2;
  }
  if (!session.log_on(host::ask_on_terminal)) {
    c.err << "kova-host: logon failed: " << session.error() << "\n";
    return 2;
  }
  host::Modules modules;
  std::string error;
  const frame::Module* module = modules.find(kExportWindow, &error);
  if (!module) {
    c.err << "kova-host: " << error << "\n";
    return 1;
  }
  RunLog log(c.out, c.err, choices);
  ExportFrontEnd front_end(log);
  host::OpenWindow open(*module, {}, {});
  ui::Window& w = open.window();
  if (std::string wrong = choose(w, choices, session.tran_orcl()); !wrong.empty()) {
    c.err << "kova-host: " << wrong << "\n";
    return 2;
  }
  const std::string folder = std::filesystem::absolute(os::map_path(w.control("sle_log").text())).string();
  ui::Control& ok = w.control("cb_ok");
  ui::dispatch([&] { ok.user_click(); });

  // The window's own account of the run, the one its closing box gives.
  auto* source = dynamic_cast<const frame::RunOutcomeSource*>(&w);
  if (!source) {
    c.err << "kova-host: the export window keeps no outcome of its run\n";
    return 1;
  }
  const frame::RunOutcome& outcome = source->run_outcome();
  log.line(outcome.summary() + " Of " + std::to_string(front_end.entries()) + " tables and queries, into " + folder);
  // A folder's refusal was the run's last line already.
  if (outcome.folder_refused) return kFolderRefused;
  if (!outcome.stopped.empty())
    log.line("The run stopped early: " + outcome.stopped);
  else if (!front_end.finished())
    log.line("The run ended before its last table.");
  return outcome.succeeded() && front_end.finished() && !front_end.stopped_early() ? 0 : 1;
}

}  // namespace kova::script
