#pragma once
// The database session of the forms runtime, as the tools see it. Statements
// are written in the Oracle dialect with ":name" host variables; each backend
// (runtime/sql/backend.h, inside this library) makes its engine behave as
// Oracle does where the tools rely on it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/cell_sink.h"
#include "runtime/data/result_store.h"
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

struct ConnectOptions {
  std::string url;  // sqlite:PATH, postgresql://..., odbc:DSN=...
  std::string user = {};
  std::string password = {};
  bool create = false;  // create the database file when it does not exist
};

class Backend;
class BackendCursor;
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
  // The same into a sink (BackendCursor::fetch_cells), rows counting the rows handed.
  long fetch_cells(CellSink& into, std::size_t limit, std::size_t& rows);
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
  std::string database_file() const;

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
  // A read-only transaction that sees one moment (Backend::begin_read_only);
  // rollback or commit ends it.
  long begin_read_only();
  long commit();
  long rollback();
  // Whether no commit can save the work since the last one any more (the
  // engine undid it by itself, or the connection is gone): after a failed
  // statement, whether only that statement was undone.
  bool transaction_lost() const;
  // After a load: the planner's statistics of the loaded tables (every
  // table when none is named) made current, as part of the open
  // transaction, so the load and its statistics are saved together.
  long refresh_statistics(const std::vector<std::string>& tables = {});
  // Whether the database has never had its statistics gathered (a file an
  // older release made); false when not connected.
  bool lacks_statistics();
  long execute_account(const AccountStatement& statement);

  // Whether the engine has user accounts (the embedded one has none).
  bool has_accounts() const;
  // Whether rows are best written as they come (Backend::streams_cells).
  bool streams_cells() const;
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
