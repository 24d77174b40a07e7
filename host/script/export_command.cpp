// kova-host export: the export tool's run without its window, with every
// file printed as the run writes it.
#include "host/script/export_command.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>

#include "frame/headless_run.h"
#include "host/launcher/modules.h"
#include "host/launcher/session.h"
#include "runtime/os/os.h"

namespace kova::script {

namespace {

const char* const kExportWindow = "w_cnvrtdb";

// Exit status when the export folder takes no file (beside 0, 1 and 2).
constexpr int kFolderRefused = 3;

// The lines of one run as a cron log keeps them: each starts with the date
// and time, the year and the block, and ends with the time since the run
// began, so that the nights can be told apart.
class RunLog {
 public:
  RunLog(std::ostream& out, std::ostream& err, std::string label)
      : out_(out), err_(err), label_(std::move(label)), start_(os::monotonic_milliseconds()) {}

  void line(const std::string& text) { put(out_, text); }
  // A box or error that ends the run early, on the error stream.
  void error(const std::string& text) { put(err_, text); }

 private:
  void put(std::ostream& to, const std::string& text) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", static_cast<double>(os::monotonic_milliseconds() - start_) / 1000);
    to << now() << " " << label_ << " " << text << " (" << elapsed << ")\n";
    to.flush();
  }

  static std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    if (const std::tm* l = std::localtime(&t)) local = *l;  // lines are written on the run's thread alone
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string label_;
  std::int64_t start_;
};

// Each step of the run as a line: the file with its size, or the failure
// (whose line holds its reason already).
void print_step(RunLog& log, const frame::RunProgress& p) {
  const std::string count = std::to_string(p.entry) + "/" + std::to_string(p.entries) + " ";
  if (!p.saved.empty()) {
    std::error_code ec;
    const std::string real = os::map_path(p.saved);
    auto size = std::filesystem::file_size(real, ec);
    log.line(count + std::filesystem::path(real).filename().string() + " " +
             (ec ? "(size unknown: " + ec.message() + ")" : readable_size(size)) + (p.no_rows ? ", no rows" : ""));
  } else if (!p.failure.empty()) {
    log.line(count + "failed: " + p.failure);
  }
}

// The command's own options, as the tool declares them: "--year" -> its
// value, "yes" for a flag. Empty when they are fine, else the message.
std::string read_options(const std::vector<std::string>& words, const frame::HeadlessEntry& entry,
                         std::map<std::string, std::string>& options, std::size_t& stray) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) != 0) {
      ++stray;
      continue;
    }
    const auto o = std::find_if(entry.options.begin(), entry.options.end(),
                                [&](const frame::HeadlessOption& option) { return w == option.name; });
    if (o == entry.options.end()) return "unknown option " + w + "\n" + host::usage();
    if (!o->takes_value) {
      options[w] = "yes";
    } else if (i + 1 >= words.size()) {
      return w + " needs a value\n";
    } else {
      options[w] = words[++i];
    }
  }
  return {};
}

}  // namespace

std::string export_usage() {
  host::Modules modules;
  std::string error;
  const frame::HeadlessEntry* entry = modules.headless(kExportWindow, &error);
  return entry ? entry->usage : "export ...                            (" + error + ")";
}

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
  host::Modules modules;
  std::string error;
  const frame::HeadlessEntry* entry = modules.headless(kExportWindow, &error);
  if (!entry) {
    c.err << "kova-host: " << error << "\n";
    return 1;
  }
  std::map<std::string, std::string> options;
  std::size_t stray = 0;
  if (std::string wrong = read_options(c.words, *entry, options, stray); !wrong.empty()) {
    c.err << "kova-host: " << wrong;
    return 2;
  }
  const auto option = [&options](const std::string& name) {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  };
  std::unique_ptr<frame::HeadlessRun> run = stray ? nullptr : entry->prepare(option);
  if (!run) {
    c.err << "kova-host: " << entry->synopsis << "\n";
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
  RunLog log(c.out, c.err, run->label());
  if (std::string wrong = run->check(session.tran_orcl()); !wrong.empty()) {
    c.err << "kova-host: " << wrong << "\n";
    return 2;
  }
  int entries = 0;
  const frame::RunOutcome outcome = run->run(session.tran_orcl(), [&](const frame::RunProgress& p) {
    entries = p.entries;
    print_step(log, p);
  });
  log.line(outcome.summary() + " Of " + std::to_string(entries) + " tables and queries, into " + run->folder());
  // A folder's refusal was the run's last line already.
  if (outcome.folder_refused) return kFolderRefused;
  if (!outcome.stopped.empty()) {
    log.error(outcome.stopped);
    log.line("The run stopped early: " + outcome.stopped);
  }
  return outcome.succeeded() ? 0 : 1;
}

}  // namespace kova::script
