// The ODBC backend: the session's primitives on any ODBC data source.
#include "runtime/sql/odbc_backend.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "runtime/data/text_case.h"
#include "runtime/sql/dialect.h"
#include "runtime/sql/engine_profile.h"
#include "runtime/sql/lost_transaction.h"

namespace kova::sql {

namespace {

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

const char* const kNoDriverMessage = "The ODBC call failed and the driver gave no message.";

// Every diagnostic record of the handle, one a line, as the driver wrote
// them; empty when there is none.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN rc;
    for (;;) {
      rc = SQLGetDiagRec(type, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                         static_cast<SQLSMALLINT>(message.size()), &length);
      if (!ok(rc) || length < static_cast<SQLSMALLINT>(message.size()) || message.size() >= 32000) break;
      message.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
    if (!ok(rc)) break;
    message.resize(std::min<std::size_t>(length, message.size() - 1));
    if (!text.empty()) text += "\n";
    text += message;
  }
  return text;
}

// The environment and connection handles of one session; the last holder
// (the backend or a cursor still open) disconnects, rolling back what was
// never committed.
struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;

  ~Connection() {
    if (connected) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      SQLDisconnect(dbc);
    }
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  std::string error() const { return explained(diagnostics(SQL_HANDLE_DBC, dbc)); }

  // Whether the driver knows the connection to be gone. Drivers say so in
  // words of their own ("connection lost"), often not at the call that met
  // it, and may report success for a commit on a dead connection.
  bool dead() const {
    SQLUINTEGER state = SQL_CD_FALSE;
    return connected && ok(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &state, 0, nullptr)) &&
           state == SQL_CD_TRUE;
  }
  // A call's diagnostics, said to be of a lost connection when it is one.
  std::string explained(const std::string& words) const {
    if (dead()) return lost_connection_text(words);
    return words.empty() ? kNoDriverMessage : words;
  }
};
using ConnectionPtr = std::shared_ptr<Connection>;

// A statement with ":name" host variables rewritten to "?" markers; each
// marker takes the bound value of its name, so a name used twice is bound
// twice. Its comments go, as the drivers do not all read them.
struct MarkedStatement {
  std::string sql;
  std::vector<int> bind_of_marker;  // index into the binds, from 1

  explicit MarkedStatement(const std::string& text) {
    sql =
        dialect::rewrite_host_variables(dialect::blank_comments(dialect::close_up_operators(text)), [this](int index) {
          bind_of_marker.push_back(index);
          return std::string("?");
        });
  }
};

// One bound value, kept in memory until the statement has run.
struct Parameter {
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLSMALLINT sql_type = SQL_VARCHAR;
  SQLULEN size = 1;
  SQLSMALLINT digits = 0;
  std::int64_t integer = 0;
  double decimal = 0;
  std::string text;
  SQL_TIMESTAMP_STRUCT stamp{};
  SQLLEN indicator = 0;

  explicit Parameter(const Value& v) {
    if (v.is_null()) {
      indicator = SQL_NULL_DATA;
    } else if (v.is_integer()) {
      c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT, size = 19, integer = v.integer();
    } else if (v.is_decimal()) {
      c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE, size = 15, decimal = v.decimal();
    } else if (v.is_date()) {
      const Date& d = v.date();
      c_type = SQL_C_TYPE_TIMESTAMP, sql_type = SQL_TYPE_TIMESTAMP, size = 19;
      stamp.year = static_cast<SQLSMALLINT>(d.year), stamp.month = static_cast<SQLUSMALLINT>(d.month);
      stamp.day = static_cast<SQLUSMALLINT>(d.day), stamp.hour = static_cast<SQLUSMALLINT>(d.hour);
      stamp.minute = static_cast<SQLUSMALLINT>(d.minute), stamp.second = static_cast<SQLUSMALLINT>(d.second);
    } else {
      text = v.text();
      size = std::max<SQLULEN>(text.size(), 1);
      indicator = static_cast<SQLLEN>(text.size());
    }
  }

  SQLPOINTER buffer() {
    switch (c_type) {
      case SQL_C_SBIGINT:
        return &integer;
      case SQL_C_DOUBLE:
        return &decimal;
      case SQL_C_TYPE_TIMESTAMP:
        return &stamp;
      default:
        return text.data();
    }
  }
};

// A statement handle of the connection, freed with its cursor.
class Statement {
 public:
  explicit Statement(ConnectionPtr connection) : connection_(std::move(connection)) {}
  ~Statement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLHSTMT handle() const { return handle_; }

