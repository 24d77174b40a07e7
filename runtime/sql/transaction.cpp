// The session object and its cursors: each statement's outcome in result_code and error_text.
#include <map>
#include <mutex>

#include "runtime/sql/oracle_rules.h"
#include "runtime/sql/backend.h"
#include "runtime/sql/engine_profile.h"

namespace kova::sql {

namespace {

// The map is a local static, built at the first call, so a backend may register itself even while
// other files' static objects are still being set up.
std::map<std::string, BackendFactory>& factories() {
  static std::map<std::string, BackendFactory> f;
  return f;
}

const char* const kNotConnected = "The session is not connected to a database.";
const char* const kNoMessage = "The database engine reported a failure without a message.";

// The first line of each of the engine's messages: client libraries add
// indented explanations that a list line or a box cannot hold.
std::string first_lines(const std::string& words) {
  // Lines are joined with "; ". "ERROR: a", an indented hint and "ERROR: b" become "ERROR: a;
  // ERROR: b".
  std::string text;
  std::size_t from = 0;
  while (from < words.size()) {
    std::size_t end = words.find('\n', from);
    if (end == std::string::npos) end = words.size();
    std::string line = words.substr(from, end - from);
    from = end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    // The indent is tested on the line's start, which is why only its end was trimmed above.
    if (line.empty() || line[0] == '\t' || line[0] == ' ') continue;
    // Drops a line whose words are already in the result, so a message the engine repeats is shown
    // once. This is a substring search: a line contained in a longer earlier one is dropped too.
    if (text.find(line) != std::string::npos) continue;
    text += (text.empty() ? "" : "; ") + line;
  }
  return text;
}

}  // namespace

// With no usable words the sentence ends in a period; otherwise the engine's words follow a colon
// and close it.
std::string lost_connection_text(const std::string& engine_words) {
  std::string words = first_lines(engine_words);
  return "The connection to the database server was lost" + (words.empty() ? std::string(".") : ": " + words);
}

std::string engine_rollback_text(const std::string& engine_words) {
  std::string words = first_lines(engine_words);
  return "The database engine rolled back the whole transaction by itself" +
         (words.empty() ? std::string() : " after: " + words) + "; none of its work since the last commit is saved.";
}

std::string transaction_open_text() {
  return "A transaction is open on the session: commit or roll it back before a read-only one begins.";
}

// The default for engines that do not override it: it fails with a reason instead of starting an
// ordinary transaction, so a caller that needs one consistent view is not misled.
long Backend::begin_read_only(Error& error) {
  error.text = "This database engine (" + dialect() + ") has no read-only transaction that sees one moment.";
  return kError;
}

long Backend::render_account(const AccountStatement&, std::vector<std::string>&, Error& error) {
  error.text = "This database engine (" + dialect() + ") has no user accounts; account statements cannot run on it.";
  return kError;
}

const EngineProfile& Backend::profile() const { return engine_profile(dialect()); }
EngineTraits Backend::traits() const { return profile().traits(); }
bool Backend::has_accounts() const { return profile().has_accounts(); }

namespace {

// The profile supplies the engine's wording for each step. An empty statement means the engine
// needs nothing for that step, so it counts as done and nothing is sent.
long run_savepoint(Backend& engine, SavepointStep step, const std::string& name, Error& error) {
  const std::string statement = engine.profile().savepoint_statement(step, name);
  return statement.empty() ? kSuccess : engine.run_as_is(statement, error);
}

}  // namespace

long Backend::savepoint(const std::string& name, Error& error) {
  return run_savepoint(*this, SavepointStep::Set, name, error);
}
long Backend::roll_back_to(const std::string& name, Error& error) {
  return run_savepoint(*this, SavepointStep::RollBackTo, name, error);
}
long Backend::release(const std::string& name, Error& error) {
  return run_savepoint(*this, SavepointStep::Release, name, error);
}

// By default there is nothing to refresh, and that is a success, unlike load_rows below, whose
// default must fail because the rows would otherwise be lost without a word.
long Backend::refresh_statistics(const std::vector<std::string>&, Error&) { return kSuccess; }

long Backend::load_rows(const std::string&, std::size_t, const std::vector<Value>&, long&, Error& error) {
  error.text = "This database engine (" + dialect() + ") has no bulk load; insert the rows.";
  return kError;
}

// Registering a scheme again replaces its earlier factory.
void register_backend(const std::string& scheme, BackendFactory factory) { factories()[scheme] = std::move(factory); }

// Registers the factory under each scheme of the engine, so one call for Engine::Server covers
// both "postgresql" and "postgres". The factory is passed on as a copy because a later scheme may
// need it too.
void register_backend(Engine engine, BackendFactory factory) {
  for (const auto& scheme : kUrlSchemes)
    if (scheme.engine == engine) register_backend(scheme.name, factory);
}

// Picks the factory by the text before the first colon, compared exactly, so "SQLITE:x" finds
// none. A URL without a colon gives an empty scheme. The message quotes the scheme alone, which
// keeps the rest of the URL, where a password may stand, out of it.
std::unique_ptr<Backend> make_backend(const ConnectOptions& options, Error& error) {
  auto colon = options.url.find(':');
  std::string scheme = colon == std::string::npos ? std::string() : options.url.substr(0, colon);
  auto it = factories().find(scheme);
  if (it == factories().end()) {
    error.text = "Unknown database kind in '" + scheme + "': use sqlite:PATH, postgresql://... or odbc:DSN=...";
    return nullptr;
  }
  return it->second(options, error);
}

// Success means that limit rows were read and more may follow. Any other code, the end of the rows
// included, stops the loop and is returned, and the rows read before it stay in the store, so a
// caller must handle them before it acts on the code.
long BackendCursor::fetch_rows(ResultStore& into, std::size_t limit, Error& error) {
  Row row;
  for (std::size_t n = 0; n < limit; ++n) {
    long rc = fetch(row, error);
    if (rc != kSuccess) return rc;
    into.push_back(row);
  }
  return kSuccess;
}

// Follows the same rule as fetch_rows but writes cell by cell. rows is added to, not set, so the
// caller gives it its starting value; it goes up only after end_row, so it counts complete rows
// even when a later fetch fails.
long BackendCursor::fetch_cells(CellSink& into, std::size_t limit, std::size_t& rows, Error& error) {
  Row row;
  for (std::size_t n = 0; n < limit; ++n) {
    long rc = fetch(row, error);
    if (rc != kSuccess) return rc;
    for (const Value& v : row) put_value(into, v);
    into.end_row();
    ++rows;
  }
  return kSuccess;
}

// ---- Cursor ----------------------------------------------------------------

Cursor::Cursor(Transaction* session, std::unique_ptr<BackendCursor> cursor)
    : session_(session), cursor_(std::move(cursor)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

const std::vector<ColumnInfo>& Cursor::columns() const {
  // Columns are returned by reference, so a closed cursor needs an empty list that outlives the
  // call.
  static const std::vector<ColumnInfo> none;
  return cursor_ ? cursor_->columns() : none;
}

// The outcome is written to the session, which must therefore outlive the cursor. Without a
// session there is nowhere to put a message, and only the code is returned. A closed cursor and
// one whose open failed both end at the second test.
long Cursor::fetch(Row& row) {
  if (!session_) return kError;
  if (!cursor_) return session_->set_result(kError, "The cursor is not open.");
  Error e;
  long rc = cursor_->fetch(row, e);
  return session_->set_result(rc, e.text);
}

long Cursor::fetch_rows(ResultStore& into, std::size_t limit) {
  if (!session_) return kError;
  if (!cursor_) return session_->set_result(kError, "The cursor is not open.");
  Error e;
  long rc = cursor_->fetch_rows(into, limit, e);
  return session_->set_result(rc, e.text);
}

long Cursor::fetch_cells(CellSink& into, std::size_t limit, std::size_t& rows) {
  if (!session_) return kError;
  if (!cursor_) return session_->set_result(kError, "The cursor is not open.");
  Error e;
  long rc = cursor_->fetch_cells(into, limit, rows, e);
  return session_->set_result(rc, e.text);
}

void Cursor::close() { cursor_.reset(); }

// ---- Transaction -------------------------------------------------------------

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

// Stores a statement's outcome and returns the code, so callers can end with it. error_text
// changes only on kError: after a success it still holds the last failure's words, so read it only
// when result_code is kError.
long Transaction::set_result(long code, const std::string& error) {
  result_code = code;
  // A failure always says something: an empty reason would read as none.
  if (code == kError) error_text = error.empty() ? kNoMessage : error;
  return code;
}

// On false the failure is already recorded, so callers return result_code without setting anything
// themselves.
bool Transaction::require_connection() {
  if (backend_) return true;
  set_result(kError, kNotConnected);
  return false;
}

long Transaction::connect() { return connect(options); }

long Transaction::connect(const ConnectOptions& o) {
  // A connect on an open session is a re-connect: the open connection stays,
  // so a tool's connect never drops or replaces the host's session.
  if (backend_) return set_result(kSuccess);
  // The options are kept before the attempt, so after a failure connect() without arguments tries
  // the same ones again.
  options = o;
  Error e;
  auto b = make_backend(o, e);
  if (!b) return set_result(kError, e.text);
  backend_ = std::move(b);
  return set_result(kSuccess);
}

long Transaction::disconnect() {
  if (!require_connection()) return result_code;
  // As on Oracle, a clean disconnect commits the work in progress.
  Error e;
  long rc = backend_->commit(e);
  // The backend is dropped even when the commit failed: the session is then closed and the failure
  // is reported, and a second disconnect finds no connection.
  backend_.reset();
  return set_result(rc == kError ? kError : kSuccess, e.text);
}

std::string Transaction::dialect() const { return backend_ ? backend_->dialect() : std::string(); }
std::string Transaction::database_file() const { return backend_ ? backend_->database_file() : std::string(); }

// Unlike connect, this replaces a backend the session already holds, and it takes over ownership
// of the new one.
void Transaction::attach(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  set_result(kSuccess);
}

long Transaction::execute_immediate(const std::string& sql) { return execute(sql, {}); }

long Transaction::execute(const std::string& sql, const std::vector<Value>& binds) {
  if (!require_connection()) return result_code;
  Error e;
  long rows = 0;
  long rc = oracle::execute(*backend_, sql, binds, rows, e);
  // Stored whatever the outcome; rows starts at 0, so the count of an earlier statement does not
  // linger. Without a connection the method returns before this and the old count stays.
  rows_affected = rows;
  return set_result(rc, e.text);
}

// These questions answer false without a connection and leave result_code alone, so they can be
// asked between a statement and the check of its outcome.
bool Transaction::has_bulk_load() const { return backend_ && backend_->has_bulk_load(); }
bool Transaction::has_accounts() const { return backend_ && backend_->has_accounts(); }
bool Transaction::streams_cells() const { return backend_ && backend_->streams_cells(); }

bool Transaction::lacks_statistics() { return backend_ && backend_->lacks_statistics(); }
bool Transaction::transaction_lost() const { return backend_ && backend_->transaction_lost(); }

long Transaction::load_rows(const std::string& table, std::size_t columns, const std::vector<Value>& values) {
  if (!require_connection()) return result_code;
  Error e;
  long rows = 0;
  long rc = oracle::load_rows(*backend_, table, columns, values, rows, e);
  rows_affected = rows;
  return set_result(rc, e.text);
}

long Transaction::select_into(const std::string& sql, const std::vector<Value>& binds, Row& row) {
  if (!require_connection()) return result_code;
  Error e;
  auto cursor = oracle::open(*backend_, sql, binds, e);
  if (!cursor) return set_result(kError, e.text);
  // A query without rows is not turned into an error here: the code that fetch gave is passed on,
  // with rows_affected 0.
  long rc = cursor->fetch(row, e);
  if (rc == kSuccess) {
    // As on Oracle, a second row is an error of a single-row select.
    Row extra;
    Error e2;
    if (cursor->fetch(extra, e2) == kSuccess)
      return set_result(kError, "The single-row query returned more than one row.");
  }
  rows_affected = rc == kSuccess ? 1 : 0;
  return set_result(rc, e.text);
}

// Returns a Cursor even on failure, so check result_code before the first fetch: a fetch on the
// unopened cursor records "The cursor is not open." over the real reason.
Cursor Transaction::open_cursor(const std::string& sql, const std::vector<Value>& binds) {
  if (!require_connection()) return Cursor(this, nullptr);
  Error e;
  auto c = oracle::open(*backend_, sql, binds, e);
  set_result(c ? kSuccess : kError, e.text);
  return Cursor(this, std::move(c));
}

long Transaction::describe(const std::string& sql, std::vector<ColumnInfo>& columns) {
  if (!require_connection()) return result_code;
  Error e;
  return set_result(oracle::describe(*backend_, sql, columns, e), e.text);
}

long Transaction::begin_read_only() {
  if (!require_connection()) return result_code;
  Error e;
  return set_result(backend_->begin_read_only(e), e.text);
}

long Transaction::commit() {
  if (!require_connection()) return result_code;
  Error e;
  return set_result(backend_->commit(e), e.text);
}

long Transaction::rollback() {
  if (!require_connection()) return result_code;
  Error e;
  return set_result(backend_->rollback(e), e.text);
}

// Each name is checked before the engine is called, so one bad name means that no table is
// refreshed.
long Transaction::refresh_statistics(const std::vector<std::string>& tables) {
  if (!require_connection()) return result_code;
  // Engines take the names into the statement's text: only plain names.
  for (const auto& table : tables)
    if (!is_oracle_identifier(table))
      return set_result(kError, "Cannot refresh the statistics of '" + table + "': not a plain table name.");
  Error e;
  return set_result(oracle::refresh_statistics(*backend_, tables, e), e.text);
}

long Transaction::execute_account(const AccountStatement& statement) {
  if (!require_connection()) return result_code;
  Error e;
  return set_result(oracle::execute_account(*backend_, statement, e), e.text);
}

// ---- host variables ------------------------------------------------------

void assign(const Value& v, std::string& t) { t = v.as_text(); }
// Null empties the optional, so the host can tell a missing value from a text.
void assign(const Value& v, std::optional<std::string>& t) {
  if (v.is_null())
    t.reset();
  else
    t = v.as_text();
}
void assign(const Value& v, int& t) { t = static_cast<int>(v.as_integer()); }
void assign(const Value& v, long& t) { t = static_cast<long>(v.as_integer()); }
void assign(const Value& v, long long& t) { t = v.as_integer(); }
void assign(const Value& v, short& t) { t = static_cast<short>(v.as_integer()); }
void assign(const Value& v, double& t) { t = v.as_double(); }
void assign(const Value& v, Value& t) { t = v; }

}  // namespace kova::sql
