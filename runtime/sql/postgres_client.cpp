// The server's client programs reached with the session's logon, through their environment.
#include "runtime/sql/postgres_client.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "runtime/sql/district_roles.h"
#include "runtime/sql/postgres_connection.h"
#include "runtime/sql/postgres_logon.h"

namespace kova::sql::postgres {

// libpq reads the URL, so that the client programs see exactly what the
// session's own connection sees.
bool client_logon(const std::string& url, const std::string& user, const std::string& password, ClientLogon& logon,
                  std::string* error) {
  // Stays null when libpq runs out of memory while parsing, hence the fallback text below;
  // otherwise libpq allocates it and it has to go back through PQfreemem.
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(PQconninfoParse(url.c_str(), &message),
                                                                         PQconninfoFree);
  if (!options) {
    if (error) *error = "Cannot read the database URL: " + std::string(message ? message : "out of memory");
    PQfreemem(message);
    return false;
  }
  logon = {};
  // The array holds an entry for each option libpq knows, set or not, and ends at one with a null
  // keyword. Options the URL leaves out have a null val, become empty here and are skipped below.
  for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
    std::string value = o->val ? o->val : "";
    const std::string keyword = o->keyword;
    // The overrides come before the empty check, so a user or password given by the caller is
    // exported even when the URL has none.
    if (keyword == "user" && !user.empty()) value = logon_name(user);
    if (keyword == "password" && !password.empty()) value = password;
    if (value.empty()) continue;
    // Reached only for a setting that has a value. On this failure logon is already cleared and
    // may hold the settings read before it, so it is of use only after true.
    if (!o->envvar) {
      if (error) *error = "The database URL's setting " + keyword + " cannot be handed to the server's tools.";
      return false;
    }
    if (keyword == "dbname") logon.database = value;
    logon.environment.emplace_back(o->envvar, value);
  }
  return true;
}

namespace {

PGconn* as_conn(void* conn) { return static_cast<PGconn*>(conn); }

std::string server_message(PGconn* conn) { return trimmed_error(conn ? PQerrorMessage(conn) : "out of memory"); }

}  // namespace

ClientSession::~ClientSession() {
  if (conn_) PQfinish(as_conn(conn_));
}

bool ClientSession::connect(const std::string& url, const std::string& user, const std::string& password,
                            std::string* error) {
  std::string why;
  PGconn* conn = log_on(url, user, password, "kova-dump", why);
  if (!conn) {
    if (error) *error = why;
    return false;
  }
  conn_ = conn;
  return true;
}

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// The values array borrows the strings of params, which outlive the call. With null types the
// server infers them, with null lengths and formats each value goes as text up to its first zero
// byte, and the final 0 asks for text results.
Result run(void* conn, const std::string& sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  return Result(PQexecParams(as_conn(conn), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                             nullptr, nullptr, 0),
                PQclear);
}

// A null result, which libpq gives when it cannot even send the statement, counts as a failure. So
// does the answer that opens a COPY, which is why copy_in checks the status itself.
bool succeeded(const Result& result, void* conn, std::string* error) {
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return true;
  if (error) *error = server_message(as_conn(conn));
  return false;
}

// The count comes from the command tag: "INSERT 0 5" gives 5, while a CREATE TABLE gives an empty
// text and so 0.
long long tuples_of(const Result& result) {
  const char* text = PQcmdTuples(result.get());
  return text && *text ? std::atoll(text) : 0;
}

}  // namespace

bool ClientSession::query(const std::string& sql, const std::vector<std::string>& params,
                          std::vector<std::vector<std::string>>& rows, std::string* error) {
  Result result = run(conn_, sql, params);
  if (!succeeded(result, conn_, error)) return false;
  // Cleared only after success, so a failed query leaves the caller's rows as they were.
  rows.clear();
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < PQnfields(result.get()); ++c) row.emplace_back(PQgetvalue(result.get(), r, c));
    rows.push_back(std::move(row));
  }
  return true;
}

bool ClientSession::execute(const std::string& sql, std::string* error, long long* affected) {
  Result result = run(conn_, sql, {});
  if (!succeeded(result, conn_, error)) return false;
  if (affected) *affected = tuples_of(result);
  return true;
}

bool ClientSession::copy_in(const std::string& copy_statement, std::string_view data, long long& copied,
                            std::string* error) {
  PGconn* conn = as_conn(conn_);
  Result start = run(conn_, copy_statement, {});
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
    if (error) *error = server_message(conn);
    return false;
  }
  // Blocks of a few megabytes keep the client's buffer small whatever the table's size.
  constexpr std::size_t kBlock = 4 << 20;
  bool sent = true;
  // Blocks may split a row anywhere, since the server joins the stream again: 10 MB goes as 4, 4
  // and 2. Empty data sends no block but still ends the COPY below, with 0 rows.
  for (std::size_t at = 0; sent && at < data.size(); at += kBlock) {
    const std::size_t size = std::min(kBlock, data.size() - at);
    sent = PQputCopyData(conn, data.data() + at, static_cast<int>(size)) == 1;
  }
  // A non-null message makes the server fail the COPY, so rows sent before a broken transfer are
  // not kept.
  if (PQputCopyEnd(conn, sent ? nullptr : "the client could not send the rows") != 1) sent = false;
  bool done = sent;
  long long rows = 0;
  // The COPY's own result, then the end of the command.
  for (Result result(PQgetResult(conn), PQclear); result; result = Result(PQgetResult(conn), PQclear)) {
    // The loop runs on to the null result even after a failure, because the connection takes no
    // new statement before that.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      done = false;
    else
      rows = tuples_of(result);
  }
  if (!done && error) *error = server_message(conn);
  copied = rows;
  return done;
}

// The name travels as a parameter and needs no quoting of its own: orders comes back unchanged, My
// Table as "My Table". The SELECT gives exactly one row of one column, so at(0) holds.
bool ClientSession::quoted_name(const std::string& name, std::string& quoted, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  if (!query("SELECT pg_catalog.quote_ident($1)", {name}, rows, error)) return false;
  quoted = rows.at(0).at(0);
  return true;
}

}  // namespace kova::sql::postgres
