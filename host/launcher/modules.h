#pragma once
// Finding the tool modules, opening one window at a time by name with its
// open parameter, and closing it again.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/headless_run.h"
#include "runtime/os/os.h"

namespace kova::host {

struct ToolEntry {
  std::string window;
  std::string module;
  std::string label;  // what the launcher lists
  std::optional<double> open_number;
  std::optional<std::string> open_text;
  bool needs_accounts = false;  // works only on an engine with user accounts
};
// The module library that holds a window (case ignored); empty when unknown.
std::string module_of_window(const std::string& window);

class Modules {
 public:
  // Folder holding the module libraries; default: KOVA_MODULE_DIR, else ../lib beside the program.
  explicit Modules(std::string folder = {});
  // A module linked into the program already (tests) is used without loading.
  void add_linked(const frame::Module* module);
  // The module holding the window, loaded on first use; null with *error set.
  const frame::Module* find(const std::string& window, std::string* error);
  // The launcher's list: every tool and mode, as each tool declares them.
  const std::vector<ToolEntry>& launcher_entries();
  // The run without a window that the module of the window publishes; null with *error set.
  const frame::HeadlessEntry* headless(const std::string& window, std::string* error);

 private:
  // The library of the module holding the window, loaded on first use; null with *error set.
  os::Library* library(const std::string& window, std::string* error);
  std::string folder_;
  std::vector<const frame::Module*> linked_;
  std::map<std::string, std::unique_ptr<os::Library>> loaded_;
  std::optional<std::vector<ToolEntry>> entries_;
};

// One open tool window with the application object of its module.
class OpenWindow {
 public:
  OpenWindow(const frame::Module& module, std::optional<double> open_number, std::optional<std::string> open_text);
  ~OpenWindow();
  ui::Window& window() { return *window_; }
  bool is_closed() const { return window_->is_closed(); }

 private:
  std::unique_ptr<frame::Application> application_;
  std::unique_ptr<ui::Window> window_;
};

}  // namespace kova::host
