// Export and import on the embedded engine, each through an attached database: the source, or the dump.
#include "dumputil/embedded_dump.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "dumputil/dump_file.h"
#include "dumputil/embedded_fill.h"
#include "dumputil/embedded_pages.h"
#include "dumputil/embedded_sql.h"
#include "runtime/data/text_case.h"
#include "runtime/data/value.h"
#include "runtime/os/os.h"
#include "runtime/sql/dump_utility.h"
#include "runtime/sql/sql.h"
#include "schema/administrator.h"
#include "schema/schema.h"

namespace kova::dumputil {

namespace {

namespace fs = std::filesystem;
namespace dump = sql::dump_utility;
using namespace embedded;

// Marks a dump file, so an import never takes an ordinary database for one ("KOVD").
constexpr int kDumpApplicationId = 0x4B4F5644;
const std::vector<std::string> kCompanions = {"-journal", "-wal", "-shm"};

// The import's page cache. Each time a transaction's changes outgrow the
// cache, the engine syncs its journal before it writes pages out; the
// engine's default (2 MiB) makes a district's import sync some eighty times,
// this a few.
constexpr int kImportCacheKiB = 64 * 1024;

// The largest dump whose pages an import reads into memory to put them in
// place of the database's (as the fills' copies, at most 512 MiB).
constexpr std::uint64_t kMostPagesInMemory = std::uint64_t{512} << 20;

bool count_rows(sqlite3* db, const std::string& schema, const std::string& table, long long& count,
                std::string* error) {
  return count_of(db, "SELECT count(*) FROM " + schema + "." + quoted(table), count, error);
}

struct SchemaObject {
  std::string type, name, table, sql;
};

// Every object of the schema with its definition, in the order of creation.
bool schema_objects(sqlite3* db, const std::string& schema, std::vector<SchemaObject>& objects, std::string* error) {
  Rows rows;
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
    else if (seen.insert(folded_case(t->name)).second)
      chosen.push_back(*t);
  }
  return chosen;
}

bool is_chosen(const std::vector<SchemaObject>& chosen, const std::string& table) {
  for (const auto& t : chosen)
    if (same_ignoring_case(t.name, table)) return true;
  return false;
}

std::string database_text(const DumpOptions& options) {
  return options.database_url.substr(options.database_url.find(':') + 1);
}

// A URI's path with its %XX escapes read.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '%' && i + 2 < text.size() &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    out += escape ? static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)) : text[i];
    if (escape) i += 2;
  }
  return out;
}

// The file a database text names: a path, or the path of a file: URI
// (file:PATH, file://HOST/PATH); none for an in-memory database.
std::optional<std::string> database_file_path(const std::string& text) {
  if (text.empty() || text == ":memory:") return std::nullopt;
  if (!starts_with_ignoring_case(text, "file:")) return fs::absolute(text).lexically_normal().string();
  std::string rest = text.substr(5);
  const auto query_at = rest.find_first_of("?#");
  const std::string query_part = query_at == std::string::npos ? "" : rest.substr(query_at);
  rest = rest.substr(0, query_at);
  if (rest.rfind("//", 0) == 0) rest = rest.substr(std::min(rest.find('/', 2), rest.size()));
  const std::string path = percent_decoded(rest);
  if (path.empty() || path == ":memory:" || query_part.find("mode=memory") != std::string::npos) return std::nullopt;
  return fs::absolute(path).lexically_normal().string();
}

