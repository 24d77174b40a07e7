// The embedded engine's backend on SQLite's C API: the session's primitives.
#include "runtime/sql/sqlite_backend.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

#include "runtime/data/text_case.h"
#include "runtime/sql/dialect.h"
#include "runtime/sql/engine_profile.h"
#include "runtime/sql/lexer.h"
#include "runtime/sql/lost_transaction.h"
#include "runtime/sql/sqlite_functions.h"

namespace kova::sql {

namespace {

using Db = std::shared_ptr<sqlite3>;

// What Oracle's dictionary offers the tools, for a file that has no server:
// a SYSTEM tablespace and the users' ones, the session user's roles, its
// default tablespace. Temporary views: they never touch the file.
const char* const kDictionaryViews[] = {
    "CREATE TEMP VIEW IF NOT EXISTS dual(dummy) AS VALUES ('X')",
    "CREATE TEMP VIEW IF NOT EXISTS dba_tablespaces(tablespace_name, status, contents) AS "
    "VALUES ('SYSTEM', 'ONLINE', 'PERMANENT'), ('USERS', 'ONLINE', 'PERMANENT'), "
    "('KOVA_DATA', 'ONLINE', 'PERMANENT'), ('TEMP', 'ONLINE', 'TEMPORARY')",
    "CREATE TEMP VIEW IF NOT EXISTS user_role_privs(username, granted_role, admin_option, default_role) AS "
    "SELECT u.username, r.column1, 'NO', 'YES' FROM temp.kova_session_user u, "
    "(VALUES ('CONNECT'), ('RESOURCE'), ('DBA')) r",
    "CREATE TEMP VIEW IF NOT EXISTS user_users(username, default_tablespace, temporary_tablespace) AS "
    "SELECT username, 'USERS', 'TEMP' FROM temp.kova_session_user",
};

struct DeclaredSize {
  std::string_view precision, scale;  // digits; the scale may have a minus
  bool has_scale = false;
};

// The first "(P)" or "(P, S)" of a declared type such as NUMERIC(8, 2).
std::optional<DeclaredSize> declared_size(std::string_view type) {
  using lexer::TokenKind;
  auto tokens = lexer::tokenize(type);
  auto digits = [&](std::size_t i) {
    return i < tokens.size() && tokens[i].is(TokenKind::Word) &&
           std::all_of(tokens[i].text.begin(), tokens[i].text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto skip_space = [&](std::size_t i) { return i < tokens.size() && tokens[i].is(TokenKind::Space) ? i + 1 : i; };
  for (std::size_t open = 0; open < tokens.size(); ++open) {
    if (!tokens[open].is_symbol("(")) continue;
    DeclaredSize size;
    std::size_t i = skip_space(open + 1);
    if (!digits(i)) continue;
    size.precision = tokens[i].text;
    i = skip_space(i + 1);
    if (i < tokens.size() && tokens[i].is_symbol(",")) {
      i = skip_space(i + 1);
      const bool minus = i < tokens.size() && tokens[i].is_symbol("-");
      if (minus) ++i;
      if (!digits(i)) continue;
      const char* from = minus ? tokens[i - 1].text.data() : tokens[i].text.data();
      size.scale =
          std::string_view(from, static_cast<std::size_t>(tokens[i].text.data() + tokens[i].text.size() - from));
      size.has_scale = true;
      i = skip_space(i + 1);
    }
    if (i < tokens.size() && tokens[i].is_symbol(")")) return size;
  }
  return std::nullopt;
}

// The host variables as SQLite's numbered markers (?1, ?2...), so that the
// engine has the places the session binds; its own reading of ":name" would
// tell :a from :A and end a name at #.
std::string numbered_markers(const std::string& sql) {
  // With no named one, SQLite numbers the ? markers as the session does.
  if (sql.find(':') == std::string::npos) return sql;
  return dialect::rewrite_host_variables(sql, [](int place) { return "?" + std::to_string(place); });
}

const EngineProfile& embedded() {
  static const EngineProfile& profile = engine_profile("sqlite");
  return profile;
}

}  // namespace

ColumnInfo column_info_from_declared(const std::string& name, const char* declared) {
  ColumnInfo c;
  c.name = embedded().result_name_of(name);
  if (!declared) return c;
  c.declared_type = declared;
  std::string t = upper_case(declared);
  int p = 0, s = 0;
  bool has_scale = false;
  if (auto size = declared_size(t)) {
    // A size past int is no size a column has: taken as none.
    auto size_of = [](std::string_view digits) {
      auto n = read_integer(digits);
      return n && *n >= -1000000000 && *n <= 1000000000 ? int(*n) : 0;
    };
    p = size_of(size->precision);
    if (size->has_scale) s = size_of(size->scale), has_scale = true;
  }
  c.type_known = true;
  if (t.find("CHAR") != std::string::npos || t.find("TEXT") != std::string::npos ||
      t.find("CLOB") != std::string::npos) {
    c.type = ColumnType::Text;
    c.width = p;
  } else if (t.find("DATE") != std::string::npos || t.find("TIMESTAMP") != std::string::npos) {
    c.type = ColumnType::Date;
  } else if (t.find("INT") != std::string::npos ||
             ((t.rfind("NUMBER", 0) == 0 || t.rfind("NUMERIC", 0) == 0 || t.rfind("DECIMAL", 0) == 0) && p > 0 &&
              (!has_scale || s == 0))) {
    c.type = ColumnType::Integer;
    c.width = p;
  } else if (t.find("NUM") != std::string::npos || t.find("DEC") != std::string::npos ||
             t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
             t.find("DOUB") != std::string::npos) {
    c.type = ColumnType::Decimal;
    c.width = p;
    c.decimals = s;
  } else {
    c.type_known = false;
  }
  return c;
}

namespace {

std::string error_of(sqlite3* db) { return sqlite3_errmsg(db); }

// A transaction the engine rolled back by itself (lost_transaction.h), seen
// here as the connection back in autocommit after a failure inside one. The
// backend and its cursors share one.
class EngineRollback : public LostTransaction {
 public:
  // The error text of a call that failed on db; open_before: whether a
  // transaction was open when the call began.
  std::string failure(sqlite3* db, bool open_before) {
    std::string words = error_of(db);
    if (!open_before || !sqlite3_get_autocommit(db)) return words;
    return lose(words);
  }
};
using Rollback = std::shared_ptr<EngineRollback>;

long bind_all(sqlite3* db, sqlite3_stmt* st, const std::vector<Value>& binds, Error& error) {
  int n = sqlite3_bind_parameter_count(st);
  for (int i = 1; i <= n; ++i) {
    const Value v = i <= static_cast<int>(binds.size()) ? binds[i - 1] : Value();
    int rc;
    if (v.is_null())
      rc = sqlite3_bind_null(st, i);
    else if (v.is_integer())
      rc = sqlite3_bind_int64(st, i, v.integer());
    else if (v.is_decimal())
      rc = sqlite3_bind_double(st, i, v.decimal());
    else if (v.is_date()) {
      std::string s = v.date().iso();
      rc = sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else
      rc = sqlite3_bind_text(st, i, v.text().c_str(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
      error.text = error_of(db);
      return kError;
    }
  }
  return kSuccess;
}

struct Statement {
  sqlite3_stmt* st = nullptr;
  ~Statement() { sqlite3_finalize(st); }
};

class SqliteCursor : public BackendCursor {
 public:
  SqliteCursor(Db db, Rollback rollback, sqlite3_stmt* st) : db_(std::move(db)), rollback_(std::move(rollback)), st_(st) {
    int n = sqlite3_column_count(st_);
    for (int i = 0; i < n; ++i)
      columns_.push_back(column_info_from_declared(sqlite3_column_name(st_, i), sqlite3_column_decltype(st_, i)));
  }
  ~SqliteCursor() override { sqlite3_finalize(st_); }

  const std::vector<ColumnInfo>& columns() const override { return columns_; }

  long fetch(Row& row, Error& error) override {
    long rc = step(error);
    if (rc != kSuccess) return rc;
    row.resize(columns_.size());
    ValueCells cells{row};
    return read_row(cells, error);
  }

  // Straight from the engine's columns into the store: no Value, no string per cell.
  long fetch_rows(ResultStore& into, std::size_t limit, Error& error) override {
    StoreCells cells{into};
    for (std::size_t n = 0; n < limit; ++n) {
      long rc = step(error);
      if (rc == kSuccess) rc = read_row(cells, error);
      if (rc != kSuccess) return rc;
      into.end_row();
    }
    return kSuccess;
  }

 private:
  struct ValueCells {
    Row& row;
    void null(int i) { row[i] = Value(); }
    void integer(int i, std::int64_t v) { row[i] = Value(static_cast<long long>(v)); }
    void decimal(int i, double v) { row[i] = Value(v); }
    void text(int i, std::string_view v) { row[i] = Value(std::string(v)); }
    void date(int i, const Date& v) { row[i] = Value(v); }
  };
  struct StoreCells {
    ResultStore& store;
    void null(int) { store.put_null(); }
    void integer(int, std::int64_t v) { store.put_integer(v); }
    void decimal(int, double v) { store.put_decimal(v); }
    void text(int, std::string_view v) { store.put_text(v); }
    void date(int, const Date& v) { store.put_date(v); }
  };

  long step(Error& error) {
    if (done_) return kNotFound;
    const bool open_before = !sqlite3_get_autocommit(db_.get());
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_DONE) {
      done_ = true;
      return kNotFound;
    }
    if (rc != SQLITE_ROW) {
      error.text = rollback_->failure(db_.get(), open_before);
      done_ = true;
      return kError;
    }
    return kSuccess;
  }

  // The cells of the current row, each in its kind; a text of a date column
  // that is a day of the calendar is that date.
  template <class Cells>
  long read_row(Cells& cells, Error& error) {
    const int n = static_cast<int>(columns_.size());
    for (int i = 0; i < n; ++i) {
      // One call for the column, then its value's: each sqlite3_column_*
      // call would check the statement again. The connection has no mutex
      // (SQLITE_OPEN_NOMUTEX), where the value needs none.
      sqlite3_value* v = sqlite3_column_value(st_, i);
      switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
          cells.null(i);
          break;
        case SQLITE_INTEGER:
          cells.integer(i, sqlite3_value_int64(v));
          break;
        case SQLITE_FLOAT:
          cells.decimal(i, sqlite3_value_double(v));
          break;
        default: {
          const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
          const int bytes = sqlite3_value_bytes(v);
          if (!p && bytes > 0) {
            error.text = "The embedded engine ran out of memory reading a text.";
            done_ = true;
            return kError;
          }
          std::string_view s(p ? p : "", p ? static_cast<std::size_t>(bytes) : 0);
          if (columns_[i].type == ColumnType::Date)
            if (auto d = Date::parse(s)) {
              cells.date(i, *d);
              break;
            }
          cells.text(i, s);
        }
      }
    }
    return kSuccess;
  }

  Db db_;
  Rollback rollback_;
  sqlite3_stmt* st_;
  std::vector<ColumnInfo> columns_;
  bool done_ = false;
};

class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(Db db) : db_(std::move(db)) {}
  ~SqliteBackend() override {
    for (auto& [text, st] : prepared_) sqlite3_finalize(st);
    optimize_on_close();
  }

  std::string dialect() const override { return "sqlite"; }
  const EngineProfile& profile() const override { return embedded(); }
  std::string database_file() const override {
    const char* file = sqlite3_db_filename(db_.get(), "main");
    return file ? file : "";
  }

  // What a definition stores (a view's query, a default, a check) is read by
  // every client of the file, which has none of the functions we register:
  // it is stored in SQLite's own.
  long run(const std::string& sql, StatementKind kind, const std::vector<Value>& binds, long& rows,
           Error& error) override {
    if (kind == StatementKind::Definition)
      return run_once(numbered_markers(embedded().rewrite(sql)), binds, rows, error);
    std::string text = numbered_markers(dialect::close_up_operators(sql));
    if (kind == StatementKind::Change) return run_prepared(text, binds, rows, error);
    return run_once(text, binds, rows, error);
  }

  long run_as_is(const std::string& sql, Error& error) override {
    long rows = 0;
    return run_once(sql, {}, rows, error);
  }

  std::unique_ptr<BackendCursor> open(const std::string& sql, const std::vector<Value>& binds, Error& error) override {
    sqlite3_stmt* st = prepare(numbered_markers(dialect::close_up_operators(sql)), error);
    if (!st) return nullptr;
    if (bind_all(db_.get(), st, binds, error) == kError) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return std::make_unique<SqliteCursor>(db_, rollback_, st);
  }

  long describe(const std::string& sql, std::vector<ColumnInfo>& columns, Error& error) override {
    Statement s{prepare(numbered_markers(dialect::close_up_operators(sql)), error)};
    if (!s.st) return kError;
    columns.clear();
    for (int i = 0; i < sqlite3_column_count(s.st); ++i)
      columns.push_back(column_info_from_declared(sqlite3_column_name(s.st, i), sqlite3_column_decltype(s.st, i)));
    return kSuccess;
  }

  bool in_transaction() const override { return !sqlite3_get_autocommit(db_.get()); }
  // After the engine rolled back a transaction, no change opens another
  // until a commit or rollback has ended it.
  long begin(Error& error) override {
    if (rollback_->check_begin(error) == kError) return kError;
    return in_transaction() ? kSuccess : run_as_is("BEGIN", error);
  }
  // A deferred transaction takes its moment at its first read, which is
  // made at once (EngineProfile::read_only). In WAL mode that read fixes the
  // snapshot while others commit; with a rollback journal its shared lock
  // keeps every other commit waiting (and failing after the busy timeout)
  // until it ends, so nothing changes under it either. query_only, on this
  // connection, refuses any change in it.
  long begin_read_only(Error& error) override {
    if (in_transaction() || rollback_->happened()) {
      error.text = transaction_open_text();
      return kError;
    }
    auto statements = embedded().read_only_statements(true);
    statements.push_back("PRAGMA query_only = ON");
    for (const auto& statement : statements)
      if (run_as_is(statement, error) == kError) {
        end_read_only();
        return kError;
      }
    read_only_ = true;
    return kSuccess;
  }
  // A commit after the engine's rollback saves nothing, says so, and ends the
  // transaction: whatever was opened since goes too, as part of the same work.
  long commit(Error& error) override {
    if (rollback_->happened())
      return rollback_->fail_commit(error, [this](Error& e) { return rollback_open(e); });
    if (read_only_) return end_read_only(&error);
    if (!in_transaction()) return kSuccess;
    long rc = run_as_is("COMMIT", error);
    // A failed commit has said what it lost; the session goes on.
    rollback_->forget();
    return rc;
  }
  bool transaction_lost() const override { return rollback_->happened(); }
  long rollback(Error& error) override {
    rollback_->forget();
    if (read_only_) return end_read_only(&error);
    return rollback_open(error);
  }

  // ANALYZE of the tables named (all without names), then what SQLite's
  // own optimizer would still do, all in the open transaction if any.
  long refresh_statistics(const std::vector<std::string>& tables, Error& error) override {
    if (tables.empty() && run_as_is("ANALYZE", error) == kError) return kError;
    for (const auto& table : tables)
      if (run_as_is("ANALYZE main.\"" + table + "\"", error) == kError) return kError;
    return run_as_is("PRAGMA optimize", error);
  }

  // ANALYZE makes the table of statistics even for empty tables: a file
  // without it has never been analyzed.
  bool lacks_statistics() override {
    Error ignored;
    Statement s{prepare("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'", ignored)};
    return s.st && sqlite3_step(s.st) == SQLITE_DONE;
  }

  long start(const std::string& user, Error& error) {
    long rows;
    if (sqlite3_busy_timeout(db_.get(), 5000) != SQLITE_OK || register_oracle_functions(db_.get()) != SQLITE_OK) {
      error.text = error_of(db_.get());
      return kError;
    }
    // Sorts past the page cache go to memory, not to temporary files (ten
    // thousand writes in an export of 5,000 schools); what the file stores
    // and how its writes are made durable stay as they were. A larger page
    // cache or memory-mapped reading measured no faster, and mapped pages
    // count as the process's memory.
    if (run_once("PRAGMA temp_store = MEMORY", {}, rows, error) == kError) return kError;
    if (run_once("CREATE TEMP TABLE IF NOT EXISTS kova_session_user(username TEXT)", {}, rows, error) == kError ||
        run_once("DELETE FROM temp.kova_session_user", {}, rows, error) == kError ||
        run_once("INSERT INTO temp.kova_session_user VALUES (?)", {upper_case(user.empty() ? "KOVA" : user)}, rows,
                 error) == kError)
      return kError;
    for (const char* v : kDictionaryViews)
      if (run_once(v, {}, rows, error) == kError) return kError;
    return kSuccess;
  }

 private:
  // As SQLite's documentation advises for short sessions: statistics for
  // the tables this session's queries found without any or far out of date.
  // Where they are current (every load leaves them so) this writes nothing.
  // Never on a read-only file, nor inside a transaction that the close
  // rolls back; a file another session is writing is left to a later close.
  void optimize_on_close() {
    if (sqlite3_db_readonly(db_.get(), "main") != 0 || in_transaction()) return;
    sqlite3_busy_timeout(db_.get(), 0);
    // A sample of each index bounds the time a large file without any statistics takes.
    sqlite3_exec(db_.get(), "PRAGMA analysis_limit = 400; PRAGMA optimize", nullptr, nullptr, nullptr);
  }

  std::string failure(bool open_before) { return rollback_->failure(db_.get(), open_before); }

  long rollback_open(Error& error) { return in_transaction() ? run_as_is("ROLLBACK", error) : kSuccess; }

  // Ends a read-only transaction: nothing to keep, and the session takes changes again.
  long end_read_only(Error* error = nullptr) {
    read_only_ = false;
    Error ended, writable;
    long rows = 0;
    const long rc_end = in_transaction() ? run_as_is("ROLLBACK", ended) : kSuccess;
    const long rc_writable = run_once("PRAGMA query_only = OFF", {}, rows, writable);
    if (error) error->text = rc_end == kError ? ended.text : writable.text;
    return rc_end == kError || rc_writable == kError ? kError : kSuccess;
  }

  sqlite3_stmt* prepare(const std::string& sql, Error& error) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const bool open_before = in_transaction();
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) {
      error.text = failure(open_before);
      return nullptr;
    }
    if (!st) error.text = "The statement is empty.";
    return st;
  }

