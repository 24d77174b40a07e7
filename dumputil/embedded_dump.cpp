// Export and import on the embedded engine, by SQLite's backup API and an attached dump.
#include "dumputil/embedded_dump.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "dumputil/dump_file.h"
#include "runtime/data/text_case.h"
#include "runtime/data/value.h"
#include "runtime/os/os.h"

namespace kova::dumputil {

namespace {

// Marks a dump file, so an import never takes an ordinary database for one ("KOVD").
constexpr int kDumpApplicationId = 0x4B4F5644;

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// One statement's text rows, binding texts in order; false with *error.
bool query(sqlite3* db, const std::string& sql, const std::vector<std::string>& binds,
           std::vector<std::vector<std::string>>& rows, std::string* error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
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

bool run(sqlite3* db, const std::string& sql, std::string* error, const std::vector<std::string>& binds = {}) {
  std::vector<std::vector<std::string>> ignored;
  return query(db, sql, binds, ignored, error);
}

bool count_rows(sqlite3* db, const std::string& schema, const std::string& table, long long& count,
                std::string* error) {
  std::vector<std::vector<std::string>> rows;
  if (!query(db, "SELECT count(*) FROM " + schema + "." + quoted(table), {}, rows, error)) return false;
  const auto n = rows.size() == 1 && rows[0].size() == 1 ? read_integer(rows[0][0]) : std::nullopt;
  if (!n) *error = "the rows of " + table + " could not be counted";
  count = n.value_or(0);
  return n.has_value();
}

struct SchemaObject {
  std::string type, name, table, sql;
};

// Every object of the schema with its definition, in the order of creation.
bool schema_objects(sqlite3* db, const std::string& schema, std::vector<SchemaObject>& objects, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  if (!query(db,
             "SELECT type, name, tbl_name, sql FROM " + schema +
                 ".sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql IS NOT NULL ORDER BY rowid",
             {}, rows, error))
    return false;
  objects.clear();
  for (auto& r : rows) objects.push_back({r[0], r[1], r[2], r[3]});
  return true;
}

const SchemaObject* find_table(const std::vector<SchemaObject>& objects, const std::string& name) {
  for (const auto& o : objects)
    if (o.type == "table" && same_ignoring_case(o.name, name)) return &o;
  return nullptr;
}

// The tables a run covers; a listed table that is not there is a warning.
std::vector<SchemaObject> chosen_tables(const DumpOptions& options, const std::vector<SchemaObject>& objects,
                                        const char* missing, DumpLog& log) {
  std::vector<SchemaObject> chosen;
  if (options.scope() != DumpScope::Tables) {
    for (const auto& o : objects)
      if (o.type == "table") chosen.push_back(o);
    return chosen;
  }
  std::set<std::string> seen;
  for (const auto& name : options.tables) {
    const SchemaObject* t = find_table(objects, name);
    if (!t)
      log.warning("table " + name + " " + missing + "; skipped");
    else if (seen.insert(upper_case(t->name)).second)
      chosen.push_back(*t);
  }
  return chosen;
}

bool is_chosen(const std::vector<SchemaObject>& chosen, const std::string& table) {
  for (const auto& t : chosen)
    if (same_ignoring_case(t.name, table)) return true;
  return false;
}

Db open_database(const std::string& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    *error = "Cannot open the database file " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    return Db(nullptr, sqlite3_close_v2);
  }
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) {
    *error = "Cannot open the database file " + path + ": " + sqlite3_errmsg(raw);
    return Db(nullptr, sqlite3_close_v2);
  }
  return db;
}

std::string database_path(const DumpOptions& options) {
  return options.database_url.substr(options.database_url.find(':') + 1);
}

void notes_of_engine(const DumpOptions& options, DumpLog& log) {
  if (options.scope() == DumpScope::User)
    log.note("the embedded database has no owners: the user's objects are the whole database");
  if (options.form == DumpForm::Export) {
    log.note("Compress has no counterpart on the embedded database; ignored");
    if (!options.constraints)
      log.note("Constraints=N has no counterpart: constraints are part of a table's definition and stay in it");
  }
  if (!options.grants) log.note("Grants=N: the embedded database has no grants; nothing to leave out");
}

// The copy in the dump file, cut down to the chosen tables (their indexes
// and triggers with them), emptied for Rows=N, rebuilt so nothing removed
// stays behind in free pages.
bool prune(sqlite3* dump, const DumpOptions& options, DumpLog& log, std::string* error) {
  std::vector<SchemaObject> objects;
  if (!schema_objects(dump, "main", objects, error)) return false;
  const auto chosen = chosen_tables(options, objects, "does not exist", log);
  if (chosen.empty() && options.scope() == DumpScope::Tables) return *error = "none of the tables exists", false;
  if (!run(dump, "BEGIN", error)) return false;
  for (const auto& o : objects) {
    const bool keep = o.type == "table"   ? is_chosen(chosen, o.name)
                      : o.type == "view"  ? options.scope() != DumpScope::Tables
                      : o.type == "index" ? options.indexes && is_chosen(chosen, o.table)
                                          : is_chosen(chosen, o.table);
    // Dropping a table drops its indexes and triggers: only what is left is dropped by name.
    if (!keep && (o.type == "table" || o.type == "view" || is_chosen(chosen, o.table)))
      if (!run(dump, "DROP " + upper_case(o.type) + " " + quoted(o.name), error)) return false;
  }
  for (const auto& t : chosen) {
    if (!options.rows && !run(dump, "DELETE FROM " + quoted(t.name), error)) return false;
    long long count = 0;
    if (!count_rows(dump, "main", t.name, count, error)) return false;
    log.line(options.rows ? ". exporting table " + t.name + ": " + std::to_string(count) + " rows exported"
                          : ". exporting table " + t.name + ": definition only");
  }
  if (!run(dump, "PRAGMA application_id = " + std::to_string(kDumpApplicationId), error)) return false;
  // One self-contained file, whatever journal the database kept.
  return run(dump, "COMMIT", error) && run(dump, "VACUUM", error) && run(dump, "PRAGMA journal_mode = DELETE", error);
}

bool copy_database(sqlite3* source, sqlite3* dump, std::string* error) {
  sqlite3_backup* backup = sqlite3_backup_init(dump, "main", source, "main");
  if (!backup) {
    *error = sqlite3_errmsg(dump);
    return false;
  }
  int rc = sqlite3_backup_step(backup, -1);
  // The finish reports what went wrong in the step, or in its own clean-up.
  const int finished = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) rc = finished == SQLITE_OK ? SQLITE_DONE : finished;
  if (rc != SQLITE_DONE) {
    *error = std::string("the copy of the database failed: ") + sqlite3_errstr(rc);
    return false;
  }
  return true;
}