  long prepare(const MarkedStatement& statement, Error& error) {
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, connection_->dbc, &handle_))) return fail(error, connection_->error());
    if (!ok(SQLPrepare(handle_, const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(statement.sql.c_str())),
                       SQL_NTS)))
      return fail(error);
    return kSuccess;
  }

  long execute(const MarkedStatement& statement, const std::vector<Value>& binds, Error& error) {
    if (prepare(statement, error) == kError) return kError;
    parameters_.clear();
    parameters_.reserve(statement.bind_of_marker.size());
    for (int index : statement.bind_of_marker)
      parameters_.emplace_back(index <= static_cast<int>(binds.size()) ? binds[index - 1] : Value());
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      Parameter& p = parameters_[i];
      SQLRETURN rc = SQLBindParameter(handle_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.c_type, p.sql_type,
                                      p.size, p.digits, p.buffer(), static_cast<SQLLEN>(p.text.size()), &p.indicator);
      if (!ok(rc)) return fail(error);
    }
    SQLRETURN rc = SQLExecute(handle_);
    // SQL_NO_DATA: a change that touched no row, which is no failure.
    if (!ok(rc) && rc != SQL_NO_DATA) return fail(error);
    return kSuccess;
  }

  long rows_affected() const {
    SQLLEN n = 0;
    return ok(SQLRowCount(handle_, &n)) && n > 0 ? static_cast<long>(n) : 0;
  }

  long fail(Error& error, std::string text = {}) const {
    error.text = text.empty() ? connection_->explained(diagnostics(SQL_HANDLE_STMT, handle_)) : std::move(text);
    return kError;
  }

 private:
  ConnectionPtr connection_;
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
  std::vector<Parameter> parameters_;
};

ColumnInfo column_info_from_sql_type(std::string name, SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits) {
  ColumnInfo c;
  c.name = std::move(name);
  c.type_known = true;
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
      c.type = ColumnType::Text;
      c.width = static_cast<int>(std::min<SQLULEN>(size, 1 << 30));
      break;
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      c.type = ColumnType::Integer;
      c.width = static_cast<int>(size);
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // As Oracle's NUMBER(p) and NUMBER(p,s): no decimals make a whole number.
      c.type = digits == 0 ? ColumnType::Integer : ColumnType::Decimal;
      c.width = static_cast<int>(size);
      c.decimals = digits;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      c.type = ColumnType::Decimal;
      break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
      c.type = ColumnType::Date;
      break;
    default:
      c.type_known = false;
  }
  return c;
}

// The result columns of an executed or prepared statement, with the SQL type of each.
long describe_columns(Statement& s, std::vector<ColumnInfo>& columns, std::vector<SQLSMALLINT>& types, Error& error) {
  SQLSMALLINT n = 0;
  if (!ok(SQLNumResultCols(s.handle(), &n))) return s.fail(error);
  columns.clear();
  types.clear();
  for (SQLUSMALLINT i = 1; i <= n; ++i) {
    SQLCHAR name[256];
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!ok(SQLDescribeCol(s.handle(), i, name, sizeof name, &name_length, &type, &size, &digits, &nullable)))
      return s.fail(error);
    ColumnInfo c = column_info_from_sql_type(reinterpret_cast<char*>(name), type, size, digits);
    SQLCHAR type_name[128] = {0};
    SQLSMALLINT type_name_length = 0;
    if (ok(SQLColAttribute(s.handle(), i, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &type_name_length, nullptr)))
      c.declared_type = reinterpret_cast<char*>(type_name);
    columns.push_back(std::move(c));
    types.push_back(type);
  }
  return kSuccess;
}

// A number the driver handed over as text; the text itself when it is none.
Value number_from_text(const std::string& text) {
  if (auto n = read_number(text)) return *n;
  return Value(text);
}

class OdbcCursor : public BackendCursor {
 public:
  explicit OdbcCursor(std::unique_ptr<Statement> statement) : statement_(std::move(statement)) {}

  long start(Error& error) { return describe_columns(*statement_, columns_, types_, error); }

  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  std::vector<ColumnInfo>& columns() { return columns_; }