// The database as the dump's connection attaches it: read-only.
std::string source_uri(const DumpOptions& options) {
  const std::string text = database_text(options);
  if (starts_with_ignoring_case(text, "file:")) return text;
  return uri_of(text, "mode=ro");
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

// The district's name as its code table gives it (the first by code), empty when it has none.
std::string district_name(sqlite3* db) {
  Rows rows;
  std::string ignored;
  if (!query(db, "SELECT DistName FROM main.Kova2k_District ORDER BY DistCd LIMIT 1", {}, rows, &ignored) ||
      rows.empty())
    return {};
  return rows[0][0];
}

// The chosen tables copied into the dump with their rows (or their
// definitions only), then their indexes and triggers and, where the run is no
// table list, the views: in one pass and one read of the database, the dump
// holds what was asked and nothing else (no free page keeps what it left
// out). Each table's rows go whole, as the engine copies a table into an
// empty one of the same definition. The manifest gets each table.
bool copy_chosen(sqlite3* dump, const std::string& source_uri, const DumpOptions& options, DumpManifest& manifest,
                 DumpLog& log, std::string* error) {
  // A file that is removed unless complete needs no journal of its own.
  if (!run(dump, "PRAGMA journal_mode = OFF", error) ||
      !run(dump, "ATTACH DATABASE ?1 AS kova_source", error, {source_uri}))
    return false;
  std::vector<SchemaObject> objects;
  if (!schema_objects(dump, "kova_source", objects, error)) return false;
  const auto chosen = chosen_tables(options, objects, "does not exist", log);
  if (chosen.empty() && options.scope() == DumpScope::Tables) return *error = "none of the tables exists", false;
  if (chosen.empty()) return *error = "the database holds no tables: there is nothing to dump", false;
  if (!run(dump, "BEGIN", error)) return false;
  manifest.rows = options.rows;
  for (const auto& t : chosen) {
    if (!run(dump, t.sql, error)) return false;
    long long count = 0;
    if (options.rows) {
      if (!run(dump, "INSERT INTO main." + quoted(t.name) + " SELECT * FROM kova_source." + quoted(t.name), error))
        return false;
      count = sqlite3_changes64(dump);
    }
    manifest.tables.push_back({t.name, options.rows ? std::optional<long long>(count) : std::nullopt});
    log.line(options.rows ? ". exporting table " + t.name + ": " + std::to_string(count) + " rows exported"
                          : ". exporting table " + t.name + ": definition only");
  }
  for (const auto& o : objects) {
    const bool wanted = o.type == "index"  ? options.indexes && is_chosen(chosen, o.table)
                        : o.type == "view" ? options.scope() != DumpScope::Tables
                                           : o.type == "trigger" && is_chosen(chosen, o.table);
    if (wanted && !run(dump, o.sql, error)) return false;
  }
  return run(dump, "PRAGMA application_id = " + std::to_string(kDumpApplicationId), error) &&
         run(dump, "COMMIT", error) && run(dump, "DETACH DATABASE kova_source", error);
}

// Whether the run asks for the whole database as it is: every table with its
// rows, every index, view and trigger. The dump is then the database's file
// itself, copied by the engine page by page (no row is decoded, no index
// rebuilt); a database with free pages is copied compacted instead, so that
// the dump is no larger than what it holds. A database in WAL mode keeps the
// copy by tables, whose dump is an ordinary rollback-journal file.
bool whole_database_wanted(sqlite3* source, const DumpOptions& options, std::string* error, bool& wanted) {
  wanted = false;
  if (options.scope() == DumpScope::Tables || !options.rows || !options.indexes) return true;
  Rows mode;
  if (!query(source, "PRAGMA main.journal_mode", {}, mode, error)) return false;
  wanted = mode.size() == 1 && !same_ignoring_case(mode[0][0], "wal");
  return true;
}

// The engine's online backup of the source into the dump's connection, which
// keeps no journal: a dump that is not complete is removed, never used.
bool back_up(sqlite3* source, sqlite3* dump, std::string* error) {
  if (!run(dump, "PRAGMA journal_mode = OFF", error) || !run(dump, "PRAGMA synchronous = OFF", error)) return false;
  sqlite3_backup* backup = sqlite3_backup_init(dump, "main", source, "main");
  if (!backup) return *error = sqlite3_errmsg(dump), false;
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) return *error = sqlite3_errmsg(dump), false;
  return true;
}

// The whole database into the empty file at dump_path, marked as a dump;
// the manifest gets each table with the rows the dump holds of it.
bool copy_whole(sqlite3* source, const std::string& dump_path, DumpManifest& manifest, DumpLog& log,
                std::string* error) {
  long long free_pages = 0;
  if (!count_of(source, "PRAGMA main.freelist_count", free_pages, error)) return false;
  if (free_pages > 0 && !run(source, "VACUUM main INTO ?1", error, {dump_path})) return false;
  Db dump = open_database(dump_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  if (!dump || (free_pages == 0 && !back_up(source, dump.get(), error))) return false;
  std::vector<SchemaObject> objects;
  if (!run(dump.get(), "PRAGMA journal_mode = OFF", error) || !schema_objects(dump.get(), "main", objects, error))
    return false;
  manifest.rows = true;
  for (const auto& o : objects) {
    if (o.type != "table") continue;
    long long count = 0;
    if (!count_rows(dump.get(), "main", o.name, count, error)) return false;
    manifest.tables.push_back({o.name, count});
    log.line(". exporting table " + o.name + ": " + std::to_string(count) + " rows exported");
  }
  if (manifest.tables.empty()) return *error = "the database holds no tables: there is nothing to dump", false;
  if (!run(dump.get(), "PRAGMA application_id = " + std::to_string(kDumpApplicationId), error)) return false;
  if (sqlite3_close_v2(dump.release()) != SQLITE_OK) return *error = "cannot close " + dump_path, false;
  return true;
}

// ---- import --------------------------------------------------------------

// Why an object of the dump is left out of the import, empty when it may be
// created: only kinds the district's schema has (tables it declares, their
// indexes, views), each defined by the one statement of its kind.
std::string refusal(const SchemaObject& o) {
  struct Kind {
    const char* type;
    std::vector<const char*> starts;  // the definition's first words
  };
  static const Kind kKinds[] = {
      {"table", {"CREATE TABLE "}}, {"index", {"CREATE INDEX ", "CREATE UNIQUE INDEX "}}, {"view", {"CREATE VIEW "}}};
  const Kind* kind = nullptr;
  for (const auto& k : kKinds)
    if (o.type == k.type) kind = &k;
  if (!kind) return "the district's schema has no " + o.type + "s";
  if (o.type == "table" && !schema::find_table(schema::main_tables(), o.name))
    return "it is not a table of the district's schema";
  std::string words;
  for (char c : o.sql) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank && (words.empty() || words.back() == ' ')) continue;
    words += blank ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (words.size() > 24) break;
  }
  for (const char* start : kind->starts)
    if (words.rfind(start, 0) == 0) return {};
  return "its definition is not a CREATE " + upper_case(o.type) + " statement";
}

