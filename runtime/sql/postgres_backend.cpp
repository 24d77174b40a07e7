// The server engine: PostgreSQL through libpq, made to behave as Oracle does
// where the tools rely on it.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "runtime/sql/dialect.h"
#include "runtime/sql/postgres_copy.h"
#include "runtime/sql/postgres_dialect.h"
#include "runtime/sql/sql.h"

namespace kova::sql {

namespace {

// Type numbers of pg_type that the tools meet.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kBpchar = 1042, kVarchar = 1043;

using Conn = std::shared_ptr<PGconn>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string trimmed_error(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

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

// Why a statement failed. Once the connection is gone libpq returns no
// result at all, and what the server said on its way out ("terminating
// connection due to administrator command") is kept by the connection only.
std::string error_of(PGconn* conn, const PGresult* r) {
  if (PQstatus(conn) == CONNECTION_BAD) {
    std::string words = trimmed_error(PQerrorMessage(conn));
    return lost_connection_text(words.empty() && r ? server_message(r) : words);
  }
  std::string text = r ? server_message(r) : std::string();
  return text.empty() ? trimmed_error(PQerrorMessage(conn)) : text;
}

ColumnInfo column_of(const PGresult* r, int i) {
  ColumnInfo c;
  c.name = postgres::result_name(PQfname(r, i));
  c.type_known = true;
  Oid t = PQftype(r, i);
  int mod = PQfmod(r, i);
  switch (t) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kBool:
      c.type = ColumnType::Integer;
      break;
    case kNumeric:
      if (mod >= 4) {
        c.width = ((mod - 4) >> 16) & 0xFFFF;
        c.decimals = (mod - 4) & 0xFFFF;
      }
      c.type = mod >= 4 && c.decimals == 0 ? ColumnType::Integer : ColumnType::Decimal;
      // A number without precision (a sum, Nvl of one) is whole or not as its values are.
      c.type_known = mod >= 4;
      break;
    case kFloat4:
    case kFloat8:
      c.type = ColumnType::Decimal;
      break;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      c.type = ColumnType::Date;
      break;
    case kBpchar:
    case kVarchar:
      c.width = mod >= 4 ? mod - 4 : 0;
      c.type = ColumnType::Text;
      break;
    default:
      c.type = ColumnType::Text;
      c.type_known = t == 25;
  }
  c.declared_type = std::to_string(t);
  return c;
}

Value value_of(const PGresult* r, int row, int col, const ColumnInfo& c, Oid type) {
  if (PQgetisnull(r, row, col)) return {};
  const char* v = PQgetvalue(r, row, col);
  switch (type) {
    case kBool:
      return Value(v[0] == 't' ? 1 : 0);
    case kInt2:
    case kInt4:
    case kInt8:
    case kNumeric:
      // A whole number is an integer whatever the scale, as on Oracle and the
      // embedded engine; one past 64 bits a decimal, never a wrong integer.
      if (auto n = read_number(v)) return *n;
      return Value(std::string(v));
    case kFloat4:
    case kFloat8:
      if (auto d = read_decimal(v)) return Value(*d);
      return Value(std::string(v));
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      if (auto d = Date::parse(std::string(v).substr(0, 19))) return Value(*d);
      return Value(std::string(v));
    default:
      (void)c;
      return Value(std::string(v, PQgetlength(r, row, col)));
  }
}

class PgCursor : public BackendCursor {
 public:
  explicit PgCursor(Result r) : result_(std::move(r)) {
    for (int i = 0; i < PQnfields(result_.get()); ++i) {
      columns_.push_back(column_of(result_.get(), i));
      types_.push_back(PQftype(result_.get(), i));
    }
    rows_ = PQntuples(result_.get());
  }
  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  long fetch(Row& row, Error&) override {
    if (next_ >= rows_) return kNotFound;
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i)
      row[i] = value_of(result_.get(), next_, static_cast<int>(i), columns_[i], types_[i]);
    ++next_;
    return kSuccess;
  }

 private:
  Result result_;
  std::vector<ColumnInfo> columns_;
  std::vector<Oid> types_;
  int rows_ = 0, next_ = 0;
};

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

class PgBackend : public Backend {
 public:
  explicit PgBackend(Conn conn) : conn_(std::move(conn)) {}

  std::string dialect() const override { return "postgresql"; }

  long start(Error& error) {
    for (const auto& v : postgres::session_statements())
      if (run_as_is(v, error) == kError) return kError;
    return kSuccess;
  }

  // Every failed statement aborts the server's transaction.
  EngineTraits traits() const override { return {.replaces_views = false, .failure_aborts_transaction = true}; }

  long run(const std::string& sql, StatementKind, const std::vector<Value>& binds, long& rows, Error& error) override {
    Result r = exec(sql, binds);
    auto s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      error.text = error_of(conn_.get(), r.get());
      return kError;
    }
    const char* n = PQcmdTuples(r.get());
    rows = n && *n ? std::atol(n) : 0;
    return kSuccess;
  }

