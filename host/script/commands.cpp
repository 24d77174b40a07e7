// The script command: logs on and runs a script through the headless front end.
#include "host/script/commands.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "host/launcher/modules.h"
#include "host/launcher/session.h"
#include "host/script/export_command.h"
#include "host/script/runner.h"

namespace kova::script {

int run_script(host::CommandContext& c) {
  if (c.words.size() != 2) {
    c.err << "kova-host: script needs a FILE or -\n";
    return 2;
  }
  host::Session session(host::logon_from_options(c.option));
  if (session.logon().db_url.empty()) {
    c.err << "kova-host: script needs --db\n";
    return 2;
  }
  std::ifstream file;
  std::istream* script = &c.in;
  if (c.words[1] != "-") {
    file.open(c.words[1]);
    if (!file) {
      c.err << "kova-host: cannot read " << c.words[1] << "\n";
      return 2;
    }
    script = &file;
  }
  if (!session.log_on(host::ask_on_terminal)) {
    c.err << "kova-host: logon failed: " << session.error() << "\n";
    return 1;
  }
  host::Modules modules;
  Runner runner(modules, c.out);
  return runner.run(*script);
}

void register_commands() {
  host::register_command("script", "script FILE|-                         run a script through the headless front end",
                         run_script);
  // The export tool publishes the command's options and usage lines; the host dispatches to it.
  host::register_command("export", export_usage, run_export, host::CommandOptions::Own);
}

}  // namespace kova::script