bool object_exists(sqlite3* db, const std::string& name, bool& exists, std::string* error) {
  Rows rows;
  if (!query(db, "SELECT 1 FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE", {name}, rows, error)) return false;
  exists = !rows.empty();
  return true;
}

// The rows of the dump's table added to the database's, column by column of
// the dump (a column the database's table lacks fails the import). Replace=Y
// deletes the table's rows first; otherwise a row whose key the table holds
// already, or that the table's checks refuse, is rejected and counted.
struct RowCounts {
  long long in_dump = 0, imported = 0, clashing = 0, deleted = 0;
  bool keyed = true;  // clashing counts rows of the same key, else the same rows
};

struct ImportPlan {
  const DumpOptions& options;
  const DumpManifest& manifest;
  DumpLog& log;
  std::uint64_t dump_size = 0;  // of the dump's database
  unsigned char* pages = nullptr;  // the dump's database in memory, where the seal's check kept it
  TableFills* fills = nullptr;  // the copies filled beforehand, where there are
  // The tables emptied before any rows went in, by their folded names, with
  // the rows each held; empty where each table is emptied as its turn comes.
  std::map<std::string, long long> emptied;
};

// Replace=Y: the table's rows deleted, unless they were before any rows went
// in; *deleted gets how many it held.
bool empty_table(sqlite3* db, const std::string& table, const ImportPlan& p, long long& deleted, std::string* error) {
  if (auto at = p.emptied.find(folded_case(table)); at != p.emptied.end()) return deleted = at->second, true;
  if (!run(db, "DELETE FROM main." + quoted(table), error)) return false;
  deleted = sqlite3_changes64(db);
  return true;
}

// The condition that the dump's row d is in the table already: a row of its
// key, or, for a table without one, a row of all its values (so that an
// import into it does not add the rows it holds a second time). The values
// are compared as one text of their quoted forms, in which a null is a
// value like any other, through the engine's index of the table's texts,
// so the test is not a search of the table per row.
bool already_there(sqlite3* db, const std::string& table, std::string& condition, bool& keyed, std::string* error) {
  Rows key;
  if (!query(db, "SELECT name FROM pragma_table_info(?1, 'main') WHERE pk > 0 ORDER BY pk", {table}, key, error))
    return false;
  keyed = !key.empty();
  if (!keyed && !query(db, "SELECT name FROM pragma_table_info(?1, 'kova_dump')", {table}, key, error)) return false;
  std::string match, dump_values, table_values;
  for (const auto& k : key) {
    const std::string c = quoted(k[0]);
    match += (match.empty() ? "" : " AND ") + ("m." + c + " = d." + c);
    dump_values += (dump_values.empty() ? "" : " || ',' || ") + ("quote(d." + c + ")");
    table_values += (table_values.empty() ? "" : " || ',' || ") + ("quote(m." + c + ")");
  }
  condition = keyed ? "EXISTS (SELECT 1 FROM main." + quoted(table) + " m WHERE " + match + ")"
                    : dump_values + " IN (SELECT " + table_values + " FROM main." + quoted(table) + " m)";
  return true;
}

bool add_rows(sqlite3* db, const SchemaObject& t, bool existed, const ImportPlan& p, RowCounts& counts,
              std::string* error) {
  if (!count_rows(db, "kova_dump", t.name, counts.in_dump, error)) return false;
  std::string only_new;
  if (existed && p.options.replace) {
    if (!empty_table(db, t.name, p, counts.deleted, error)) return false;
  } else if (existed) {
    std::string there;
    bool keyed = false;
    if (!already_there(db, t.name, there, keyed, error)) return false;
    if (!count_of(db, "SELECT count(*) FROM kova_dump." + quoted(t.name) + " d WHERE " + there, counts.clashing, error))
      return false;
    counts.keyed = keyed;
    if (!keyed) only_new = " WHERE NOT " + there;
  }
  return add_dump_rows(db, t.name, only_new, counts.imported, error);
}

