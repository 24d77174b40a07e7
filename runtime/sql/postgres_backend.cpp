// The server engine: PostgreSQL through libpq, made to behave as Oracle does
// where the tools rely on it.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/sql/dialect.h"
#include "runtime/sql/engine_profile.h"
#include "runtime/sql/postgres_connection.h"
#include "runtime/sql/postgres_copy.h"
#include "runtime/sql/postgres_cursor.h"
#include "runtime/sql/postgres_dialect.h"
#include "runtime/sql/postgres_logon.h"
#include "runtime/sql/postgres_values.h"
#include "runtime/sql/backend.h"

namespace kova::sql {

namespace {

using postgres::error_of;
using postgres::trimmed_error;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Parameters as text, their types left to the server to infer from the
// statement. Each place of a host variable is a parameter of its own, bound
// to the variable's value: one name used as a column's value and as a
// function's argument would otherwise get two types the server refuses to choose from.
struct Params {
  std::vector<std::string> texts;
  std::vector<const char*> values;
  // bind_of_place[k]: the index (from 1) of the bound value of place k.
  Params(const std::vector<Value>& binds, const std::vector<int>& bind_of_place) {
    texts.resize(bind_of_place.size());
    values.resize(bind_of_place.size(), nullptr);
    for (std::size_t k = 0; k < bind_of_place.size(); ++k) {
      std::size_t i = static_cast<std::size_t>(bind_of_place[k]) - 1;
      if (i >= binds.size() || binds[i].is_null()) continue;
      texts[k] = binds[i].as_text();
      values[k] = texts[k].c_str();
    }
  }
};

// Names and texts quoted by libpq for this connection's encoding and settings.
class LibpqQuoting : public postgres::Quoting {
 public:
  explicit LibpqQuoting(PGconn* conn) : conn_(conn) {}
  std::optional<std::string> identifier(const std::string& name, std::string* error) const override {
    return taken(PQescapeIdentifier(conn_, name.data(), name.size()), error);
  }
  std::optional<std::string> literal(const std::string& text, std::string* error) const override {
    return taken(PQescapeLiteral(conn_, text.data(), text.size()), error);
  }
  // Hashed here by the server's own method (its password_encryption setting).
  std::optional<std::string> password(const std::string& role, const std::string& password,
                                      std::string* error) const override {
    auto verifier = taken(PQencryptPasswordConn(conn_, password.c_str(), role.c_str(), nullptr), error);
    return verifier ? literal(*verifier, error) : std::nullopt;
  }
  std::optional<std::string> database(std::string*) const override { return std::string(PQdb(conn_)); }

 private:
  std::optional<std::string> taken(char* quoted, std::string* error) const {
    if (!quoted) {
      *error = trimmed_error(PQerrorMessage(conn_));
      return std::nullopt;
    }
    std::string out = quoted;
    PQfreemem(quoted);
    return out;
  }
  PGconn* conn_;
};

const EngineProfile& server() {
  static const EngineProfile& profile = engine_profile("postgresql");
  return profile;
}

class PgBackend : public Backend {
 public:
  explicit PgBackend(PGconn* conn) : connection_(std::make_shared<postgres::Connection>(conn)) {}
  // A cursor that outlives the session keeps what it read and fails after it.
  ~PgBackend() override { connection_->close(); }

  std::string dialect() const override { return "postgresql"; }

  long start(Error& error) {
    for (const auto& v : server().session_statements())
      if (run_as_is(v, error) == kError) return kError;
    return kSuccess;
  }

  // The district's tables belong to district_owner, whose members act as
  // their owner; a view made by one is made as that role, where the role may
  // create in the session's schema (a database made without the district's
  // schema has no such role).
  long view_owner_statement(std::string& statement, Error& error) override {
    statement.clear();
    Result r = exec(std::string("SELECT pg_has_role(current_user, r.oid, 'MEMBER') AND has_schema_privilege(r.oid, "
                                "current_schema(), 'CREATE') FROM pg_roles r WHERE r.rolname = '") +
                        postgres::kDistrictOwner + "'",
                    {});
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      error.text = error_of(conn(), r.get());
      return kError;
    }
    if (PQntuples(r.get()) == 1 && std::string_view(PQgetvalue(r.get(), 0, 0)) == "t")
      statement = std::string("SET LOCAL ROLE ") + postgres::kDistrictOwner;
    return kSuccess;
  }

