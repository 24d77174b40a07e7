#pragma once
// The commands of kova-host, callable in-process (tests) and from main().
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kova::host {

// What a command receives: every argument after the options, the command
// word first, and the parsed options.
struct CommandContext {
  std::vector<std::string> words;
  std::function<std::string(const std::string&)> option;  // "--db" -> value, "yes" for a flag given, or ""
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};
using Command = std::function<int(CommandContext&)>;
// Adds a command; usage is its line in the usage text ("gui   the launcher ...").
// The database and file commands are built in; the headless front end's and
// the Qt front end's register themselves before run_host.
// A command whose options are its own (a tool declares them) gets every
// option after its word that is not the host's in `words`, in order, with
// the words that follow it.
enum class CommandOptions { Host, Own };
void register_command(const std::string& name, const std::string& usage, Command command,
                      CommandOptions options = CommandOptions::Host);
// A command whose lines in the usage text another part publishes (a tool's
// run without its window): asked for them when the usage is shown.
void register_command(const std::string& name, std::function<std::string()> usage, Command command,
                      CommandOptions options = CommandOptions::Host);

// The usage text: the options and every command registered.
std::string usage();

// Runs kova-host with its arguments (without the program name); returns the exit code.
int run_host(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kova::host