std::string rows_line(const SchemaObject& t, const RowCounts& c) {
  std::string line = ". importing table " + t.name + ": " + std::to_string(c.imported) + " rows imported";
  if (c.deleted) line += ", after its " + std::to_string(c.deleted) + " rows were deleted (Replace=Y)";
  const long long rejected = c.in_dump - c.imported;
  if (rejected > 0) {
    line += ", " + std::to_string(rejected) + " of the dump's " + std::to_string(c.in_dump) + " rejected (";
    if (c.clashing)
      line += std::to_string(c.clashing) + (c.keyed ? " with a key the table holds already" : " in the table already");
    if (rejected > c.clashing)
      line += std::string(c.clashing ? ", " : "") + std::to_string(rejected - c.clashing) +
              " refused by the table's checks";
    line += ")";
  }
  return line;
}

// The dump's rows of the table, where the import puts them in place of all
// the table holds or into a table it creates.
bool rows_wanted(const SchemaObject& t, const ImportPlan& p) {
  const DumpManifest::Table* held = p.manifest.table(t.name);
  return p.options.rows && p.manifest.rows && held && held->rows;
}

// Those tables, with the definition of the table the rows go into: the
// database's own where it has the table, else the one the import creates.
bool tables_to_fill(sqlite3* db, const std::vector<SchemaObject>& chosen, const ImportPlan& p,
                    std::vector<TableFill>& fills, std::string* error) {
  for (const auto& t : chosen) {
    if (!rows_wanted(t, p)) continue;
    Rows there;
    if (!query(db, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE", {t.name},
               there, error))
      return false;
    if (!there.empty() && !p.options.replace) continue;
    const std::string& definition = there.empty() ? t.sql : there[0][0];
    fills.push_back({t.name, definition, *p.manifest.table(t.name)->rows * static_cast<long long>(definition.size())});
  }
  // Each copy's size as its share of the dump's database, by weight.
  long long total = 0;
  for (const auto& f : fills) total += f.weight;
  for (auto& f : fills)
    f.bytes = total > 0 ? static_cast<std::uint64_t>(static_cast<double>(p.dump_size) * f.weight / total) : 0;
  return true;
}

// The table's rows from its filled copy: the table emptied where it held
// rows, then the copy transferred whole (the engine copies records and index
// entries as they are into an empty table of the same definition; where the
// database's table has more, such as an index of its own, it adds the rows
// one by one, as add_rows does). A transfer the engine refuses outright (a
// definition it cannot take so) is undone to its savepoint, and *taken is
// false: the rows are then added one by one as without a copy. Any other
// failure fails the import.
bool take_filled(sqlite3* db, const SchemaObject& t, bool existed, const ImportPlan& p, const FilledTable& copy,
                 RowCounts& counts, bool& taken, std::string* error) {
  taken = false;
  if (!run(db, "SAVEPOINT kova_filled", error)) return false;
  if (existed && !empty_table(db, t.name, p, counts.deleted, error)) return false;
  std::string refused;
  if (run(db, "INSERT OR IGNORE INTO main." + quoted(t.name) + " SELECT * FROM " + copy.schema + "." + quoted(t.name),
          &refused)) {
    taken = true;
    counts.in_dump = copy.in_dump;
    counts.imported = sqlite3_changes64(db);
    return run(db, "RELEASE kova_filled", error);
  }
  if ((sqlite3_errcode(db) & 0xff) != SQLITE_ERROR || sqlite3_get_autocommit(db)) return *error = refused, false;
  counts = RowCounts{};
  return run(db, "ROLLBACK TO kova_filled", error) && run(db, "RELEASE kova_filled", error);
}

