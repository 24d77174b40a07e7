#pragma once
// The database session of the forms runtime. Statements are written in the
// Oracle dialect with ":name" host variables; each backend makes its engine
// behave as Oracle does where the tools rely on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/result_store.h"
#include "runtime/data/table.h"
#include "runtime/data/value.h"
#include "runtime/sql/account.h"
#include "runtime/sql/url.h"

namespace kova::sql {

constexpr long kSuccess = 0, kNotFound = 100, kError = -1;

struct ColumnInfo {
  std::string name;
  ColumnType type = ColumnType::Text;
  bool type_known = false;  // false for expressions whose type only the data tells
  std::string declared_type;
  int width = 0;
  int decimals = 0;
};

struct Error {
  std::string text;
  long code = kError;
};

// The error text of a statement whose session has lost its connection to
// the server (stopped, restarted, the session ended by an administrator):
// one line that says so, then what the engine said, if anything.
std::string lost_connection_text(const std::string& engine_words);
// The error text once the engine has rolled back the whole open transaction
// by itself after a failure: of the failed statement, of every change after
// it and of the commit that ends it.
std::string engine_rollback_text(const std::string& engine_words);

// One open result set of a backend.
class BackendCursor {
 public:
  virtual ~BackendCursor() = default;
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // kSuccess with row filled, kNotFound at the end, kError with error set.
  virtual long fetch(Row& row, Error& error) = 0;
  // `ended` is called once, when the engine has finished the statement
  // behind the cursor: at once where the whole result is made when the
  // cursor opens, else at its last row, at a failure among its rows, when
  // the session needs the engine for another statement, or when it closes.
  virtual void on_statement_end(std::function<void(bool failed)> ended) { ended(false); }
  // Appends the next rows, at most `limit`, to `into`: kSuccess while more
  // may follow, kNotFound once the result has ended, kError with error set
  // (the caller then drops the rows of this result). The default fetches
  // row by row into one reused Row; an engine with a better path overrides it.
  virtual long fetch_rows(ResultStore& into, std::size_t limit, Error& error);
};

// How a statement in the Oracle dialect is taken: its first keyword decides
// (runtime/sql/dialect.h: classify).
enum class StatementKind { Query, Change, Definition, Other };

// What the Oracle behaviour above the engines must know of one.
struct EngineTraits {
  // CREATE OR REPLACE VIEW replaces a view whatever its new columns, as Oracle's does.
  bool replaces_views = false;
  // A failed statement aborts the whole transaction, where Oracle keeps it.
  bool failure_aborts_transaction = false;
};

// One engine, reduced to its primitives; the Oracle behaviour the tools rely
// on is written once above them (runtime/sql/oracle_rules.h). Every call
// reports kSuccess, kNotFound or kError.
class Backend {
 public:
  virtual ~Backend() = default;
  // "sqlite", "postgresql", "oracle", or the ODBC driver's DBMS name.
  virtual std::string dialect() const = 0;
  virtual EngineTraits traits() const { return {}; }
  // The statements take the Oracle dialect with ":name" host variables; the
  // engine puts them in its own words, by their kind.
  virtual long run(const std::string& sql, StatementKind kind, const std::vector<Value>& binds, long& rows,
                   Error& error) = 0;
  virtual std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds,
                                              Error& error) = 0;
  virtual long describe(const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) = 0;
  // Appends rows to a table by the engine's bulk path, faster than INSERT:
  // `values` holds the rows one after the other, each with every column in
  // the table's order. A change like INSERT (the rules open the transaction); all
  // the rows or none. Engines without one say so in has_bulk_load.
  virtual bool has_bulk_load() const { return false; }
  virtual long load_rows(const std::string& table, std::size_t columns, const std::vector<Value>& values, long& rows,
                         Error& error);
  // A statement in the engine's own words, as it stands (no host variables).
  virtual long run_as_is(const std::string& sql, Error& error) = 0;

  virtual bool in_transaction() const = 0;
  // Opens a transaction unless one is open. An engine that rolled a
  // transaction back by itself (engine_rollback_text) fails begin and commit
  // until a commit or rollback has ended it; the commit says so.
  virtual long begin(Error& error) = 0;
  virtual long savepoint(const std::string& name, Error& error) = 0;
  virtual long roll_back_to(const std::string& name, Error& error) = 0;
  virtual long release(const std::string& name, Error& error) = 0;
  // Each succeeds at once when no transaction is open.
  virtual long commit(Error& error) = 0;
  virtual long rollback(Error& error) = 0;
  // Whether the work of the open transaction is gone, whatever follows: the
  // engine rolled it back by itself, or the connection to the server is lost.
  virtual bool transaction_lost() const { return false; }

