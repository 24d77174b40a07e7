#include "host/launcher/logon.h"

#include <cstdlib>
#include <iostream>

#include "frame/frame.h"
#include "runtime/os/os.h"

namespace kova::host {

int log_on(const Logon& logon, sql::Transaction& session, std::string* error) {
  if (!logon.drive_c.empty()) os::set_drive_folder('C', logon.drive_c);
  sql::ConnectOptions o;
  o.url = logon.db_url;
  o.user = logon.user;
  o.password = logon.password;
  if (session.connect(o) != sql::kSuccess) {
    if (error) *error = session.error_text;
    return -1;
  }
  auto& h = frame::host();
  h.tran_orcl = &session;
  h.usr_name = logon.user;
  h.usr_pass = logon.password;
  h.cnt_string = logon.connect_string;
  return 1;
}

Logon logon_from_options(const std::function<std::string(const std::string&)>& option) {
  Logon l;
  l.db_url = option("--db");
  l.user = option("--user");
  l.connect_string = option("--connect-string");
  l.drive_c = option("--drive-c");
  if (!l.db_url.empty()) l.password = read_password("Password for " + l.user + ": ");
  return l;
}

std::string read_password(const std::string& prompt) {
  if (const char* env = std::getenv("KOVA_PASSWORD")) return env;
  if (!os::stdin_is_terminal()) return {};
  std::cerr << prompt << std::flush;
  std::string p = os::read_line_without_echo();
  std::cerr << "\n";
  return p;
}

}  // namespace kova::host