// Replace=Y: the tables whose rows the dump's take the place of, emptied
// before any rows go in, while their copies are still filling: the engine
// journals their pages then (and clears them, where it is built to clear
// what is deleted), so that the import afterwards waits for copies less.
// Not where the database has triggers, which could see one table emptied
// before another's rows are in.
bool empty_replaced_tables(sqlite3* db, const std::vector<SchemaObject>& chosen, ImportPlan& p, std::string* error) {
  if (!p.options.replace) return true;
  Rows triggers;
  if (!query(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'trigger' LIMIT 1", {}, triggers, error)) return false;
  if (!triggers.empty()) return true;
  for (const auto& t : chosen) {
    bool exists = false;
    if (!rows_wanted(t, p)) continue;
    if (!object_exists(db, t.name, exists, error)) return false;
    if (!exists) continue;
    long long deleted = 0;
    if (!empty_table(db, t.name, p, deleted, error))
      return *error = "cannot import the rows of " + t.name + ": " + *error, false;
    p.emptied[folded_case(t.name)] = deleted;
  }
  return true;
}

bool import_rows(sqlite3* db, const SchemaObject& t, bool existed, const ImportPlan& p, RowCounts& counts,
                 std::string* error) {
  FilledTable copy;
  if ((!existed || p.options.replace) && p.fills && p.fills->take(db, t.name, copy)) {
    bool taken = false;
    if (!take_filled(db, t, existed, p, copy, counts, taken, error)) return false;
    if (taken) return true;
  }
  return add_rows(db, t, existed, p, counts, error);
}

// One table of the dump: created where missing, its rows as the options say.
bool import_table(sqlite3* db, const SchemaObject& t, const ImportPlan& p, std::vector<SchemaObject>& filled,
                  std::string* error) {
  bool exists = false;
  if (!object_exists(db, t.name, exists, error)) return false;
  const DumpManifest::Table* held = p.manifest.table(t.name);
  const bool rows = rows_wanted(t, p);
  if (exists && !p.options.ignore && !p.options.replace) {
    p.log.warning(
        "table " + t.name + " exists: left as it is, the dump's " +
        (rows ? std::to_string(*held->rows) + " rows of it not imported" : std::string("definition not used")) +
        " (Ignore=Y adds the rows, Replace=Y puts them in place of the table's)");
    return true;
  }
  if (!exists) {
    if (!run(db, t.sql, error)) return *error = "cannot create table " + t.name + ": " + *error, false;
    p.log.line(". created table " + t.name);
  }
  filled.push_back(t);
  if (!rows) {
    p.log.line(". importing table " + t.name + ": definition only" +
               (p.options.rows ? " (the dump holds no rows of it); its rows stay as they were"
                               : " (Rows=N); its rows stay as they were"));
    return true;
  }
  RowCounts counts;
  if (!import_rows(db, t, exists, p, counts, error))
    return *error = "cannot import the rows of " + t.name + ": " + *error, false;
  p.log.line(rows_line(t, counts));
  return true;
}

// An index or a view: created where missing; one that cannot be made is a
// warning, and the import goes on (the statement alone is undone).
void import_other(sqlite3* db, const SchemaObject& o, const ImportPlan& p) {
  std::string error;
  bool exists = false;
  if (!object_exists(db, o.name, exists, &error)) return p.log.warning(o.type + " " + o.name + ": " + error);
  if (exists) {
    if (p.options.ignore || p.options.replace)
      p.log.line(". " + o.type + " " + o.name + " exists: kept as it is");
    else
      p.log.warning(o.type + " " + o.name + " exists: left as it is");
    return;
  }
  if (!run(db, o.sql, &error)) return p.log.warning("cannot create " + o.type + " " + o.name + ": " + error);
  p.log.line(". created " + o.type + " " + o.name + (o.type == "index" ? " on " + o.table : std::string()));
}

bool import_objects(sqlite3* db, const ImportPlan& p, std::string* error) {
  std::vector<SchemaObject> all, objects;
  if (!schema_objects(db, "kova_dump", all, error)) return false;
  for (const auto& o : all) {
    if (auto why = refusal(o); !why.empty())
      p.log.warning(o.type + " " + o.name + " of the dump left out: " + why);
    else
      objects.push_back(o);
  }
  const auto chosen = chosen_tables(p.options, objects, "is not in the dump file", p.log);
  if (chosen.empty() && p.options.scope() == DumpScope::Tables)
    return *error = "none of the tables is in the dump file", false;
  if (chosen.empty()) return *error = "the dump file holds no table of the district: there is nothing to import", false;
  std::vector<TableFill> to_fill;
  if (!tables_to_fill(db, chosen, p, to_fill, error)) return false;
  std::unique_ptr<TableFills> fills;
  if (const int batches = TableFills::batches_for(db, to_fill.size()); batches > 0)
    fills = std::make_unique<TableFills>(sealed_dump_uri(p.options.file), to_fill, batches);
  ImportPlan plan = p;
  plan.fills = fills.get();
  if (!empty_replaced_tables(db, chosen, plan, error)) return false;
  std::vector<SchemaObject> filled;
  for (const auto& t : chosen)
    if (!import_table(db, t, plan, filled, error)) return false;
  // Indexes after the rows, of the tables imported into; views only where the run is not a table list.
  for (const auto& o : objects) {
    const bool wanted =
        o.type == "view" ? p.options.scope() != DumpScope::Tables : o.type == "index" && is_chosen(filled, o.table);
    if (wanted) import_other(db, o, p);
  }
  return true;
}

// Whether the dump holds exactly the database's objects (the same
// definitions, the engine's own tables among them, on pages of the same
// size and text encoding), none the import leaves out, every table with its
// rows and no page free: an import Full=Y Replace=Y then leaves the database
// holding what the dump holds. tables and others get the dump's tables and
// its other objects, as the import takes them.
bool holds_the_same(sqlite3* db, const ImportPlan& p, bool& same, std::vector<SchemaObject>& tables,
                    std::vector<SchemaObject>& others, std::string* error) {
  same = false;
  const std::string listed = "SELECT type, name, tbl_name, coalesce(sql, '') FROM %.sqlite_schema ORDER BY type, name";
  auto list_of = [&](const std::string& schema, Rows& rows) {
    std::string text = listed;
    return query(db, text.replace(text.find('%'), 1, schema), {}, rows, error);
  };
  Rows mine, theirs;
  if (!list_of("main", mine) || !list_of("kova_dump", theirs)) return false;
  if (mine != theirs) return true;
  for (const char* pragma : {"page_size", "encoding", "auto_vacuum"}) {
    Rows a, b;
    if (!query(db, std::string("PRAGMA main.") + pragma, {}, a, error) ||
        !query(db, std::string("PRAGMA kova_dump.") + pragma, {}, b, error))
      return false;
    if (a != b) return true;
  }
  Rows mode;
  long long free_pages = 0;
  if (!query(db, "PRAGMA main.journal_mode", {}, mode, error) ||
      !count_of(db, "PRAGMA kova_dump.freelist_count", free_pages, error))
    return false;
  if (mode.size() != 1 || same_ignoring_case(mode[0][0], "wal") || free_pages != 0) return true;
  std::vector<SchemaObject> objects;
  if (!schema_objects(db, "kova_dump", objects, error)) return false;
  for (const auto& o : objects) {
    if (!refusal(o).empty() || (o.type == "table" && !rows_wanted(o, p))) return true;
    (o.type == "table" ? tables : others).push_back(o);
  }
  same = !tables.empty();
  return true;
}

// Whether the run is one the dump's pages may do (import_whole).
bool pages_may_replace(const DumpOptions& options) {
  return options.replace && options.rows && options.scope() != DumpScope::Tables;
}

// What the page copy needs of the database, read while it is held.
struct HeldDatabase {
  bool same = false;                         // the dump holds the same (holds_the_same)
  std::vector<SchemaObject> tables, others;  // the dump's, as the import takes them
  std::vector<long long> held;               // the rows the database holds of each of `tables`
  std::vector<PageCopyTable> checked;        // `tables`, then the engine's own tables
  PageCopyTarget target;
};

bool read_held(sqlite3* db, const ImportPlan& p, HeldDatabase& h, std::string* error) {
  if (!holds_the_same(db, p, h.same, h.tables, h.others, error)) return false;
  if (!h.same) return true;
  for (const auto& t : h.tables) {
    long long rows = 0;
    if (!count_rows(db, "main", t.name, rows, error)) return false;
    h.held.push_back(rows);
    h.checked.push_back({t.name, *p.manifest.table(t.name)->rows * static_cast<long long>(t.sql.size())});
  }
  Rows own;
  if (!query(db, "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name LIKE 'sqlite\\_%' ESCAPE '\\'", {},
             own, error))
    return false;
  for (const auto& t : own) h.checked.push_back({t[0], 0});
  const auto path = database_file_path(database_text(p.options));
  h.target.path = path.value_or("");
  if (!count_of(db, "PRAGMA main.application_id", h.target.application_id, error) ||
      !count_of(db, "PRAGMA main.user_version", h.target.user_version, error))
    return false;
  // Read under the transaction's lock, which no writer passes.
  h.same = path && read_change_counter(*path, h.target.change_counter);
  return true;
}

// Full=Y Replace=Y of a dump that holds exactly the database's objects: the
// dump's pages put in place of the database's (embedded_pages.h), its rows
// checked where they lie as the import would check them in the tables, and
// the log the import's own. *done is false where the dump is otherwise, or
// a row is not as the import would store it: the database is then as it was,
// for the import table by table. The comparison reads the database in one
// transaction; the copy is declined where another connection has changed it
// since (embedded_pages.h).
bool import_whole(sqlite3* db, const ImportPlan& p, bool& done, std::string* error) {
  done = false;
  if (!pages_may_replace(p.options) || !p.pages || !p.manifest.rows) return true;
  HeldDatabase h;
  const bool read = run(db, "BEGIN", error) && read_held(db, p, h, error) && run(db, "COMMIT", error);
  if (!read) {
    std::string ignored;
    if (!sqlite3_get_autocommit(db)) run(db, "ROLLBACK", &ignored);
    return false;
  }
  std::vector<long long> rows;
  const PageCopy copied =
      h.same ? copy_dump_pages(db, p.pages, p.dump_size, h.checked, h.target, rows, error) : PageCopy::Declined;
  if (copied == PageCopy::Failed) return false;
  done = copied == PageCopy::Done;
  if (!done) return true;
  for (std::size_t i = 0; i < h.tables.size(); ++i)
    p.log.line(rows_line(h.tables[i], RowCounts{rows[i], rows[i], 0, h.held[i], true}));
  for (const auto& o : h.others) import_other(db, o, p);
  return true;
}

// The dump as this engine reads it: sealed, of this engine, marked as a dump;
// its database kept in memory where the run may put its pages in place.
bool open_dump(const DumpOptions& options, SealedDump& dump, std::string* error) {
  const std::string& path = options.file;
  if (!dump_file_found(path, error)) return false;
  if (is_server_dump(path)) return *error = path + " is a dump of a server database; import it on the server", false;
  if (!open_sealed_dump_keeping(path, dump, pages_may_replace(options) ? kMostPagesInMemory : 0, error)) return false;
  if (dump.manifest.engine != "sqlite")
    return *error = path + " is a dump of the " + dump.manifest.engine + " engine; import it there", false;
  return true;
}

bool marked_as_dump(sqlite3* db, const std::string& schema, std::string* error) {
  long long id = 0;
  if (!count_of(db, "PRAGMA " + schema + ".application_id", id, error)) return false;
  if (id != kDumpApplicationId) return *error = "it is not a dump of the embedded database", false;
  return true;
}

// Why a dump must not replace the older one: it brings no row of the
// district (the administrator password aside) where the older dump held
// rows, as a database made afresh or emptied would. Empty when it may.
std::string empties_a_good_dump(const DumpOptions& options, const DumpManifest& made) {
  auto district_rows = [](const DumpManifest& m) {
    long long rows = 0;
    for (const auto& t : m.tables)
      if (!same_ignoring_case(t.name, "Kova2k_Auth")) rows += t.rows.value_or(0);
    return rows;
  };
  SealedDump older;
  std::string ignored;
  if (!options.rows || district_rows(made) > 0 || !open_sealed_dump(options.file, older, &ignored)) return {};
  const long long held = district_rows(older.manifest);
  if (held == 0) return {};
  return "the database holds no rows of the district, and would replace " + options.file + ", which holds " +
         std::to_string(held) + ": export it to another file";
}

}  // namespace

PathRole embedded_database_file(const DumpOptions& options) {
  const auto path = database_file_path(database_text(options));
  return {"the database file", path.value_or(""), kCompanions};
}

int check_embedded_logon(const DumpOptions& options, DumpLog& log) {
  const std::string text = database_text(options);
  const auto path = database_file_path(text);
  if (!path) return log.error("the database " + text + " is held in memory: it holds no district to work on"), dump::kFailed;
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec))
    return log.error("Cannot open the database file " + *path + ": " +
                     (ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "it does not exist")),
           dump::kFailed;
  if (fs::file_size(*path, ec) == 0 && !ec)
    return log.error("the database file " + *path + " is empty: it holds no district to work on"), dump::kFailed;
  if (options.user.empty()) return log.error("no user: give UserId=USER"), dump::kWrongUsage;
  if (!options.password) return log.error("no password: give it in KOVA_PASSWORD or at the prompt"), dump::kWrongUsage;
  sql::Transaction session;
  if (session.connect({options.database_url, options.user, *options.password}) != sql::kSuccess)
    return log.error(session.error_text), dump::kFailed;
  std::string reason;
  const auto check = schema::check_administrator_password(session, *options.password, &reason);
  session.disconnect();
  if (check == schema::AdministratorCheck::NoneStored)
    return log.error(*path + " is not a district's database: it has no administrator password (" + reason + ")"), dump::kFailed;
  if (check == schema::AdministratorCheck::Differs)
    return log.error("password authentication failed for user \"" + options.user +
                     "\": it is not the administrator password of this database"),
           dump::kWrongUsage;
  return dump::kDone;
}

