#pragma once
// The database session of the forms runtime. Statements are written in the
// Oracle dialect with ":name" host variables; each backend makes its engine
// behave as Oracle does where the tools rely on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/table.h"
#include "runtime/data/value.h"
#include "runtime/sql/account.h"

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

// One open result set of a backend.
class BackendCursor {
 public:
  virtual ~BackendCursor() = default;
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // kSuccess with row filled, kNotFound at the end, kError with error set.
  virtual long fetch(Row& row, Error& error) = 0;
};

// One engine. Every call reports kSuccess, kNotFound or kError.
class Backend {
 public:
  virtual ~Backend() = default;
  // "sqlite", "postgresql", "oracle", or the ODBC driver's DBMS name.
  virtual std::string dialect() const = 0;
  virtual long execute(const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error) = 0;
  virtual std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds,
                                              Error& error) = 0;
  virtual long describe(const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) = 0;
  // Appends rows to a table by the engine's bulk path, faster than INSERT:
  // `values` holds the rows one after the other, each with every column in
  // the table's order. A change like INSERT (it opens the transaction); all
  // the rows or none. Engines without one say so in has_bulk_load.
  virtual bool has_bulk_load() const { return false; }
  virtual long load_rows(const std::string& table, std::size_t columns, const std::vector<Value>& values, long& rows,
                         Error& error);
  virtual long commit(Error& error) = 0;
  virtual long rollback(Error& error) = 0;
  // Renders and runs an account statement; the default is an engine without accounts.
  virtual long execute_account(const AccountStatement& statement, Error& error);
  virtual bool has_accounts() const { return false; }
};

struct ConnectOptions {
  std::string url;       // sqlite:PATH, postgresql://..., odbc:DSN=...
  std::string user = {};
  std::string password = {};
  bool create = false;   // create the database file when it does not exist
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const ConnectOptions&, Error&)>;
// Backends register themselves by URL scheme ("sqlite", "postgresql", "odbc").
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
