#pragma once
// The Oracle behaviour the tools rely on, written once above the engines:
// what starts and ends a transaction, what a failed statement leaves, how a
// view is replaced and an account statement runs. Each engine gives only its
// primitives (runtime/sql/sql.h: Backend).
#include <memory>
#include <string>
#include <vector>

#include "runtime/sql/backend.h"

namespace kova::sql::oracle {

// A statement of any kind but a query with a cursor. A change opens a
// transaction when none is open; a definition commits before and after
// itself, even when it fails; a failed statement undoes only itself.
long execute(Backend& engine, const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error);
// The engine's bulk load of rows into a table: a change, as an INSERT of them.
long load_rows(Backend& engine, const std::string& table, std::size_t columns, const std::vector<Value>& values,
               long& rows, Error& error);
// A query's result set; a failed one keeps the transaction.
std::unique_ptr<BackendCursor> open(Backend& engine, const std::string& sql, const std::vector<Value>& binds,
                                    Error& error);
long describe(Backend& engine, const std::string& sql, std::vector<ColumnInfo>& columns, Error& error);
// The planner's statistics refreshed, a failure undoing only itself.
long refresh_statistics(Backend& engine, const std::vector<std::string>& tables, Error& error);
// A definition too: it commits what went before, and its parts succeed or fail together.
long execute_account(Backend& engine, const AccountStatement& statement, Error& error);

}  // namespace kova::sql::oracle
