// The session's connection to the server and the query streaming on it.
#include "runtime/sql/postgres_connection.h"

#include <libpq-events.h>

#include <string_view>

#include "runtime/sql/backend.h"

namespace kova::sql::postgres {

std::string trimmed_error(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

namespace {

// The server's message as a box shows it: severity, text and detail, without
// the copy of the statement with a caret under the place (which the tools'
// boxes would show as lines of noise).
std::string server_message(const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY);
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  if (!severity || !primary) return trimmed_error(PQresultErrorMessage(r));
  std::string text = std::string(severity) + ":  " + primary;
  if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) text += "\nDETAIL:  " + std::string(detail);
  return text;
}

// A failure after which the server keeps no session: a FATAL or PANIC error,
// or one of the classes a lost or refused connection gives (08: connection
// exception, 57P0: the server shutting down, crashed, or the database gone).
bool ends_session(const PGresult* r) {
  if (!r) return false;
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC")) return true;
  const std::string_view state = PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "";
  return state.starts_with("08") || state.starts_with("57P0");
}

// The Connection of a PGconn, kept by libpq as the connection's instance data,
// so that whichever part of the backend reads a failure marks the session lost.
int connection_events(PGEventId, void*, void*) { return 1; }

}  // namespace

Connection::Connection(PGconn* conn) : conn_(conn) {
  if (conn_ && PQregisterEventProc(conn_, connection_events, "kova session", nullptr))
    PQsetInstanceData(conn_, connection_events, this);
}

// Once the connection is gone libpq returns no result at all, and what the
// server said on its way out ("terminating connection due to administrator
// command") is kept by the connection only.
std::string error_of(PGconn* conn, const PGresult* r) {
  if (!conn) return lost_connection_text("the session has disconnected");
  if (PQstatus(conn) == CONNECTION_BAD) {
    std::string words = trimmed_error(PQerrorMessage(conn));
    return lost_connection_text(words.empty() && r ? server_message(r) : words);
  }
  // Such a failure ends the server's side of the session, though libpq may
  // not have read the closed socket yet (a COPY that the server stopped
  // halfway, a query's first answer).
  if (ends_session(r)) {
    if (auto* connection = static_cast<Connection*>(PQinstanceData(conn, connection_events)))
      connection->ended_by_server();
    return lost_connection_text(server_message(r));
  }
  std::string text = r ? server_message(r) : std::string();
  return text.empty() ? trimmed_error(PQerrorMessage(conn)) : text;
}

PGconn* Connection::ready() {
  // Reading ahead ends the query's statement, which may run one of its own
  // (the release of its savepoint): the query is no longer streaming then.
  if (Streaming* query = streaming_) {
    streaming_ = nullptr;
    query->read_ahead();
  }
  return conn_;
}

void Connection::close() {
  if (Streaming* query = streaming_) {
    streaming_ = nullptr;
    query->abandon();
  }
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

}  // namespace kova::sql::postgres
