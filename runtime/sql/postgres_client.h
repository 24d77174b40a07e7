#pragma once
// The server reached beside the session, by the session's logon rules: the
// logon its own client programs (its dump and restore tools) get through their
// environment, so that nothing of it, the password above all, stands in their
// command line, and a plain connection for the dump utility's own questions.
#include <string>
#include <string_view>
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
  // One statement without rows; *affected (when given) gets the rows it
  // inserted, changed or deleted. The extended protocol runs one statement
  // only, so a text that carries a second one is refused by the server.
  bool execute(const std::string& sql, std::string* error, long long* affected = nullptr);
  // COPY ... FROM STDIN with its data in the text format (lines, each
  // ending in a line break); *copied gets the rows the server took.
  bool copy_in(const std::string& copy_statement, std::string_view data, long long& copied, std::string* error);
  // The name as the server writes it in a statement (its quote_ident).
  bool quoted_name(const std::string& name, std::string& quoted, std::string* error);

 private:
  void* conn_ = nullptr;
};

}  // namespace kova::sql::postgres
