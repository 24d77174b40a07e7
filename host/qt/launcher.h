#pragma once
// The launcher of kova-host gui: the logon, then the list of tools and
// modes; it opens one tool window at a time and comes back when it closes.
#include <QListWidget>
#include <QWidget>
#include <memory>

#include "host/launcher/commands.h"
#include "host/launcher/modules.h"
#include "host/qt/front_end.h"
#include "host/qt/tool_window.h"

namespace kova::qt {

class Launcher : public QWidget {
 public:
  // logged_on says who is logged on where; without accounts on the engine
  // the account modes are offered greyed, with the reason.
  Launcher(QtFrontEnd& front_end, host::Modules& modules, const QString& logged_on, bool engine_has_accounts = true);
  ~Launcher() override;

  // Opens the tool of the launcher entry (index into host::Modules::launcher_entries()).
  void open_entry(int index);
  ToolWindow* tool() { return tool_.get(); }
  QListWidget* list() { return list_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void tool_closed();

  QtFrontEnd& front_end_;
  host::Modules& modules_;
  QListWidget* list_ = nullptr;
  std::unique_ptr<ToolWindow> tool_;
};

// kova-host gui.
int run_launcher(host::CommandContext& context);

}  // namespace kova::qt
