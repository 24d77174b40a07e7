#pragma once
// What one engine is, whichever transport reaches it (its native client
// library or ODBC): its rewrites, its result names, the statements that start
// a session and a read-only moment, how it loses a transaction, its account
// statements. Chosen once from the dialect; the backends consult it.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/sql/backend.h"
#include "runtime/sql/postgres_dialect.h"

namespace kova::sql {

// How a read-only transaction that sees one moment begins on the engine.
struct ReadOnlyBegin {
  // Where the transport begins its transactions itself: the statement that does.
  const char* begin;
  // Where the driver has begun one already: what makes it read-only, first.
  const char* set_transaction;
  // The read that takes the moment at once (the engine takes it at its first
  // statement, not at BEGIN); null where the beginning takes it.
  const char* first_read;
};

// The words of a savepoint's three statements, each followed by its name;
// null where the engine has no such statement (nothing to run).
struct SavepointWords {
  const char* set;
  const char* roll_back_to;
  const char* release;
};
enum class SavepointStep { Set, RollBackTo, Release };

// The engine's own functions that quote a name or a text for an account
// statement, for a transport without a client library to do it: queries
// with one host variable (:text), and the one that names the database.
struct QuotingQueries {
  const char* identifier;
  const char* literal;
  const char* database;
};

class EngineProfile {
 public:
  // "sqlite", "postgresql" or "oracle": any engine but the first two is taken as Oracle.
  const char* name;
  // Engines without Oracle's functions and operators get them rewritten; Oracle takes statements as they stand.
  bool speaks_oracle;
  // CREATE OR REPLACE VIEW replaces a view whatever its new columns (EngineTraits).
  bool replaces_views;
  // A failed statement aborts the whole transaction (EngineTraits), unless the transport's driver prevents it.
  bool failure_aborts_transaction;
  // A result column's name as Oracle reports it, from the engine's.
  std::string (*result_name_of)(const std::string& name);
  // What each session runs as it starts, on every transport.
  const std::vector<std::string>& (*session_statements_of)();
  ReadOnlyBegin read_only;
  SavepointWords savepoints;
  // For an engine that rolls a transaction back by itself (lost_transaction.h):
  // a statement that succeeds only where the transaction is gone, for a
  // transport that cannot ask the engine's state; null for the others.
  const char* lost_transaction_probe;
  QuotingQueries quoting;
  // The account statements in the engine's words; null where it has no accounts.
  std::vector<std::string> (*account_statements_of)(const AccountStatement&, const postgres::Quoting&, std::string*);

  // The statement in the engine's words.
  std::string rewrite(const std::string& sql) const;
  // The columns named as Oracle names them.
  void name_results(std::vector<ColumnInfo>& columns) const;
  const std::vector<std::string>& session_statements() const { return session_statements_of(); }
  // The statements of a read-only begin, in order: a transport that begins
  // its transactions itself, or one whose driver has begun one already.
  std::vector<std::string> read_only_statements(bool transport_begins) const;
  // The statement of a savepoint's step; empty where the engine has none.
  std::string savepoint_statement(SavepointStep step, const std::string& name) const;
  bool rolls_back_by_itself() const { return lost_transaction_probe != nullptr; }
  bool has_accounts() const { return account_statements_of != nullptr; }
  // The statements of one account statement, quoted by the transport's means.
  long render_account(const AccountStatement& statement, const postgres::Quoting& quoting,
                      std::vector<std::string>& statements, Error& error) const;
  EngineTraits traits() const {
    return {.replaces_views = replaces_views, .failure_aborts_transaction = failure_aborts_transaction};
  }
};

// The profile of a dialect ("sqlite", "postgresql", anything else Oracle's).
const EngineProfile& engine_profile(std::string_view dialect);
// Every profile, each once.
const std::vector<const EngineProfile*>& engine_profiles();

}  // namespace kova::sql