  virtual bool has_accounts() const { return false; }
  // The statements, in the engine's own words, of one account statement, to
  // run in order; the default is an engine without accounts.
  virtual long render_account(const AccountStatement& statement, std::vector<std::string>& statements, Error& error);
};

struct ConnectOptions {
  std::string url;  // sqlite:PATH, postgresql://..., odbc:DSN=...
  std::string user = {};
  std::string password = {};
  bool create = false;  // create the database file when it does not exist
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const ConnectOptions&, Error&)>;
// Backends register themselves by engine, under each of its URL schemes
// (url.h), or by one scheme.
void register_backend(Engine engine, BackendFactory factory);
void register_backend(const std::string& scheme, BackendFactory factory);
std::unique_ptr<Backend> make_backend(const ConnectOptions& options, Error& error);

class Transaction;

// A cursor belongs to the handler that opens it.
class Cursor {
 public:
  Cursor() = default;
  Cursor(Transaction* session, std::unique_ptr<BackendCursor> cursor);
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  ~Cursor();

  bool is_open() const { return cursor_ != nullptr; }
  const std::vector<ColumnInfo>& columns() const;
  // Sets the session's result code: 0 a row, 100 no more rows, -1 error.
  long fetch(Row& row);
  // Appends up to `limit` rows (BackendCursor::fetch_rows); sets the result code likewise.
  long fetch_rows(ResultStore& into, std::size_t limit);
  template <class... Targets>
  long fetch_into(Targets&... targets);
  void close();

 private:
  Transaction* session_ = nullptr;
  std::unique_ptr<BackendCursor> cursor_;
};

// The session object (`transaction`): result_code and error_text are set by every statement.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Connection properties, read by connect().
  ConnectOptions options;

  long result_code = 0;
  std::string error_text;
  long rows_affected = 0;

  long connect();
  long connect(const ConnectOptions& options);
  long disconnect();
  bool connected() const { return backend_ != nullptr; }
  std::string dialect() const;

  // EXECUTE IMMEDIATE of a dynamic statement.
  long execute_immediate(const std::string& sql);
  // A statement with bound host variables (INSERT, UPDATE, DELETE, DDL).
  long execute(const std::string& sql, const std::vector<Value>& binds = {});
  // Single-row SELECT INTO: 0 and row filled, 100 no row, -1 error.
  long select_into(const std::string& sql, const std::vector<Value>& binds, Row& row);
  template <class... Targets>
  long select_into(const std::string& sql, const std::vector<Value>& binds, Targets&... targets);
  Cursor open_cursor(const std::string& sql, const std::vector<Value>& binds = {});
  long describe(const std::string& sql, std::vector<ColumnInfo>& columns);
  // The engine's bulk path for appending rows (see Backend::load_rows).
  bool has_bulk_load() const;
  long load_rows(const std::string& table, std::size_t columns, const std::vector<Value>& values);
  long commit();
  long rollback();
  // Whether no commit can save the work since the last one any more (the
  // engine undid it by itself, or the connection is gone): after a failed
  // statement, whether only that statement was undone.
  bool transaction_lost() const { return backend_ && backend_->transaction_lost(); }
  long execute_account(const AccountStatement& statement);

  Backend* backend() { return backend_.get(); }
  // Lets a test or the host hand the session an engine it built itself.
  void attach(std::unique_ptr<Backend> backend);

  // Records a statement's outcome (used by Cursor).
  long set_result(long code, const std::string& error = {});

 private:
  bool require_connection();
  std::unique_ptr<Backend> backend_;
};

// Host variable assignment: a value into a text, number or value target.
void assign(const Value& v, std::string& target);
void assign(const Value& v, std::optional<std::string>& target);
void assign(const Value& v, int& target);
void assign(const Value& v, long& target);
void assign(const Value& v, long long& target);
void assign(const Value& v, short& target);
void assign(const Value& v, double& target);
void assign(const Value& v, Value& target);

template <class... Targets>
long Cursor::fetch_into(Targets&... targets) {
  Row row;
  long rc = fetch(row);
  if (rc == kSuccess) {
    std::size_t i = 0;
    ((i < row.size() ? assign(row[i], targets) : void(), ++i), ...);
  }
  return rc;
}

template <class... Targets>
long Transaction::select_into(const std::string& sql, const std::vector<Value>& binds, Targets&... targets) {
  Row row;
  long rc = select_into(sql, binds, row);
  if (rc == kSuccess) {
    std::size_t i = 0;
    ((i < row.size() ? assign(row[i], targets) : void(), ++i), ...);
  }
  return rc;
}

}  // namespace kova::sql
