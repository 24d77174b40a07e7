// The logged-on session of kova-host: password, logon, globals, logoff.
#include "host/launcher/session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/dump_utility.h"
#include "runtime/sql/url.h"
#include "schema/administrator.h"

namespace kova::host {

namespace {

// The one place the password's environment variable is read.
std::optional<std::string> password_from_environment() {
  if (const char* env = std::getenv("KOVA_PASSWORD")) return std::string(env);
  return std::nullopt;
}

// Whether one of the pieces of text between separators is "key=value" with
// one of keys (given in lower case); spaces around a key and its letter
// case do not count.
bool has_key(const std::string& text, char separator, std::initializer_list<const char*> keys) {
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find(separator, from);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(from, end - from);
    from = end + 1;
    const auto equals = piece.find('=');
    if (equals == std::string::npos) continue;
    std::string key = piece.substr(0, equals);
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    for (const char* k : keys)
      if (lower_case(key) == k) return true;
  }
  return false;
}

// What to say of an embedded database whose file is not there; empty when it is.
std::string missing_database_file(const std::string& db_url) {
  std::string file = sql::embedded_database_file(db_url);
  if (file.empty() || std::filesystem::exists(file)) return {};
  return "The database file " + file + " does not exist. Create it with: kova-host --db " + db_url +
         " create-demo (the demo district) or create-schema --admin-password-file FILE (empty tables)";
}

}  // namespace

Logon logon_from_options(const std::function<std::string(const std::string&)>& option) {
  Logon l;
  l.db_url = option("--db");
  l.user = option("--user");
  l.connect_string = option("--connect-string");
  l.drive_c = option("--drive-c");
  const std::string programs = option("--program");
  for (std::size_t start = 0; !programs.empty() && start <= programs.size();) {
    auto end = std::min(programs.find('\0', start), programs.size());
    l.programs.push_back(programs.substr(start, end - start));
    start = end + 1;
  }
  return l;
}

bool map_programs(const Logon& logon, std::string* error) {
  os::clear_programs();
  const std::string utility = (std::filesystem::path(os::program_folder()) / "kova-dump").string();
  namespace dump = sql::dump_utility;
  const os::Environment environment{{dump::kDatabaseVariable, logon.db_url},
                                    {dump::kDriveCVariable, os::drive_folder('C')}};
  os::set_program("Exp.Exe", {utility, {dump::kExport}, environment, true});
  os::set_program("Imp.Exe", {utility, {dump::kImport}, environment, true});
  for (const auto& p : logon.programs) {
    auto eq = p.find('=');
    if (eq == 0 || eq == std::string::npos || eq + 1 == p.size()) {
      if (error) *error = "--program takes NAME=PATH, not \"" + p + "\"";
      return false;
    }
    os::set_program(p.substr(0, eq), {p.substr(eq + 1), {}, {}, false});
  }
  return true;
}

std::optional<std::string> ask_on_terminal(const Logon& logon, const std::string& reason) {
  return os::ask_password(logon.user.empty() ? logon.db_url : logon.user, reason);
}

bool url_holds_password(const std::string& db_url) {
  const sql::UrlScheme* scheme = sql::url_scheme_ignoring_case(db_url);
  if (!scheme || scheme->engine == sql::Engine::Embedded) return false;
  const auto colon = db_url.find(':');
  if (scheme->engine == sql::Engine::Odbc) return has_key(db_url.substr(colon + 1), ';', {"pwd", "password"});
  const std::string rest = db_url.substr(colon + 1);
  const auto query = rest.find('?');
  if (query != std::string::npos && has_key(rest.substr(query + 1), '&', {"password"})) return true;
  // The user information before '@' in the authority: "user:password".
  if (rest.rfind("//", 0) != 0) return false;
  const std::string authority = rest.substr(2, rest.find_first_of("/?", 2) - 2);
  const auto at = authority.rfind('@');
  return at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos;
}

std::string database_url_problem(const std::string& db_url) {
  auto colon = db_url.find(':');
  if (colon != std::string::npos && colon > 1) return {};  // "C:..." is a drive, not a kind
  return "--db " + db_url + " names no kind of database: write sqlite:" + db_url +
         " for a database file, postgresql://HOST/NAME for a server, or odbc:DSN=NAME for an ODBC data source";
}

