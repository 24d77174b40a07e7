#pragma once
// The command line of the database's export and import utilities, built from
// the dump window's fields and boxes and the host's logon data.
#include <set>
#include <string>

namespace kova::dumptool {

enum class UtilityMode { Export, Import };

// What stands for the password wherever the window shows a text that would
// hold it; of fixed length, so that not even its length shows.
inline constexpr const char* kPasswordMask = "********";

// What one command line is built from, read when the event runs.
struct UtilityInputs {
  std::string program;  // fields as typed; trimmed by the builder
  std::string dump_file;
  std::string log_file;
  std::string user_name;  // host globals, used unchanged
  std::string password;
  std::string connect_string;
  std::set<std::string> ticked;  // names of the ticked check boxes
};

// Where the started program takes the password from. The database's own
// utilities log on with UserId=user/password, where any local user can read
// it in the process list while they run; the toolkit's utility takes it from
// its environment instead, and its UserId= names the user alone.
enum class PasswordPlace { CommandLine, Environment };

// The line handed to the utility. A field holding a blank or a quote is
// quoted by the Windows rules, so that it reaches the utility as one
// argument. Everywhere this toolkit shows the line, it shows
// shown_command_line instead.
std::string utility_command_line(UtilityMode mode, const UtilityInputs& inputs,
                                 PasswordPlace place = PasswordPlace::CommandLine);
// The line with the password in UserId= replaced by a mask of fixed length,
// so that not even its length shows; the quotes are those the password's own
// UserId= argument needs.
std::string shown_command_line(UtilityMode mode, const UtilityInputs& inputs);

}  // namespace kova::dumptool
