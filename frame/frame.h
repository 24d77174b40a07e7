#pragma once
// What every tool module shares: the application object, the host contract
// (session, globals, open parameter, centring) and module registration.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/run_outcome.h"
#include "runtime/sql/sql.h"
#include "runtime/ui/ui.h"

namespace kova::frame {

// The runtime's message object: carries the open parameter of the window being opened.
struct Message {
  std::optional<double> open_number;
  std::optional<std::string> open_text;
};

// Global objects of the application object, created and destroyed in a fixed order.
struct DynamicDescriptionArea {};
struct DynamicStagingArea {};
struct ErrorObject {
  int number = 0;
  std::string text;
};

class Application {
 public:
  // The create step: appname, then message, sqlca, sqlda, sqlsa, error.
  explicit Application(std::string appname);
  // The destroy step: sqlca, sqlda, sqlsa, error, message, each if it exists.
  ~Application();

  const std::string appname;
  std::unique_ptr<Message> message;
  std::unique_ptr<sql::Transaction> sqlca;
  std::unique_ptr<DynamicDescriptionArea> sqlda;
  std::unique_ptr<DynamicStagingArea> sqlsa;
  std::unique_ptr<ErrorObject> error;
};

// ---- host contract ---------------------------------------------------------
struct Host {
  sql::Transaction* tran_orcl = nullptr;
  std::string usr_name;
  std::string usr_pass;
  std::string cnt_string;
  // Centres a window on the screen; a front end sets it.
  std::function<void(ui::Window&)> center_screen;
  Application* application = nullptr;  // the module whose window is open
};
Host& host();

// The session to the main database; raises 502 when the host has none.
sql::Transaction& tran_orcl();
const std::string& usr_name();
const std::string& usr_pass();
const std::string& cnt_string();
// The message object of the running application; raises 502 when there is none.
Message& message();
void f_center_screen(ui::Window& window);

// ---- modules ---------------------------------------------------------------
// One line of the host's launcher: a mode of the module's window, opened with
// its open parameter.
struct LauncherEntry {
  std::string label;  // what the launcher lists
  std::optional<double> open_number = {};
  std::optional<std::string> open_text = {};
  bool needs_accounts = false;  // works only on an engine with user accounts
};

struct Module {
  std::string module;   // library name: fmtexport, dumptool, ...
  std::string appname;  // its application object
  std::string window;   // its window's name
  std::function<std::unique_ptr<ui::Window>()> make_window;
  std::vector<LauncherEntry> launcher_entries = {};  // its modes, in the launcher's order
};

}  // namespace kova::frame

#ifdef _WIN32
#define KOVA_EXPORT extern "C" __declspec(dllexport)
#else
#define KOVA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A module library's entry: the host looks up kova_module after loading it.
// What follows the window's class is its launcher entries, the modes the
// host lists (a std::vector<kova::frame::LauncherEntry> or its braces).
// (On Windows the library's entry point is frame/windows/dll_main.cpp, which
// the build adds to every tool, so that no tool sees <windows.h>.)
#define KOVA_MODULE(module_name, app_name, window_name, window_class, ...)                           \
  KOVA_EXPORT const kova::frame::Module* kova_module() {                                             \
    static const kova::frame::Module m{module_name, app_name, window_name,                           \
                                       [] { return std::make_unique<window_class>(); }, __VA_ARGS__}; \
    return &m;                                                                                       \
  }