Session::Session(Logon logon) : logon_(std::move(logon)) {}

Session::~Session() {
  auto& h = frame::host();
  if (h.tran_orcl == &tran_orcl_) {
    h.tran_orcl = nullptr;
    h.usr_pass.clear();
  }
  tran_orcl_.disconnect();
}

bool Session::log_on(const PasswordPrompt& prompt, bool ask_again) {
  // Nobody is asked for a password that cannot help.
  if (std::string problem = database_url_problem(logon_.db_url); !problem.empty()) return fail(problem, false);
  if (std::string missing = missing_database_file(logon_.db_url); !missing.empty()) return fail(missing, false);
  std::optional<std::string> password = password_from_environment();
  if (!password && prompt) password = prompt(logon_, {});
  for (;;) {
    if (!password) {
      cancelled_ = true;
      return fail(error_.empty() ? "no password was given: set KOVA_PASSWORD or answer the prompt" : error_, false);
    }
    if (connect(*password)) return true;
    if (!ask_again || !another_password_may_help_ || !prompt) return false;
    password = prompt(logon_, error_);
  }
}

bool Session::fail(const std::string& error, bool another_password_may_help) {
  error_ = error;
  another_password_may_help_ = another_password_may_help;
  return false;
}

bool Session::connect(const std::string& password) {
  if (!logon_.drive_c.empty()) os::set_drive_folder('C', logon_.drive_c);
  if (std::string error; !map_programs(logon_, &error)) return fail(error, false);
  sql::ConnectOptions o;
  o.url = logon_.db_url;
  o.user = logon_.user;
  o.password = password;
  // A server refuses a wrong password here; the message says so.
  if (tran_orcl_.connect(o) != sql::kSuccess) return fail(tran_orcl_.error_text, true);
  if (!engine_has_accounts() && !check_administrator_password(password)) {
    tran_orcl_.disconnect();
    return false;
  }
  gather_missing_statistics();
  auto& h = frame::host();
  h.tran_orcl = &tran_orcl_;
  h.usr_name = logon_.user;
  h.usr_pass = password;
  h.cnt_string = logon_.connect_string;
  error_.clear();
  return true;
}

// An engine without accounts takes any password, so the suite's
// administrator password (the one the password window changes) stands in.
bool Session::check_administrator_password(const std::string& password) {
  std::string reason;
  switch (schema::check_administrator_password(tran_orcl_, password, &reason)) {
    case schema::AdministratorCheck::Matches:
      return true;
    case schema::AdministratorCheck::NoneStored:
      return fail("The database has no administrator password to log on with (" + reason +
                      "). Create it with create-demo, or create-schema --admin-password-file FILE.",
                  false);
    case schema::AdministratorCheck::Differs:
      break;
  }
  return fail("password authentication failed for user \"" + logon_.user +
                  "\": it is not the administrator password of this database",
              true);
}

// A database an older release made has no planner statistics, and its
// queries scan where they could seek. Only the administrator logs on to an
// engine without accounts (the password is the administrator's), so the
// first logon gathers them, once. A file that cannot take them (read-only)
// still serves, only more slowly.
void Session::gather_missing_statistics() {
  if (!tran_orcl_.lacks_statistics()) return;
  std::cerr << "kova-host: the database has no planner statistics (an older release made it): gathering them once"
            << std::endl;
  const auto started = os::monotonic_milliseconds();
  if (tran_orcl_.refresh_statistics() == sql::kSuccess && tran_orcl_.commit() == sql::kSuccess) {
    std::cerr << "kova-host: planner statistics gathered in " << (os::monotonic_milliseconds() - started) << " ms"
              << std::endl;
    return;
  }
  std::cerr << "kova-host: the planner statistics could not be gathered (" << tran_orcl_.error_text
            << "); the tools work without them, more slowly" << std::endl;
  tran_orcl_.rollback();
}

bool Session::engine_has_accounts() { return tran_orcl_.has_accounts(); }

}  // namespace kova::host
