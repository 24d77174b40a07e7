// The three engines the session knows, each described once for every transport.
#include "runtime/sql/engine_profile.h"

#include "runtime/sql/dialect.h"

namespace kova::sql {

namespace {

std::string as_it_stands(const std::string& name) { return name; }

const std::vector<std::string>& no_statements() {
  static const std::vector<std::string> none;
  return none;
}

// The embedded engine. Its first read is of the schema, which every file has.
const EngineProfile kSqlite = {
    .name = "sqlite",
    .speaks_oracle = false,
    .replaces_views = false,
    .failure_aborts_transaction = false,
    .result_name_of = dialect::oracle_result_name,
    .session_statements_of = no_statements,
    .read_only = {.begin = "BEGIN DEFERRED", .set_transaction = nullptr,
                  .first_read = "SELECT count(*) FROM sqlite_master"},
    .savepoints = {.set = "SAVEPOINT ", .roll_back_to = "ROLLBACK TO ", .release = "RELEASE "},
    // BEGIN fails inside a transaction: it succeeds only where the engine ended it.
    .lost_transaction_probe = "BEGIN",
    .quoting = {},
    .account_statements_of = nullptr,
};

// The server: a repeatable-read transaction takes its snapshot at its first statement.
const EngineProfile kPostgresql = {
    .name = "postgresql",
    .speaks_oracle = false,
    .replaces_views = false,
    .failure_aborts_transaction = true,
    .result_name_of = postgres::result_name,
    .session_statements_of = postgres::session_statements,
    .read_only = {.begin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
                  .set_transaction = "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY",
                  .first_read = "SELECT 1"},
    .savepoints = {.set = "SAVEPOINT ", .roll_back_to = "ROLLBACK TO SAVEPOINT ", .release = "RELEASE SAVEPOINT "},
    .lost_transaction_probe = nullptr,
    .quoting = {.identifier = "SELECT quote_ident(:text)",
                .literal = "SELECT quote_literal(:text)",
                .database = "SELECT current_database()"},
    .account_statements_of = postgres::account_statements,
};

// Oracle, and any engine the session does not know: statements as they stand,
// views replaced by the engine, Oracle's own read-only transaction; a
// savepoint ends with its transaction, never released.
const EngineProfile kOracle = {
    .name = "oracle",
    .speaks_oracle = true,
    .replaces_views = true,
    .failure_aborts_transaction = false,
    .result_name_of = as_it_stands,
    .session_statements_of = no_statements,
    .read_only = {.begin = nullptr, .set_transaction = "SET TRANSACTION READ ONLY", .first_read = nullptr},
    .savepoints = {.set = "SAVEPOINT ", .roll_back_to = "ROLLBACK TO SAVEPOINT ", .release = nullptr},
    .lost_transaction_probe = nullptr,
    .quoting = {},
    .account_statements_of = nullptr,
};

}  // namespace

std::string EngineProfile::rewrite(const std::string& sql) const {
  return speaks_oracle ? sql : dialect::rewrite_for_standard_engine(sql);
}

void EngineProfile::name_results(std::vector<ColumnInfo>& columns) const {
  for (auto& c : columns) c.name = result_name_of(c.name);
}

std::vector<std::string> EngineProfile::read_only_statements(bool transport_begins) const {
  std::vector<std::string> statements;
  for (const char* s : {transport_begins ? read_only.begin : read_only.set_transaction, read_only.first_read})
    if (s) statements.emplace_back(s);
  return statements;
}

std::string EngineProfile::savepoint_statement(SavepointStep step, const std::string& name) const {
  const char* words = step == SavepointStep::Set          ? savepoints.set
                      : step == SavepointStep::RollBackTo ? savepoints.roll_back_to
                                                          : savepoints.release;
  return words ? words + name : std::string();
}

long EngineProfile::render_account(const AccountStatement& statement, const postgres::Quoting& quoting,
                                   std::vector<std::string>& statements, Error& error) const {
  statements = account_statements_of(statement, quoting, &error.text);
  return statements.empty() ? kError : kSuccess;
}

const std::vector<const EngineProfile*>& engine_profiles() {
  static const std::vector<const EngineProfile*> profiles = {&kSqlite, &kPostgresql, &kOracle};
  return profiles;
}

const EngineProfile& engine_profile(std::string_view dialect) {
  for (const EngineProfile* profile : engine_profiles())
    if (dialect == profile->name) return *profile;
  return kOracle;
}

}  // namespace kova::sql
