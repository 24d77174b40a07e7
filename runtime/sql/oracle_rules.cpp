// The Oracle behaviour above the engines: transactions, definitions, views, accounts.
#include "runtime/sql/oracle_rules.h"

#include "runtime/sql/dialect.h"

namespace kova::sql::oracle {

namespace {

const char* const kStatementSavepoint = "kova_statement";

// Oracle keeps a transaction's earlier work when one statement fails; an
// engine that would abort all of it runs each statement inside a
// transaction under a savepoint.
bool needs_savepoint(Backend& engine) { return engine.traits().failure_aborts_transaction && engine.in_transaction(); }

template <class Statement>
long keeping_transaction(Backend& engine, Statement statement, Error& error) {
  if (!needs_savepoint(engine)) return statement();
  // A savepoint that fails has met the reason the statement would fail for
  // (a lost connection): report it rather than what is left after it.
  if (engine.savepoint(kStatementSavepoint, error) == kError) return kError;
  long rc = statement();
  Error ignored;
  if (rc == kError)
    engine.roll_back_to(kStatementSavepoint, ignored);
  else
    engine.release(kStatementSavepoint, ignored);
  return rc;
}

// The work of a transaction that failed is undone whatever the rollback says.
long undone(Backend& engine) {
  Error ignored;
  engine.rollback(ignored);
  return kError;
}

// Parts that commit together or not at all, after the work before them is
// committed. Each part is run by run(part, error).
template <class Run>
long in_one_transaction(Backend& engine, const std::vector<std::string>& parts, Run run, Error& error) {
  if (engine.commit(error) == kError || engine.begin(error) == kError) return kError;
  for (const auto& part : parts)
    if (run(part, error) == kError) return undone(engine);
  return engine.commit(error);
}

// A view that replaces another, where the engine cannot replace it itself,
// is dropped and created in one transaction, so a failing new text keeps the
// old view; the drop is the session's own, so a view an account made before
// is replaced too. as_owner, where given, has the create made as the owner
// of the district's tables, and the view read once under that role.
long create_view(Backend& engine, const std::string& sql, const std::string& view, const std::string& query,
                 bool replaces, const std::string& as_owner, Error& error) {
  const bool split = replaces && !engine.traits().replaces_views;
  std::vector<std::string> parts;
  if (split) parts.push_back("DROP VIEW IF EXISTS " + view);
  if (!as_owner.empty()) parts.push_back(as_owner);
  parts.push_back(split ? "CREATE VIEW " + view + " AS " + query : sql);
  if (!as_owner.empty()) parts.push_back("SELECT * FROM " + view + " WHERE 1 = 0");
  return in_one_transaction(
      engine, parts,
      [&](const std::string& part, Error& e) {
        long ignored_rows = 0;
        return engine.run(part, StatementKind::Definition, {}, ignored_rows, e);
      },
      error);
}

// Oracle commits before and after every definition, even a failing one. A
// single one runs outside a transaction block where the engine has one, as
// some (a new database on a server) must.
long define(Backend& engine, const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error) {
  std::string view, query, as_owner;
  bool replaces = false;
  if (dialect::split_create_view(sql, view, query, replaces)) {
    if (engine.commit(error) == kError) return kError;
    if (view.find('.') == std::string::npos && engine.view_owner_statement(as_owner, error) == kError) return kError;
    // A view of the district's belongs to the district's owner, as its
    // tables do, so that the rights the owner gives on its tables (the
    // district's groups, through default privileges) cover it too; a view
    // left the account's own would be readable by no one else. It is made
    // under the owner's role only in its own transaction, so the role ends
    // with it however it ends, and read once there: a view of tables the
    // owner may not read (an account's own) is made as the account, as before.
    if (!as_owner.empty()) {
      Error as_owner_error;
      if (create_view(engine, sql, view, query, replaces, as_owner, as_owner_error) == kSuccess) return kSuccess;
    }
    if (replaces && !engine.traits().replaces_views) return create_view(engine, sql, view, query, replaces, {}, error);
  }
  if (engine.commit(error) == kError) return kError;
  if (engine.run(sql, StatementKind::Definition, binds, rows, error) == kError) return undone(engine);
  return engine.commit(error);
}

}  // namespace

long execute(Backend& engine, const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error) {
  const StatementKind kind = dialect::classify(sql);
  if (kind == StatementKind::Definition) return define(engine, sql, binds, rows, error);
  // As on Oracle, the first change starts the transaction that commit or rollback ends.
  if (kind == StatementKind::Change && engine.begin(error) == kError) return kError;
  return keeping_transaction(
      engine, [&] { return engine.run(sql, kind, binds, rows, error); }, error);
}

long load_rows(Backend& engine, const std::string& table, std::size_t columns, const std::vector<Value>& values,
               long& rows, Error& error) {
  if (engine.has_bulk_load() && engine.begin(error) == kError) return kError;
  return keeping_transaction(
      engine, [&] { return engine.load_rows(table, columns, values, rows, error); }, error);
}

// A query's savepoint is held until the engine has finished its statement,
// which may be long after the cursor opens: a failure on a late row then
// undoes only the query.
std::unique_ptr<BackendCursor> open(Backend& engine, const std::string& sql, const std::vector<Value>& binds,
                                    Error& error) {
  if (!needs_savepoint(engine)) return engine.open(sql, binds, error);
  if (engine.savepoint(kStatementSavepoint, error) == kError) return nullptr;
  std::unique_ptr<BackendCursor> cursor = engine.open(sql, binds, error);
  if (!cursor) {
    Error ignored;
    engine.roll_back_to(kStatementSavepoint, ignored);
    return nullptr;
  }
  cursor->on_statement_end([&engine](bool failed) {
    Error ignored;
    if (failed)
      engine.roll_back_to(kStatementSavepoint, ignored);
    else
      engine.release(kStatementSavepoint, ignored);
  });
  return cursor;
}

long describe(Backend& engine, const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) {
  return keeping_transaction(
      engine, [&] { return engine.describe(sql, columns, error); }, error);
}

long refresh_statistics(Backend& engine, const std::vector<std::string>& tables, Error& error) {
  return keeping_transaction(
      engine, [&] { return engine.refresh_statistics(tables, error); }, error);
}

long execute_account(Backend& engine, const AccountStatement& statement, Error& error) {
  std::vector<std::string> parts;
  if (engine.render_account(statement, parts, error) == kError) return kError;
  return in_one_transaction(
      engine, parts, [&](const std::string& part, Error& e) { return engine.run_as_is(part, e); }, error);
}

}  // namespace kova::sql::oracle
