// The embedded engine's statements, connections and URIs, by SQLite's own API.
#include "dumputil/embedded_sql.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "runtime/data/value.h"

namespace kova::dumputil::embedded {

namespace fs = std::filesystem;
// Each quote inside the name is doubled before the whole is wrapped, so a"b becomes "a""b" and
// cannot end the identifier early.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

bool query(sqlite3* db, const std::string& sql, const std::vector<std::string>& binds, Rows& rows, std::string* error) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, &tail) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  // Owned from here on, so that every later return finalizes the statement; a failed prepare
  // leaves raw null, with nothing to free.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  // Prepare compiles the first statement only and points tail at what follows. Blanks and
  // semicolons may follow; anything else, even a comment, is refused before a step has run.
  if (tail && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos) {
    *error = "the text holds more than one statement";
    return false;
  }
  // SQLite numbers parameters from 1, so binds[0] fills ?1.
  for (std::size_t i = 0; i < binds.size(); ++i)
    if (sqlite3_bind_text(raw, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      return false;
    }
  rows.clear();
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(raw); ++c) {
      auto text = sqlite3_column_text(raw, c);
      // An SQL NULL becomes an empty string, so callers cannot tell the two apart.
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

bool run(sqlite3* db, const std::string& sql, std::string* error, const std::vector<std::string>& binds) {
  Rows ignored;
  return query(db, sql, binds, ignored, error);
}

bool count_of(sqlite3* db, const std::string& sql, long long& count, std::string* error) {
  Rows rows;
  if (!query(db, sql, {}, rows, error)) return false;
  // Exactly one row of one column counts as an answer. Otherwise count is set to 0 and the call
  // fails, while a failed query leaves count untouched.
  const auto n = rows.size() == 1 && rows[0].size() == 1 ? read_integer(rows[0][0]) : std::nullopt;
  if (!n) *error = "no count from: " + sql;
  count = n.value_or(0);
  return n.has_value();
}

bool add_dump_rows(sqlite3* db, const std::string& table, const std::string& where, long long& added,
                   std::string* error) {
  Rows columns;
  // The column names come from the dump's table, so a column only the main table has takes its
  // default.
  if (!query(db, "SELECT name FROM pragma_table_info(?1, 'kova_dump')", {table}, columns, error)) return false;
  std::string list, dump_list;
  for (const auto& c : columns) {
    list += (list.empty() ? "" : ", ") + quoted(c[0]);
    dump_list += (dump_list.empty() ? "d." : ", d.") + quoted(c[0]);
  }
  // OR IGNORE skips rows that break a uniqueness, NOT NULL or CHECK rule; a foreign key violation
  // still fails the statement.
  if (!run(db,
           "INSERT OR IGNORE INTO main." + quoted(table) + " (" + list + ") SELECT " + dump_list + " FROM kova_dump." +
               quoted(table) + " d" + where,
           error))
    return false;
  // Read straight after the insert, as the next change on this connection would replace the
  // number; ignored rows are not in it.
  added = sqlite3_changes64(db);
  return true;
}

Db open_database(const std::string& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
  // Wrapped before rc is looked at, because SQLite usually hands back a connection even when
  // opening fails, and it must be closed.
  Db db(raw, sqlite3_close_v2);
  auto fail = [&](const std::string& why) {
    *error = "Cannot open the database file " + path + ": " + why;
    return Db(nullptr, sqlite3_close_v2);
  };
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : "out of memory");
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(raw));
  std::string why;
  if (!run(raw, "PRAGMA temp_store = MEMORY", &why)) return fail(why);
  return db;
}

std::string uri_of(const std::string& path, const std::string& query) {
  std::string out = "file:";
  const char* hex = "0123456789ABCDEF";
  // The bytes are unsigned so that c >> 4 stays within 0 to 15; a space (0x20) becomes %20, and an
  // escaped ? or # cannot cut the path short.
  for (unsigned char c : fs::absolute(path).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out + "?" + query;
}

std::string sealed_dump_uri(const std::string& path) { return uri_of(path, "mode=ro&immutable=1"); }

}  // namespace kova::dumputil::embedded