  std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds, Error& error) override {
    Result r = exec(sql, binds);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      error.text = error_of(conn_.get(), r.get());
      return nullptr;
    }
    return std::make_unique<PgCursor>(std::move(r));
  }

  bool has_bulk_load() const override { return true; }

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
    Result p(PQprepare(conn_.get(), "", prepare_text(sql).c_str(), 0, nullptr), PQclear);
    if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
      error.text = error_of(conn_.get(), p.get());
      return kError;
    }
    Result d(PQdescribePrepared(conn_.get(), ""), PQclear);
    if (PQresultStatus(d.get()) != PGRES_COMMAND_OK) {
      error.text = error_of(conn_.get(), d.get());
      return kError;
    }
    columns.clear();
    for (int i = 0; i < PQnfields(d.get()); ++i) columns.push_back(column_of(d.get(), i));
    return kSuccess;
  }

  long run_as_is(const std::string& sql, Error& error) override {
    Result r(PQexec(conn_.get(), sql.c_str()), PQclear);
    auto s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      error.text = error_of(conn_.get(), r.get());
      return kError;
    }
    return kSuccess;
  }

  // A connection that is gone is in no known state: commit and rollback
  // then go to the server and fail, saying why.
  bool in_transaction() const override { return PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS; }
  bool idle() const { return PQtransactionStatus(conn_.get()) == PQTRANS_IDLE; }
  long begin(Error& error) override { return idle() ? run_as_is("BEGIN", error) : kSuccess; }
  long savepoint(const std::string& name, Error& error) override { return run_as_is("SAVEPOINT " + name, error); }
  long roll_back_to(const std::string& name, Error& error) override {
    return run_as_is("ROLLBACK TO SAVEPOINT " + name, error);
  }
  long release(const std::string& name, Error& error) override { return run_as_is("RELEASE SAVEPOINT " + name, error); }
  long commit(Error& error) override { return idle() ? kSuccess : run_as_is("COMMIT", error); }
  long rollback(Error& error) override { return idle() ? kSuccess : run_as_is("ROLLBACK", error); }

  bool has_accounts() const override { return true; }
  long render_account(const AccountStatement& statement, std::vector<std::string>& statements, Error& error) override {
    statements = postgres::account_statements(statement, LibpqQuoting{conn_.get()}, &error.text);
    return statements.empty() ? kError : kSuccess;
  }

 private:
  static std::string prepare_text(const std::string& sql, std::vector<int>* bind_of_place = nullptr) {
    std::vector<int> places;
    std::string t = dialect::rewrite_host_variables(dialect::rewrite_for_standard_engine(sql), [&](int i) {
      places.push_back(i);
      return "$" + std::to_string(places.size());
    });
    if (bind_of_place) *bind_of_place = std::move(places);
    return t;
  }

  Result exec(const std::string& sql, const std::vector<Value>& binds) {
    std::vector<int> places;
    std::string text = prepare_text(sql, &places);
    Params p(binds, places);
    return Result(PQexecParams(conn_.get(), text.c_str(), static_cast<int>(places.size()), nullptr, p.values.data(),
                               nullptr, nullptr, 0),
                  PQclear);
  }

  long copy_in(const std::string& table, std::size_t columns, const std::vector<Value>& values, long& rows,
               Error& error) {
    Result start(PQexec(conn_.get(), ("COPY " + table + " FROM STDIN").c_str()), PQclear);
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
      error.text = error_of(conn_.get(), start.get());
      return kError;
    }
    // Sent in pieces of about this many bytes: a whole table would be held twice.
    constexpr std::size_t kPiece = 1 << 16;
    std::string piece;
    bool sent = true;
    for (std::size_t at = 0; sent && at < values.size(); at += columns) {
      postgres::append_copy_row(piece, &values[at], columns);
      if (piece.size() >= kPiece || at + columns == values.size()) {
        sent = PQputCopyData(conn_.get(), piece.data(), static_cast<int>(piece.size())) == 1;
        piece.clear();
      }
    }
    if (!sent) {
      // The connection is gone or broken: end the copy, failed, and say why.
      PQputCopyEnd(conn_.get(), "the client could not send the rows");
      error.text = error_of(conn_.get(), nullptr);
      while (Result r{PQgetResult(conn_.get()), PQclear}) {
      }
      return kError;
    }
    if (PQputCopyEnd(conn_.get(), nullptr) != 1) {
      error.text = error_of(conn_.get(), nullptr);
      return kError;
    }
    long rc = kSuccess;
    while (Result r{PQgetResult(conn_.get()), PQclear}) {
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (rc == kSuccess) error.text = error_of(conn_.get(), r.get());
        rc = kError;
        continue;
      }
      const char* n = PQcmdTuples(r.get());
      rows = n && *n ? std::atol(n) : 0;
    }
    return rc;
  }

  Conn conn_;
};

std::unique_ptr<Backend> make_postgres_backend(const ConnectOptions& options, Error& error) {
  const char* keys[] = {"dbname", "user", "password", "application_name", nullptr};
  const std::string user = postgres::logon_name(options.user);
  const char* values[] = {options.url.c_str(), user.empty() ? nullptr : user.c_str(),
                          options.password.empty() ? nullptr : options.password.c_str(), "kova", nullptr};
  Conn conn(PQconnectdbParams(keys, values, 1), PQfinish);
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    error.text = trimmed_error(conn ? PQerrorMessage(conn.get()) : "out of memory");
    return nullptr;
  }
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  auto b = std::make_unique<PgBackend>(conn);
  if (b->start(error) == kError) return nullptr;
  return b;
}

const bool registered =
    (register_backend("postgresql", make_postgres_backend), register_backend("postgres", make_postgres_backend), true);

}  // namespace

}  // namespace kova::sql
