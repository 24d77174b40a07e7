#pragma once
// The commands of kova-host, callable in-process (tests) and from main().
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kova::host {

// A further command (the Qt front end's "gui", "view"), added before run_host.
// It receives every argument after the command word and the parsed options.
struct CommandContext {
  std::vector<std::string> words;                // the command word first
  std::function<std::string(const std::string&)> option;  // "--db" -> value or ""
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};
using Command = std::function<int(CommandContext&)>;
void register_command(const std::string& name, const std::string& usage, Command command);

// Runs kova-host with its arguments (without the program name); returns the exit code.
int run_host(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kova::host