  long run_once(const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error) {
    Statement s{prepare(sql, error)};
    if (!s.st) return kError;
    if (bind_all(db_.get(), s.st, binds, error) == kError) return kError;
    const bool open_before = in_transaction();
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      error.text = failure(open_before);
      return kError;
    }
    rows = sqlite3_changes(db_.get());
    return kSuccess;
  }

  // Loads of rows repeat one statement; preparing it once saves half the time.
  long run_prepared(const std::string& sql, const std::vector<Value>& binds, long& rows, Error& error) {
    sqlite3_stmt*& st = prepared_[sql];
    if (!st && !(st = prepare(sql, error))) {
      prepared_.erase(sql);
      return kError;
    }
    if (prepared_.size() > kMaxPrepared) {
      // Keep the cache small: statements built on the fly would fill it.
      sqlite3_stmt* keep = st;
      for (auto& [text, other] : prepared_)
        if (other != keep) sqlite3_finalize(other);
      prepared_.clear();
      prepared_[sql] = keep;
    }
    sqlite3_stmt* stmt = prepared_[sql];
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    long rc = bind_all(db_.get(), stmt, binds, error);
    if (rc == kSuccess) {
      const bool open_before = in_transaction();
      int step;
      while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      if (step != SQLITE_DONE) {
        error.text = failure(open_before);
        rc = kError;
      } else {
        rows = sqlite3_changes(db_.get());
      }
    }
    sqlite3_reset(stmt);
    return rc;
  }

  static constexpr std::size_t kMaxPrepared = 64;
  bool read_only_ = false;  // a read-only transaction is open (begin_read_only)
  Db db_;
  Rollback rollback_ = std::make_shared<EngineRollback>();
  std::map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace

std::unique_ptr<Backend> make_sqlite_backend(const ConnectOptions& options, Error& error) {
  std::string path = options.url.substr(options.url.find(':') + 1);
  if (path.empty()) {
    error.text = "No database file given after sqlite:.";
    return nullptr;
  }
  sqlite3* raw = nullptr;
  // URI names ("file:PATH?mode=ro") let a host open a file read-only.
  // A session is used by one thread at a time (the user-interface thread), so
  // SQLite's per-call connection lock is only cost.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | (options.create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
  if (rc != SQLITE_OK) {
    error.text = "Cannot open the database file " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    return nullptr;
  }
  auto backend = std::make_unique<SqliteBackend>(db);
  if (backend->start(options.user, error) == kError) return nullptr;
  return backend;
}

namespace {
const bool registered = (register_backend(Engine::Embedded, make_sqlite_backend), true);
}

}  // namespace kova::sql