  const EngineProfile& profile() const override { return server(); }

  long run(const std::string& sql, StatementKind, const std::vector<Value>& binds, long& rows, Error& error) override {
    Result r = exec(sql, binds);
    auto s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      error.text = error_of(conn(), r.get());
      return kError;
    }
    const char* n = PQcmdTuples(r.get());
    rows = n && *n ? std::atol(n) : 0;
    return kSuccess;
  }

  std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds, Error& error) override {
    std::vector<int> places;
    const std::string text = prepare_text(sql, &places);
    Params p(binds, places);
    if (dialect::classify(sql) != StatementKind::Query) return postgres::open_streamed(connection_, text, p.values, error);
    return postgres::open_copied(
        connection_, text, p.values,
        [&](const std::vector<std::string>& literals) {
          std::size_t place = 0;
          return dialect::rewrite_host_variables(server().rewrite(sql),
                                                 [&](int) { return literals.at(place++); });
        },
        error);
  }

  bool has_bulk_load() const override { return true; }
  // The server writes every cell of a column in the column's type, and the
  // cursor reads each line of its copy straight into the sink.
  bool streams_cells() const override { return true; }

  // COPY ... FROM STDIN: the server parses no statement per row and infers no
  // parameter types, which costs INSERT most of its time.
  long load_rows(const std::string& table, std::size_t columns, const std::vector<Value>& values, long& rows,
                 Error& error) override {
    if (columns == 0 || values.size() % columns != 0) {
      error.text = "The rows to load into " + table + " do not all have its " + std::to_string(columns) + " columns.";
      return kError;
    }
    return copy_in(table, columns, values, rows, error);
  }

  long describe(const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) override {
    Result p(PQprepare(ready(), "", prepare_text(sql).c_str(), 0, nullptr), PQclear);
    if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
      error.text = error_of(conn(), p.get());
      return kError;
    }
    Result d(PQdescribePrepared(conn(), ""), PQclear);
    if (PQresultStatus(d.get()) != PGRES_COMMAND_OK) {
      error.text = error_of(conn(), d.get());
      return kError;
    }
    columns.clear();
    for (int i = 0; i < PQnfields(d.get()); ++i) columns.push_back(postgres::column_of(d.get(), i));
    return kSuccess;
  }

  long run_as_is(const std::string& sql, Error& error) override {
    Result r(PQexec(ready(), sql.c_str()), PQclear);
    auto s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      error.text = error_of(conn(), r.get());
      return kError;
    }
    return kSuccess;
  }

  // A connection that is gone is in no known state: commit and rollback
  // then go to the server and fail, saying why.
  bool in_transaction() const override { return PQtransactionStatus(ready()) == PQTRANS_INTRANS; }
  bool idle() const { return PQtransactionStatus(ready()) == PQTRANS_IDLE; }
  bool transaction_lost() const override { return connection_->lost(); }
  long begin(Error& error) override { return idle() ? run_as_is("BEGIN", error) : kSuccess; }
  // The begin, then the read that takes the moment at once (EngineProfile::read_only).
  long begin_read_only(Error& error) override {
    if (!idle()) {
      error.text = transaction_open_text();
      return kError;
    }
    for (const auto& statement : server().read_only_statements(true))
      if (run_as_is(statement, error) == kError) {
        Error ignored;
        rollback(ignored);
        return kError;
      }
    return kSuccess;
  }
  // The server answers COMMIT of a transaction a failed statement aborted
  // with ROLLBACK and no error; that must not read as saved.
  long commit(Error& error) override {
    if (idle()) return kSuccess;
    const bool aborted = PQtransactionStatus(ready()) == PQTRANS_INERROR;
    Result r(PQexec(ready(), "COMMIT"), PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      error.text = error_of(conn(), r.get());
      return kError;
    }
    if (aborted || std::string_view(PQcmdStatus(r.get())) == "ROLLBACK") {
      error.text = engine_rollback_text("a statement of the transaction failed");
      return kError;
    }
    return kSuccess;
  }
  long rollback(Error& error) override { return idle() ? kSuccess : run_as_is("ROLLBACK", error); }

  // ANALYZE of the tables named, or of every table this account may analyze.
  long refresh_statistics(const std::vector<std::string>& tables, Error& error) override {
    std::string sql = "ANALYZE";
    for (std::size_t i = 0; i < tables.size(); ++i) sql += (i ? ", " : " ") + tables[i];
    return run_as_is(sql, error);
  }

  long render_account(const AccountStatement& statement, std::vector<std::string>& statements, Error& error) override {
    return server().render_account(statement, LibpqQuoting{ready()}, statements, error);
  }

 private:
  static std::string prepare_text(const std::string& sql, std::vector<int>* bind_of_place = nullptr) {
    std::vector<int> places;
    std::string t = dialect::rewrite_host_variables(server().rewrite(sql), [&](int i) {
      places.push_back(i);
      return "$" + std::to_string(places.size());
    });
    if (bind_of_place) *bind_of_place = std::move(places);
    return t;
  }

  // The connection free for a statement: a query still streaming is read ahead first.
  PGconn* ready() const { return connection_->ready(); }
  PGconn* conn() const { return connection_->raw(); }

  Result exec(const std::string& sql, const std::vector<Value>& binds) {
    std::vector<int> places;
    std::string text = prepare_text(sql, &places);
    Params p(binds, places);
    return Result(PQexecParams(ready(), text.c_str(), static_cast<int>(places.size()), nullptr, p.values.data(),
                               nullptr, nullptr, 0),
                  PQclear);
  }

  long copy_in(const std::string& table, std::size_t columns, const std::vector<Value>& values, long& rows,
               Error& error) {
    Result start(PQexec(ready(), ("COPY " + table + " FROM STDIN").c_str()), PQclear);
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
      error.text = error_of(conn(), start.get());
      return kError;
    }
    // Sent in pieces of about this many bytes: a whole table would be held twice.
    constexpr std::size_t kPiece = 1 << 16;
    std::string piece;
    bool sent = true;
    for (std::size_t at = 0; sent && at < values.size(); at += columns) {
      postgres::append_copy_row(piece, &values[at], columns);
      if (piece.size() >= kPiece || at + columns == values.size()) {
        sent = PQputCopyData(conn(), piece.data(), static_cast<int>(piece.size())) == 1;
        piece.clear();
      }
    }
    if (!sent) {
      // The connection is gone or broken: end the copy, failed, and say why.
      PQputCopyEnd(conn(), "the client could not send the rows");
      error.text = error_of(conn(), nullptr);
      while (Result r{PQgetResult(conn()), PQclear}) {
      }
      return kError;
    }
    if (PQputCopyEnd(conn(), nullptr) != 1) {
      error.text = error_of(conn(), nullptr);
      return kError;
    }
    long rc = kSuccess;
    while (Result r{PQgetResult(conn()), PQclear}) {
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (rc == kSuccess) error.text = error_of(conn(), r.get());
        rc = kError;
        continue;
      }
      const char* n = PQcmdTuples(r.get());
      rows = n && *n ? std::atol(n) : 0;
    }
    return rc;
  }

  std::shared_ptr<postgres::Connection> connection_;
};

std::unique_ptr<Backend> make_postgres_backend(const ConnectOptions& options, Error& error) {
  PGconn* conn = postgres::log_on(options.url, options.user, options.password, "kova", error.text);
  if (!conn) return nullptr;
  auto b = std::make_unique<PgBackend>(conn);
  if (b->start(error) == kError) return nullptr;
  return b;
}

const bool registered = (register_backend(Engine::Server, make_postgres_backend), true);

}  // namespace

}  // namespace kova::sql