bool export_embedded(const DumpOptions& options, DumpLog& log) {
  const std::string path = database_text(options);
  std::string error;
  // Opened for writing, though nothing is written, so that a journal a killed
  // run left is rolled back before the copy.
  Db source = open_database(path, SQLITE_OPEN_READWRITE, &error);
  if (!source) return log.error(error), false;
  log.line("Connected to the embedded database " + path + " as " + options.user);
  notes_of_engine(options, log);
  DumpManifest manifest;
  manifest.engine = "sqlite";
  manifest.engine_version = sqlite3_libversion();
  manifest.created = manifest_time_now();
  manifest.district = district_name(source.get());
  os::FileReplacement part(options.file);
  bool whole = false;
  if (!whole_database_wanted(source.get(), options, &error, whole)) return log.error(error), false;
  if (whole) {
    if (!copy_whole(source.get(), part.temporary(), manifest, log, &error)) return log.error(error), false;
  } else {
    Db dump = open_database(part.temporary(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!dump || !copy_chosen(dump.get(), source_uri(options), options, manifest, log, &error)) {
      log.error(error);
      return false;
    }
    if (sqlite3_close_v2(dump.release()) != SQLITE_OK) return log.error("cannot close " + part.temporary()), false;
  }
  if (auto why = empties_a_good_dump(options, manifest); !why.empty()) return log.error(why), false;
  if (!seal_dump(part.temporary(), manifest, &error)) return log.error(error), false;
  if (!part.commit(&error)) return log.error("the dump file was not written: " + error), false;
  log.line("The dump file " + options.file + " holds " + std::to_string(manifest.tables.size()) +
           " tables, sealed with its checksum.");
  return true;
}

// One transaction: a failure anywhere leaves the database as it was.
bool import_embedded(const DumpOptions& options, DumpLog& log) {
  std::string error;
  SealedDump dump;
  // The whole dump is checked before the database is opened for writing.
  if (!open_dump(options, dump, &error)) return log.error(error), false;
  log.line("The dump file " + options.file + " is whole: made " + dump.manifest.created +
           (dump.manifest.district.empty() ? std::string() : " of the district " + dump.manifest.district) + ", " +
           (dump.manifest.rows ? "with rows" : "definitions only (Rows=N)"));
  const std::string path = database_text(options);
  Db db = open_database(path, SQLITE_OPEN_READWRITE, &error);
  if (!db) return log.error(error), false;
  log.line("Connected to the embedded database " + path + " as " + options.user);
  notes_of_engine(options, log);
  if (!run(db.get(), "ATTACH DATABASE ?1 AS kova_dump", &error, {sealed_dump_uri(options.file)}) ||
      !marked_as_dump(db.get(), "kova_dump", &error))
    return log.error(options.file + ": " + error), false;
  const ImportPlan plan{options, dump.manifest, log, dump.payload_size, dump.payload.get(), nullptr, {}};
  bool whole = false;
  if (!run(db.get(), "PRAGMA main.cache_size = " + std::to_string(-kImportCacheKiB), &error) ||
      !import_whole(db.get(), plan, whole, &error) || (!whole && !run(db.get(), "BEGIN IMMEDIATE", &error)))
    return log.error(error), false;
  if (!whole && (!import_objects(db.get(), plan, &error) || !run(db.get(), "COMMIT", &error))) {
    log.error(error);
    // Left open (or rolled back by the engine already), the transaction is
    // undone when the connection closes: the database stays as it was.
    if (!sqlite3_get_autocommit(db.get()) && !run(db.get(), "ROLLBACK", &error))
      log.warning("the rollback failed (" + error + "); closing the database undoes the import");
    return false;
  }
  // The planner's statistics of the tables that changed; a failure here
  // leaves the committed import as it is.
  if (!run(db.get(), "PRAGMA main.optimize", &error))
    log.warning("the planner's statistics were not refreshed: " + error);
  return true;
}

bool check_embedded_payload(const std::string& path, const SealedDump& dump, DumpLog& log) {
  std::string error;
  Db db = open_database(sealed_dump_uri(path), SQLITE_OPEN_READONLY, &error);
  if (!db) return log.error(error), false;
  // The whole check, not quick_check: it alone finds an index that does not
  // match its table, which nothing else of verify reads. On this read-only
  // connection the engine does not evaluate the tables' CHECK constraints;
  // an import has the engine check each row it takes.
  Rows check;
  if (!marked_as_dump(db.get(), "main", &error) || !query(db.get(), "PRAGMA integrity_check", {}, check, &error))
    return log.error(path + ": " + error), false;
  if (check.size() != 1 || check[0][0] != "ok") {
    for (const auto& r : check) log.error("the dump's database is damaged: " + r[0]);
    return false;
  }
  bool whole = true;
  for (const auto& t : dump.manifest.tables) {
    long long count = 0;
    if (!count_rows(db.get(), "main", t.name, count, &error)) {
      log.error("table " + t.name + " of the manifest: " + error);
      whole = false;
    } else if (t.rows && count != *t.rows) {
      log.error("table " + t.name + " holds " + std::to_string(count) + " rows, its manifest says " +
                std::to_string(*t.rows));
      whole = false;
    }
  }
  if (whole) log.line("The dump's database is whole by its own check, and holds every table its manifest names.");
  return whole;
}

}  // namespace kova::dumputil
