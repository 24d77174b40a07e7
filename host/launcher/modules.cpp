// The launcher's tools and modes, and finding, loading and opening each tool's window.
#include "host/launcher/modules.h"

#include <cstdlib>

#include "runtime/data/text_case.h"

namespace kova::host {

const std::vector<ToolEntry>& launcher_entries() {
  static const std::vector<ToolEntry> entries = {
      {"w_cnvrtdb", "fmtexport", "Export data (other formats)", {}, {}},
      {"w_expinfo", "dumptool", "Export database to a dump file", 1.0, {}},
      {"w_expinfo", "dumptool", "Import database from a dump file", 2.0, {}},
      {"w_users", "acctadmin", "Create user", {}, std::string("CU"), true},
      {"w_users", "acctadmin", "Drop user", {}, std::string("DU"), true},
      {"w_users", "acctadmin", "Modify user", {}, std::string("AU"), true},
      {"w_import", "legacyload", "Import codes from the legacy database", {}, {}},
      {"w_changepass", "pwdtool", "Change administrator password", {}, {}},
  };
  return entries;
}

std::string module_of_window(const std::string& window) {
  for (const auto& e : launcher_entries())
    if (same_ignoring_case(e.window, window)) return e.module;
  return {};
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
