// The host commands the Qt front end adds: gui, view, screenshot, screens.
#include "host/qt/commands.h"

#include "host/launcher/commands.h"
#include "host/qt/launcher.h"
#include "host/qt/pictures.h"
#include "host/qt/report_view.h"

namespace kova::qt {

void register_commands() {
  host::register_command("gui", "gui                                   the launcher: log on, open the tools in windows",
                         run_launcher);
  host::register_command("view", "view [-t] FILE                        show a report file; -t or no display: as text",
                         run_report_view);
  host::register_command("screenshot",
                         "screenshot WINDOW [number N | text T] FILE.png  picture of a tool window as it opens",
                         run_screenshot);
  host::register_command("screens", "screens FOLDER [YYYY-MM-DD]           pictures of every tool window of the list",
                         run_screens);
}

}  // namespace kova::qt
