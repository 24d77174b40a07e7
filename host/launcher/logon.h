#pragma once
// The host's logon: connects tran_orcl and sets the globals the tools read.
#include <functional>
#include <string>

#include "runtime/sql/sql.h"

namespace kova::host {

struct Logon {
  std::string db_url;
  std::string user;
  std::string password;  // from KOVA_PASSWORD or a prompt, never an argument
  std::string connect_string;
  std::string drive_c;   // folder that stands for drive C:
};

// The logon of the command line's options (--db, --user, --connect-string,
// --drive-c), with the password from read_password.
Logon logon_from_options(const std::function<std::string(const std::string&)>& option);
// Connects the session and fills frame::host(); 1, or -1 with *error set.
int log_on(const Logon& logon, sql::Transaction& session, std::string* error);
// The password from the environment variable KOVA_PASSWORD, else read from
// the terminal without echo; empty when neither gives one.
std::string read_password(const std::string& prompt);

}  // namespace kova::host
