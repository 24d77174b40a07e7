// The launcher's tools and modes, and finding, loading and opening each tool's window.
#include "host/launcher/modules.h"

#include <cstdlib>

#include "runtime/data/text_case.h"

namespace kova::host {

namespace {

// The tool libraries in the launcher's order, each with the window it holds;
// each library lists its own modes (frame::Module::launcher_entries).
struct ToolLibrary {
  const char* module;
  const char* window;
};
const ToolLibrary kToolLibraries[] = {
    {"fmtexport", "w_cnvrtdb"}, {"dumptool", "w_expinfo"},     {"acctadmin", "w_users"},
    {"legacyload", "w_import"}, {"pwdtool", "w_changepass"},
};

}  // namespace

std::string module_of_window(const std::string& window) {
  for (const auto& library : kToolLibraries)
    if (same_ignoring_case(library.window, window)) return library.module;
  return {};
}

const std::vector<ToolEntry>& Modules::launcher_entries() {
  if (entries_) return *entries_;
  entries_.emplace();
  for (const auto& library : kToolLibraries) {
    std::string error;
    const frame::Module* m = find(library.window, &error);
    // A library that does not load is still listed, under its window's name,
    // so that the launcher can say why it cannot open.
    if (!m) entries_->push_back({library.window, library.module, library.window, {}, {}, false});
    for (const auto& e : m ? m->launcher_entries : std::vector<frame::LauncherEntry>{})
      entries_->push_back({library.window, library.module, e.label, e.open_number, e.open_text, e.needs_accounts});
  }
  return *entries_;
}

Modules::Modules(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) {
    const char* env = std::getenv("KOVA_MODULE_DIR");
    folder_ = env && *env ? env : os::program_folder() + "/../lib";
  }
}

void Modules::add_linked(const frame::Module* module) { linked_.push_back(module); }

const frame::Module* Modules::find(const std::string& window, std::string* error) {
  for (const auto* m : linked_)
    if (same_ignoring_case(m->window, window)) return m;
  os::Library* lib = library(window, error);
  if (!lib) return nullptr;
  using Entry = const frame::Module* (*)();
  auto entry = reinterpret_cast<Entry>(lib->symbol("kova_module"));
  if (!entry) {
    if (error) *error = "the library of " + module_of_window(window) + " is not a tool module";
    return nullptr;
  }
  return entry();
}

const frame::HeadlessEntry* Modules::headless(const std::string& window, std::string* error) {
  os::Library* lib = library(window, error);
  if (!lib) return nullptr;
  using Entry = const frame::HeadlessEntry* (*)();
  auto entry = reinterpret_cast<Entry>(lib->symbol("kova_headless"));
  if (!entry) {
    if (error) *error = "the tool " + module_of_window(window) + " has no run without its window";
    return nullptr;
  }
  return entry();
}

os::Library* Modules::library(const std::string& window, std::string* error) {
  std::string module = module_of_window(window);
  if (module.empty()) {
    if (error) *error = "no tool has a window called " + window;
    return nullptr;
  }
  auto& lib = loaded_[module];
  if (!lib) {
    auto l = std::make_unique<os::Library>();
    if (!l->open(folder_ + "/" + os::library_file_name(module), error)) {
      loaded_.erase(module);
      return nullptr;
    }
    lib = std::move(l);
  }
  return lib.get();
}

OpenWindow::OpenWindow(const frame::Module& module, std::optional<double> open_number,
                       std::optional<std::string> open_text)
    : application_(std::make_unique<frame::Application>(module.appname)) {
  frame::host().application = application_.get();
  // The open parameter is in the message object before the open handler runs.
  application_->message->open_number = open_number;
  application_->message->open_text = open_text;
  window_ = module.make_window();
  window_->open();
}

OpenWindow::~OpenWindow() {
  window_.reset();
  if (frame::host().application == application_.get()) frame::host().application = nullptr;
}

}  // namespace kova::host