  long fetch(Row& row, Error& error) override {
    if (done_) return kNotFound;
    SQLRETURN rc = SQLFetch(statement_->handle());
    if (rc == SQL_NO_DATA) {
      done_ = true;
      return kNotFound;
    }
    if (!ok(rc)) {
      done_ = true;
      return statement_->fail(error);
    }
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (read(static_cast<SQLUSMALLINT>(i + 1), row[i], error) == kError) {
        done_ = true;
        return kError;
      }
    return kSuccess;
  }

 private:
  long read(SQLUSMALLINT column, Value& value, Error& error) {
    const ColumnInfo& info = columns_[column - 1];
    SQLSMALLINT type = types_[column - 1];
    SQLLEN indicator = 0;
    value = Value();
    if (info.type_known && info.type == ColumnType::Integer && type != SQL_NUMERIC && type != SQL_DECIMAL) {
      SQLBIGINT v = 0;
      if (!ok(SQLGetData(statement_->handle(), column, SQL_C_SBIGINT, &v, sizeof v, &indicator)))
        return statement_->fail(error);
      if (indicator != SQL_NULL_DATA) value = Value(static_cast<long long>(v));
      return kSuccess;
    }
    if (info.type_known && info.type == ColumnType::Decimal && type != SQL_NUMERIC && type != SQL_DECIMAL) {
      double v = 0;
      if (!ok(SQLGetData(statement_->handle(), column, SQL_C_DOUBLE, &v, sizeof v, &indicator)))
        return statement_->fail(error);
      if (indicator != SQL_NULL_DATA) value = Value(v);
      return kSuccess;
    }
    if (info.type_known && info.type == ColumnType::Date) {
      SQL_TIMESTAMP_STRUCT t{};
      if (!ok(SQLGetData(statement_->handle(), column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator)))
        return statement_->fail(error);
      if (indicator != SQL_NULL_DATA) value = Value(Date{t.year, t.month, t.day, t.hour, t.minute, t.second});
      return kSuccess;
    }
    // Texts, exact numbers (read as text so that no digit is lost) and
    // whatever the driver cannot name.
    std::string text;
    bool is_null = false;
    if (read_text(column, text, is_null, error) == kError) return kError;
    if (is_null) return kSuccess;
    value = info.type_known && info.type != ColumnType::Text ? number_from_text(text) : Value(std::move(text));
    return kSuccess;
  }

  // A text column, read in pieces until the driver has no more of it.
  long read_text(SQLUSMALLINT column, std::string& text, bool& is_null, Error& error) {
    char piece[4096];
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(statement_->handle(), column, SQL_C_CHAR, piece, sizeof piece, &indicator);
      if (rc == SQL_NO_DATA) return kSuccess;
      if (!ok(rc)) return statement_->fail(error);
      if (indicator == SQL_NULL_DATA) {
        is_null = true;
        return kSuccess;
      }
      bool whole = indicator != SQL_NO_TOTAL && indicator < static_cast<SQLLEN>(sizeof piece);
      text.append(piece, whole ? static_cast<std::size_t>(indicator) : sizeof piece - 1);
      if (rc == SQL_SUCCESS || whole) return kSuccess;
    }
  }

  std::unique_ptr<Statement> statement_;
  std::vector<ColumnInfo> columns_;
  std::vector<SQLSMALLINT> types_;
  bool done_ = false;
};

class OdbcBackend : public Backend {
 public:
  OdbcBackend(ConnectionPtr connection, std::string dialect)
      : connection_(std::move(connection)), dialect_(std::move(dialect)), profile_(engine_profile(dialect_)) {}

  std::string dialect() const override { return dialect_; }
  const EngineProfile& profile() const override { return profile_; }

  // The server's driver already rolls back only a failed statement, not the
  // transaction, unless the data source sets another level of rollback.
  EngineTraits traits() const override {
    EngineTraits traits = Backend::traits();
    traits.failure_aborts_transaction = false;
    return traits;
  }

  // The session is set up as the engine's native backend sets it up, in the
  // transaction the driver opens, committed.
  long start(Error& error) {
    if (profile_.session_statements().empty()) return kSuccess;
    for (const auto& statement : profile_.session_statements())
      if (run_as_is(statement, error) == kError) {
        Error ignored;
        rollback(ignored);
        return kError;
      }
    return commit(error);
  }

  long run(const std::string& sql, StatementKind kind, const std::vector<Value>& binds, long& rows,
           Error& error) override {
    if (run_marked(MarkedStatement(for_engine(sql)), binds, rows, error) == kError) return failed(error);
    changed_ |= kind == StatementKind::Change;
    return kSuccess;
  }