bool is_dump_file(const std::string& path, std::string* error) {
  if (!dump_file_found(path, error)) return false;
  if (is_server_dump(path)) {
    *error = path + " is a dump of a server database; import it on the server";
    return false;
  }
  Db dump = open_database(path, SQLITE_OPEN_READONLY, error);
  std::vector<std::vector<std::string>> rows;
  if (!dump || !query(dump.get(), "PRAGMA application_id", {}, rows, error) ||
      rows.at(0).at(0) != std::to_string(kDumpApplicationId)) {
    *error = path + " is not a dump file of the embedded database";
    return false;
  }
  return true;
}

bool table_exists(sqlite3* db, const std::string& type_list, const std::string& name, std::string* error,
                  bool& exists) {
  std::vector<std::vector<std::string>> rows;
  if (!query(db, "SELECT 1 FROM main.sqlite_schema WHERE type IN (" + type_list + ") AND name = ?1 COLLATE NOCASE",
             {name}, rows, error))
    return false;
  exists = !rows.empty();
  return true;
}

// Creates an object of the dump unless it exists: then Ignore=Y goes on
// past it and Ignore=N fails the run.
bool create_unless_exists(sqlite3* db, const SchemaObject& o, const DumpOptions& options, DumpLog& log,
                          std::string* error) {
  bool exists = false;
  if (!table_exists(db, "'table','view','index','trigger'", o.name, error, exists)) return false;
  if (!exists) return run(db, o.sql, error);
  if (!options.ignore) {
    *error = o.type + " " + o.name + " already exists (Ignore=Y imports into what exists)";
    return false;
  }
  log.line(". " + o.type + " " + o.name + " exists: its definition is kept");
  return true;
}

