#pragma once
// The session's one connection to the server: the words of a failure on it,
// and the query whose rows may still be coming on it, which must be read to
// its end before the connection can take another statement.
#include <libpq-fe.h>

#include <string>

namespace kova::sql::postgres {

std::string trimmed_error(const char* message);

// Why a statement failed, in the server's words; a lost connection says so,
// and the session's Connection keeps that it is lost.
std::string error_of(PGconn* conn, const PGresult* result);

// A query still sending its rows: a cursor of the session.
class Streaming {
 public:
  virtual ~Streaming() = default;
  // Reads the rest of the rows into the cursor, so that the connection is free.
  virtual void read_ahead() = 0;
  // The session ends before the query does.
  virtual void abandon() = 0;
};

class Connection {
 public:
  explicit Connection(PGconn* conn);
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection ready for a statement: a query still streaming is read
  // to its end first. Null once closed.
  PGconn* ready();
  // For what needs no statement (escaping, the transaction state of an idle connection).
  PGconn* raw() const { return conn_; }

  void started(Streaming* query) { streaming_ = query; }
  void finished(const Streaming* query) {
    if (streaming_ == query) streaming_ = nullptr;
  }
  // Ends the connection; a query still streaming is abandoned.
  void close();

  // Whether the server's side of the session is gone: libpq has found the
  // connection closed, or a failure on it ended the session (a FATAL error,
  // a connection failure), which libpq may not have noticed yet.
  bool lost() const { return lost_ || PQstatus(conn_) == CONNECTION_BAD; }
  void ended_by_server() { lost_ = true; }

 private:
  PGconn* conn_;
  Streaming* streaming_ = nullptr;
  bool lost_ = false;
};

}  // namespace kova::sql::postgres
