#pragma once
// The command line of the database's export and import utilities, built from
// the dump window's fields and boxes and the host's logon data.
#include <set>
#include <string>

namespace kova::dumptool {

enum class UtilityMode { Export, Import };

// What one command line is built from, read when the event runs.
struct UtilityInputs {
  std::string program;    // fields as typed; trimmed by the builder
  std::string dump_file;
  std::string log_file;
  std::string user_name;  // host globals, used unchanged
  std::string password;
  std::string connect_string;
  std::set<std::string> ticked;  // names of the ticked check boxes
};

// The line handed to the utility. The password goes in its UserId= argument
// because that is how the utility logs on; it is therefore visible in the
// process list to other local users while the utility runs. Everywhere this
// toolkit shows the line, it shows shown_command_line instead.
std::string utility_command_line(UtilityMode mode, const UtilityInputs& inputs);
// The same line with the password replaced by a mask of fixed length, so that
// not even its length shows.
std::string shown_command_line(UtilityMode mode, const UtilityInputs& inputs);

}  // namespace kova::dumptool
