#pragma once
// The host's logged-on session: where the password comes from, the logon
// that connects tran_orcl and sets the globals the tools read, and the end of
// both. Every command that opens a tool window logs on through it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sql/sql.h"

namespace kova::host {

struct Logon {
  std::string db_url;
  std::string user;
  std::string connect_string;
  std::string drive_c;                // folder that stands for drive C:, empty for the default
  std::vector<std::string> programs;  // NAME=PATH, from --program
};

// The logon of the command line's options (--db, --user, --connect-string,
// --drive-c, --program).
Logon logon_from_options(const std::function<std::string(const std::string&)>& option);

// The program names of the dump window: Exp.Exe and Imp.Exe start kova-dump
// beside this program in its export or import form, with the database and
// drive C: in its environment, unless a --program NAME=PATH points them (or
// any other name) elsewhere; false with *error for a value without NAME=.
bool map_programs(const Logon& logon, std::string* error);

// Asks for the password; reason says why the last one was refused (empty at
// first). nullopt when none is given (the user cancelled, or cannot be asked).
using PasswordPrompt = std::function<std::optional<std::string>(const Logon& logon, const std::string& reason)>;
// On the terminal without echo; gives none when standard input is not a terminal.
std::optional<std::string> ask_on_terminal(const Logon& logon, const std::string& reason);

class Session {
 public:
  explicit Session(Logon logon);
  // The globals forget tran_orcl before it disconnects.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Logs on with the password of KOVA_PASSWORD, else with the prompt's. A
  // refused password is asked for again while the prompt gives one, when
  // ask_again is set; a failure no password can mend (a missing database
  // file, an unknown kind of database) is never asked about again.
  bool log_on(const PasswordPrompt& prompt, bool ask_again = false);

  const Logon& logon() const { return logon_; }
  sql::Transaction& tran_orcl() { return tran_orcl_; }
  // Why the logon failed.
  const std::string& error() const { return error_; }
  // The logon failed because the prompt gave no password (the user cancelled).
  bool cancelled() const { return cancelled_; }
  // Whether the engine keeps accounts of its own (the account window needs them).
  bool engine_has_accounts();

 private:
  // Connects and, where the engine has no accounts, checks the password
  // against the suite's administrator password; false with error_ set.
  bool connect(const std::string& password);
  bool check_administrator_password(const std::string& password);
  void gather_missing_statistics();
  bool fail(const std::string& error, bool another_password_may_help);

  Logon logon_;
  sql::Transaction tran_orcl_;
  std::string error_;
  bool another_password_may_help_ = false;
  bool cancelled_ = false;
};

// Whether a database URL holds a password itself (postgresql://user:pw@...,
// ?password=..., odbc:...;PWD=...): the host refuses such a URL, which the
// command line, the prompts and the host's output would show.
bool url_holds_password(const std::string& db_url);

// "sqlite:out/district.db" when the --db value lacks a kind, with how to write it;
// empty when the value names one.
std::string database_url_problem(const std::string& db_url);

}  // namespace kova::host