// The rows of the dump's table replace those of the database's, column by
// column of the dump; a column the database's table lacks fails the run.
bool replace_rows(sqlite3* db, const SchemaObject& t, long long& count, std::string* error) {
  std::vector<std::vector<std::string>> columns;
  if (!query(db, "SELECT name FROM pragma_table_info(?1, 'kova_dump')", {t.name}, columns, error)) return false;
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + quoted(c[0]);
  if (!run(db, "DELETE FROM main." + quoted(t.name), error)) return false;
  if (!run(
          db,
          "INSERT INTO main." + quoted(t.name) + " (" + list + ") SELECT " + list + " FROM kova_dump." + quoted(t.name),
          error))
    return false;
  count = sqlite3_changes64(db);
  return true;
}

bool import_objects(sqlite3* db, const DumpOptions& options, DumpLog& log, std::string* error) {
  std::vector<SchemaObject> objects;
  if (!schema_objects(db, "kova_dump", objects, error)) return false;
  const auto chosen = chosen_tables(options, objects, "is not in the dump file", log);
  if (chosen.empty() && options.scope() == DumpScope::Tables)
    return *error = "none of the tables is in the dump file", false;
  for (const auto& t : chosen) {
    if (!create_unless_exists(db, t, options, log, error)) return false;
    long long count = 0;
    if (options.rows && !replace_rows(db, t, count, error)) return false;
    log.line(options.rows ? ". importing table " + t.name + ": " + std::to_string(count) + " rows imported"
                          : ". importing table " + t.name + ": definition only");
  }
  // Indexes and triggers after the rows; views only where the run is not a table list.
  for (const auto& o : objects) {
    const bool wanted =
        o.type == "view" ? options.scope() != DumpScope::Tables : o.type != "table" && is_chosen(chosen, o.table);
    if (wanted && !create_unless_exists(db, o, options, log, error)) return false;
  }
  return true;
}

}  // namespace

bool export_embedded(const DumpOptions& options, DumpLog& log) {
  const std::string path = database_path(options);
  std::string error;
  Db source = open_database(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &error);
  if (!source) return log.error(error), false;
  log.line("Connected to the embedded database " + path);
  notes_of_engine(options, log);
  os::FileReplacement part(options.file);
  {
    Db dump = open_database(part.temporary(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!dump || !copy_database(source.get(), dump.get(), &error) || !prune(dump.get(), options, log, &error)) {
      log.error(error);
      return false;
    }
    if (sqlite3_close_v2(dump.release()) != SQLITE_OK) return log.error("cannot close " + part.temporary()), false;
  }
  if (!part.commit(&error)) return log.error("the dump file was not written: " + error), false;
  return true;
}

// One transaction: a failure anywhere leaves the database as it was.
bool import_embedded(const DumpOptions& options, DumpLog& log) {
  const std::string path = database_path(options);
  std::string error;
  Db db = open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, &error);
  if (!db) return log.error(error), false;
  log.line("Connected to the embedded database " + path);
  notes_of_engine(options, log);
  if (!is_dump_file(options.file, &error)) return log.error(error), false;
  if (!run(db.get(), "ATTACH DATABASE ?1 AS kova_dump", &error, {options.file}) ||
      !run(db.get(), "BEGIN IMMEDIATE", &error))
    return log.error(error), false;
  if (!import_objects(db.get(), options, log, &error) || !run(db.get(), "COMMIT", &error)) {
    log.error(error);
    // Left open (or rolled back by the engine already), the transaction is
    // undone when the connection closes: the database stays as it was.
    if (!sqlite3_get_autocommit(db.get()) && !run(db.get(), "ROLLBACK", &error))
      log.warning("the rollback failed (" + error + "); closing the database undoes the import");
    return false;
  }
  return true;
}

}  // namespace kova::dumputil