  long run_as_is(const std::string& sql, Error& error) override {
    long rows = 0;
    return run_marked(MarkedStatement(sql), {}, rows, error);
  }

  std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds, Error& error) override {
    auto statement = std::make_unique<Statement>(connection_);
    if (statement->execute(MarkedStatement(for_engine(sql)), binds, error) == kError) {
      failed(error);
      return nullptr;
    }
    auto cursor = std::make_unique<OdbcCursor>(std::move(statement));
    if (cursor->start(error) == kError) {
      failed(error);
      return nullptr;
    }
    name_as_oracle(cursor->columns());
    return cursor;
  }

  long describe(const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) override {
    Statement statement(connection_);
    std::vector<SQLSMALLINT> types;
    if (statement.prepare(MarkedStatement(for_engine(sql)), error) == kError) return kError;
    long rc = describe_columns(statement, columns, types, error);
    name_as_oracle(columns);
    return rc;
  }

  // Work runs in the transaction the driver opens with the first statement
  // after a commit or rollback (autocommit is off).
  bool in_transaction() const override { return true; }
  long begin(Error& error) override { return lost_.check_begin(error); }
  // The driver's transaction, which has read nothing to keep, is ended
  // first, so that the next one is this one from its first statement, read
  // only in the engine's words (EngineProfile::read_only).
  long begin_read_only(Error& error) override {
    if (changed_ || lost_.happened()) {
      error.text = transaction_open_text();
      return kError;
    }
    if (end_transaction(SQL_ROLLBACK, error) == kError) return kError;
    for (const auto& statement : profile_.read_only_statements(false))
      if (run_as_is(statement, error) == kError) {
        Error ignored;
        end_transaction(SQL_ROLLBACK, ignored);
        return kError;
      }
    return kSuccess;
  }
  // A commit after the engine's rollback saves nothing, says so, and ends the
  // transaction: whatever ran since goes too, as part of the same work.
  long commit(Error& error) override {
    if (!lost_.happened()) return end_transaction(SQL_COMMIT, error);
    return lost_.fail_commit(error, [this](Error& e) { return end_transaction(SQL_ROLLBACK, e); });
  }
  long rollback(Error& error) override { return end_transaction(SQL_ROLLBACK, error); }
  // As on the native transports: the engine's own rollback, or a connection the driver knows to be gone.
  bool transaction_lost() const override { return lost_.happened() || connection_->dead(); }

  long render_account(const AccountStatement& statement, std::vector<std::string>& statements, Error& error) override {
    if (!profile_.has_accounts()) return Backend::render_account(statement, statements, error);
    return profile_.render_account(statement, ServerQuoting{*this}, statements, error);
  }

 private:
  // No libpq here: the server quotes, by the same rules, what it is handed as
  // a bound value (EngineProfile::quoting).
  class ServerQuoting : public postgres::Quoting {
   public:
    explicit ServerQuoting(OdbcBackend& backend) : backend_(backend) {}
    std::optional<std::string> identifier(const std::string& name, std::string* error) const override {
      return quoted(backend_.profile_.quoting.identifier, name, error);
    }
    std::optional<std::string> literal(const std::string& text, std::string* error) const override {
      return quoted(backend_.profile_.quoting.literal, text, error);
    }
    // The driver has no way to hash it here: the server hashes what it gets.
    std::optional<std::string> password(const std::string&, const std::string& password,
                                        std::string* error) const override {
      return literal(password, error);
    }
    std::optional<std::string> database(std::string* error) const override {
      return answer(backend_.profile_.quoting.database, {}, error);
    }

   private:
    std::optional<std::string> quoted(const char* query, const std::string& text, std::string* error) const {
      return answer(query, {Value(text)}, error);
    }
    std::optional<std::string> answer(const char* query, const std::vector<Value>& binds, std::string* error) const {
      Error e;
      Row row;
      auto cursor = backend_.open(query, binds, e);
      if (!cursor || cursor->fetch(row, e) != kSuccess || row.empty() || row[0].is_null()) {
        *error = e.text.empty() ? "The server did not quote a name." : e.text;
        return std::nullopt;
      }
      return row[0].as_text();
    }
    OdbcBackend& backend_;
  };

  // The statement as the engine behind the driver takes it: the driver's
  // engine has none of the functions a native backend may register.
  std::string for_engine(const std::string& sql) const { return profile_.rewrite(sql); }

  // The names as the engine's own backend gives them, so that a heading made
  // of a name does not hang on the way to the engine.
  void name_as_oracle(std::vector<ColumnInfo>& columns) const { profile_.name_results(columns); }

  long run_marked(const MarkedStatement& statement, const std::vector<Value>& binds, long& rows, Error& error) {
    Statement s(connection_);
    if (s.execute(statement, binds, error) == kError) return kError;
    rows = s.rows_affected();
    return kSuccess;
  }

  // On a dead connection the work of the transaction is gone whatever the
  // driver answers: a commit must not report it kept.
  long end_transaction(SQLSMALLINT how, Error& error) {
    lost_.forget();
    changed_ = false;
    if (ok(SQLEndTran(SQL_HANDLE_DBC, connection_->dbc, how)) && !connection_->dead()) return kSuccess;
    error.text = connection_->error();
    return kError;
  }

  // An engine behind its driver that rolls a whole transaction back by
  // itself (lost_transaction.h): the driver does not notice, and runs the
  // next statements outside any transaction, each saved at once. After a
  // failure with changes pending, the engine's probe tells, and puts the
  // session back in a transaction, which the loss then holds.
  long failed(Error& error) {
    if (!profile_.rolls_back_by_itself() || !changed_ || lost_.happened()) return kError;
    Error still_open;
    long rows = 0;
    if (run_marked(MarkedStatement(profile_.lost_transaction_probe), {}, rows, still_open) == kSuccess)
      error.text = lost_.lose(error.text);
    return kError;
  }

  ConnectionPtr connection_;
  std::string dialect_;
  const EngineProfile& profile_;
  bool changed_ = false;  // a change ran since the last commit or rollback
  LostTransaction lost_;
};

