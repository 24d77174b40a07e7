#pragma once
// How the server's own client programs (its dump and restore tools) reach the
// database of a URL: through their environment, so that nothing of the logon,
// the password above all, stands in their command line.
#include <string>
#include <utility>
#include <vector>

namespace kova::sql::postgres {

struct ClientLogon {
  std::vector<std::pair<std::string, std::string>> environment;  // PGHOST, PGDATABASE, PGUSER, PGPASSWORD...
  std::string database;                                          // the database's name, for messages
};

// The logon of url with user and password in place of the URL's own when
// given (the user folded as the session folds it); false with *error when the
// URL cannot be read or names a setting no environment variable carries.
bool client_logon(const std::string& url, const std::string& user, const std::string& password, ClientLogon& logon,
                  std::string* error);

// A plain connection for the catalogue questions and the snapshot around the
// server's tools: statements as they stand, no Oracle dialect, no implicit
// savepoints (a snapshot cannot be exported from inside one).
class ClientSession {
 public:
  ClientSession() = default;
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;
  // Logs on as the session's backend does; false with *error (the server's message).
  bool connect(const std::string& url, const std::string& user, const std::string& password, std::string* error);
  // The rows of a statement with text parameters ($1, $2...), each value as
  // text (null as empty); false with *error.
  bool query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>& rows, std::string* error);
  bool execute(const std::string& sql, std::string* error);

 private:
  void* conn_ = nullptr;
};

}  // namespace kova::sql::postgres
