#pragma once
// What one engine gives the session: its primitives, reduced so that the
// Oracle behaviour the tools rely on is written once above them
// (runtime/sql/oracle_rules.h). Seen inside runtime/sql only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/sql/sql.h"
#include "runtime/sql/url.h"

namespace kova::sql {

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
// Why a read-only transaction cannot begin: one is open already, which it would end.
std::string transaction_open_text();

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
  // The same, each row's cells handed to `into` and its end told, none kept;
  // rows counts the rows handed. A row the engine sends that does not fit
  // the columns is an error, and some of its cells may have been handed.
  virtual long fetch_cells(CellSink& into, std::size_t limit, std::size_t& rows, Error& error);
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

class EngineProfile;

// One engine, reduced to its primitives; the Oracle behaviour the tools rely
// on is written once above them (runtime/sql/oracle_rules.h). Every call
// reports kSuccess, kNotFound or kError.
class Backend {
 public:
  virtual ~Backend() = default;
  // "sqlite", "postgresql", "oracle", or the ODBC driver's DBMS name.
  virtual std::string dialect() const = 0;
  // What the engine is, whichever transport this backend is (engine_profile.h);
  // by default the profile of its dialect.
  virtual const EngineProfile& profile() const;
  // The profile's, unless the transport changes them.
  virtual EngineTraits traits() const;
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
  // Opens a read-only transaction that reads the database as it is now until
  // commit or rollback ends it, whatever other sessions commit meanwhile;
  // fails (transaction_open_text) while a transaction is open. The default
  // is an engine without one.
  virtual long begin_read_only(Error& error);
  // A savepoint's statements in the words of the dialect's engine
  // (EngineProfile::savepoints), run as they stand.
  virtual long savepoint(const std::string& name, Error& error);
  virtual long roll_back_to(const std::string& name, Error& error);
  virtual long release(const std::string& name, Error& error);
  // Each succeeds at once when no transaction is open.
  virtual long commit(Error& error) = 0;
  virtual long rollback(Error& error) = 0;
  // Whether the work of the open transaction is gone, whatever follows: the
  // engine rolled it back by itself, or the connection to the server is lost.
  virtual bool transaction_lost() const { return false; }

  // Brings the query planner's statistics of these tables (every table when
  // none is named; plain identifiers) up to date, inside the open
  // transaction if there is one. The default is an engine that keeps none
  // a client can refresh.
  virtual long refresh_statistics(const std::vector<std::string>& tables, Error& error);
  // Whether the database has never had its statistics gathered (a file an
  // older release made); false where the engine gathers them itself.
  virtual bool lacks_statistics() { return false; }

  // The profile's.
  virtual bool has_accounts() const;
  // The statement, in the engine's words, that has the rest of the open
  // transaction create as the owner of the database's tables, so that a view
  // made (unqualified, in the session's own schema) belongs to it as its
  // tables do; empty where views stay the session's own.
  virtual long view_owner_statement(std::string& statement, Error&) {
    statement.clear();
    return kSuccess;
  }
  // The file on this machine that holds the database; empty for a server or
  // a database in memory.
  virtual std::string database_file() const { return {}; }
  // Whether a cursor's fetch_cells reads the engine's rows straight into its
  // sink, every cell of a column in the kind the engine described for it, so
  // that the rows can be written as they come with no column's type left to
  // settle from its data.
  virtual bool streams_cells() const { return false; }
  // The statements, in the engine's own words, of one account statement, to
  // run in order; the default is an engine without accounts.
  virtual long render_account(const AccountStatement& statement, std::vector<std::string>& statements, Error& error);
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const ConnectOptions&, Error&)>;
// Backends register themselves by engine, under each of its URL schemes
// (url.h), or by one scheme.
void register_backend(Engine engine, BackendFactory factory);
void register_backend(const std::string& scheme, BackendFactory factory);
std::unique_ptr<Backend> make_backend(const ConnectOptions& options, Error& error);

}  // namespace kova::sql