// A connection-string value in braces when it holds a character that would end it.
std::string attribute_value(const std::string& value) {
  bool plain = value.find_first_of(";{}=") == std::string::npos &&
               (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return value;
  std::string braced = "{";
  for (char c : value) braced += c == '}' ? std::string("}}") : std::string(1, c);
  return braced + "}";
}

}  // namespace

std::string odbc_connection_string(const ConnectOptions& options) {
  std::string s = options.url.substr(options.url.find(':') + 1);
  auto append = [&s](const char* key, const std::string& value) {
    if (value.empty()) return;
    if (!s.empty() && s.back() != ';') s += ';';
    s += std::string(key) + "=" + attribute_value(value);
  };
  append("UID", options.user);
  append("PWD", options.password);
  return s;
}

std::string odbc_dialect(const std::string& dbms_name) {
  std::string name = lower_case(dbms_name);
  for (const EngineProfile* known : engine_profiles())
    if (name.find(known->name) != std::string::npos) return known->name;
  return name;
}

std::unique_ptr<Backend> make_odbc_backend(const ConnectOptions& options, Error& error) {
  std::string connection_string = odbc_connection_string(options);
  if (connection_string.empty()) {
    error.text = "No connection string given after odbc: (for example odbc:DSN=name).";
    return nullptr;
  }
  auto c = std::make_shared<Connection>();
  if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->env)) ||
      !ok(SQLSetEnvAttr(c->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    error.text = "The ODBC driver manager cannot be started.";
    return nullptr;
  }
  if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, c->env, &c->dbc))) {
    error.text = diagnostics(SQL_HANDLE_ENV, c->env);
    if (error.text.empty()) error.text = kNoDriverMessage;
    return nullptr;
  }
  SQLCHAR completed[1024];
  SQLSMALLINT completed_length = 0;
  if (!ok(SQLDriverConnect(c->dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection_string.data()), SQL_NTS, completed,
                           sizeof completed, &completed_length, SQL_DRIVER_NOPROMPT))) {
    error.text = c->error();
    return nullptr;
  }
  c->connected = true;
  // Work runs in transactions that only commit and rollback end, as on Oracle.
  if (!ok(SQLSetConnectAttr(c->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                            SQL_IS_UINTEGER))) {
    error.text = c->error();
    return nullptr;
  }
  SQLCHAR dbms[256] = {0};
  SQLSMALLINT dbms_length = 0;
  SQLGetInfo(c->dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbms_length);
  auto backend = std::make_unique<OdbcBackend>(c, odbc_dialect(reinterpret_cast<char*>(dbms)));
  if (backend->start(error) == kError) return nullptr;
  return backend;
}

namespace {
const bool registered = (register_backend(Engine::Odbc, make_odbc_backend), true);
}

}  // namespace kova::sql
