// Export and import on the server: pg_dump's archive sealed, and its restore script run entry by entry.
#include "dumputil/server_dump.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dumputil/dump_file.h"
#include "dumputil/dump_seal.h"
#include "dumputil/server_script.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/district_roles.h"
#include "runtime/sql/postgres_client.h"
#include "schema/schema.h"

// Options and what they do here:
//   export Full=Y          no --table: the whole database (roles are the server's, not in a database's dump)
//   export Tables=(...)    --table per table found; a table not found is a warning
//   export Owner=, neither --table per table, view and sequence the owner owns (see owned_relations)
//   Rows=N                 --schema-only (both forms)
//   Grants=N               --no-privileges (both forms): the dump's grants are not imported, none is removed
//   Indexes=N and Constraints=N together
//                          --section=pre-data --section=data: the dump tool keeps indexes and
//                          constraints in one section; one of the two alone has no flag and is noted
//   Compress               none: it decides how a table's storage is laid out on import; the
//                          custom format is always compressed
//   import Ignore=Y        a table or view that exists keeps its definition, rows and grants; the
//                          dump's rows are added, those whose key is in the table already rejected
//   import Ignore=N        a table or view that exists is named (a warning) and left as it is
//   import Replace=Y       a table that exists keeps its definition and grants; where the dump holds
//                          its rows, the table's are deleted and the dump's copied in their place
//   import                 one transaction of the utility's own session: all or nothing
namespace kova::dumputil {

namespace {

namespace fs = std::filesystem;
using sql::postgres::ClientSession;
using Rows = std::vector<std::vector<std::string>>;

struct Server {
  ClientSession session;
  sql::postgres::ClientLogon logon;
  std::string database, version;
  std::string tools;  // folder of the server version's tools, empty for PATH
};

// Debian keeps each version's tools apart; the tools must be those of the
// server's major version. Empty: those on PATH.
std::string tools_of_version(const std::string& major, DumpLog& log) {
  const fs::path folder = fs::path("/usr/lib/postgresql") / major / "bin";
  std::error_code ec;
  if (fs::exists(folder / "pg_dump", ec)) return folder.string();
  if (ec) log.warning("cannot look for the server's tools in " + folder.string() + ": " + ec.message());
  return {};
}

bool log_on(const DumpOptions& o, Server& server, DumpLog& log) {
  std::string error;
  const std::string password = o.password.value_or("");
  if (!server.session.connect(o.database_url, o.user, password, &error) ||
      !sql::postgres::client_logon(o.database_url, o.user, password, server.logon, &error))
    return log.error("cannot log on: " + error), false;
  Rows rows;
  if (!server.session.query("SELECT current_database(), current_setting('server_version_num')::int / 10000, "
                            "current_setting('server_version')",
                            {}, rows, &error))
    return log.error(error), false;
  server.database = rows[0][0];
  server.version = rows[0][2];
  server.tools = tools_of_version(rows[0][1], log);
  log.line("Connected to the server database " + server.database + " as " + sql::postgres::logon_name(o.user) +
           "; the server's tools of version " + rows[0][1] +
           (server.tools.empty() ? " are not in their own folder: those on PATH are used" : " are used"));
  return true;
}

// Runs a tool; its error output goes to the log line by line. A path is
// always given whole (absolute), so that no file name is read as an option.
bool run_tool(const std::string& tools, const os::Environment& environment, std::vector<std::string> args,
              std::string* output, DumpLog& log, const os::HeldFile* input = nullptr) {
  args[0] = tools.empty() ? args[0] : (fs::path(tools) / args[0]).string();
  std::string errors;
  const int rc = os::run_and_wait(args, environment, output, &errors, input);
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) rc == 0 ? log.line(line) : log.error(line);
  if (rc != 0 && errors.empty()) log.error(args[0] + " ended with status " + std::to_string(rc));
  return rc == 0;
}

std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

struct Relation {
  std::string schema, name, kind;
};

std::string name_pattern(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string qualified(const Relation& r) { return name_pattern(r.schema) + "." + name_pattern(r.name); }

bool is_table(const Relation& r) { return r.kind == "r" || r.kind == "p"; }

// ---- export ------------------------------------------------------------------

const char* const kUserRelations =
    "SELECT n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
    "AND n.nspname NOT LIKE 'pg\\_%' ";

// Owner= on the server. On Oracle a user owns its schema, and the district's
// tables are the schema of the account that made them. Here the district's
// tables belong to the role district_owner, which logs on as no one; its
// members (the DBA role, the administrator through it) act as the schema's
// owner. So a user's objects are those it owns itself and, when it is a
// member of district_owner, the district's: the window's default backup, the
// administrator's User scope, is then the whole district.
const std::string kOwnedRelations =
    std::string(kUserRelations) + "AND (pg_get_userbyid(c.relowner) = $1 OR (pg_get_userbyid(c.relowner) = '" +
    sql::postgres::kDistrictOwner +
    "' AND EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = $1 AND pg_has_role(r.oid, c.relowner, 'MEMBER')))) "
    "ORDER BY 1, 2";

bool relations(const DumpOptions& o, Server& server, std::vector<Relation>& out, DumpLog& log) {
  Rows rows;
  std::string error;
  auto add = [&](const Rows& found) {
    for (const auto& r : found) out.push_back({r[0], r[1], r[2]});
  };
  if (o.scope() == DumpScope::Full) {
    if (!server.session.query(std::string(kUserRelations) + "ORDER BY 1, 2", {}, rows, &error))
      return log.error(error), false;
    add(rows);
    if (out.empty()) return log.error("the database holds no tables: there is nothing to dump"), false;
    return true;
  }
  if (o.scope() == DumpScope::Tables) {
    for (const auto& name : o.tables) {
      if (!server.session.query(std::string(kUserRelations) + "AND c.relname = $1 AND pg_table_is_visible(c.oid)",
                                {sql::postgres::logon_name(name)}, rows, &error))
        return log.error(error), false;
      if (rows.empty()) log.warning("table " + name + " does not exist; skipped");
      add(rows);
    }
    if (out.empty()) return log.error("none of the tables exists"), false;
    return true;
  }
  const std::string owner = sql::postgres::logon_name(o.owner.empty() ? o.user : o.owner);
  if (!server.session.query(kOwnedRelations, {owner}, rows, &error)) return log.error(error), false;
  if (rows.empty()) return log.error(owner + " owns no table in the database " + server.database), false;
  add(rows);
  log.line("Owner " + owner + ": its own objects, and the district's where it acts as their owner (" +
           sql::postgres::kDistrictOwner + ")");
  return true;
}

// The district's name as its code table gives it; the database's name where it has none.
std::string district_name(Server& server) {
  Rows rows;
  std::string error;
  if (server.session.query("SELECT to_regclass('kova2k_district') IS NOT NULL", {}, rows, &error) &&
      rows[0][0] == "t" &&
      server.session.query("SELECT distname FROM kova2k_district WHERE distname IS NOT NULL ORDER BY distcd LIMIT 1",
                           {}, rows, &error) &&
      !rows.empty() && !rows[0][0].empty())
    return rows[0][0];
  return server.database;
}

// The manifest's tables with their rows, counted in the dump's snapshot; each logged.
bool count_tables(Server& server, const std::vector<Relation>& chosen, bool rows, DumpManifest& manifest,
                  DumpLog& log) {
  for (const auto& t : chosen) {
    if (!is_table(t)) continue;
    const schema::TableDef* declared = schema::find_table(schema::main_tables(), t.name);
    DumpManifest::Table entry{declared ? declared->name : t.name, std::nullopt};
    if (rows) {
      Rows count;
      std::string error;
      if (!server.session.query("SELECT count(*) FROM " + qualified(t), {}, count, &error))
        return log.error(error), false;
      entry.rows = std::stoll(count[0][0]);
    }
    log.line(". exporting table " + entry.name + ": " +
             (entry.rows ? std::to_string(*entry.rows) + " rows exported" : std::string("definition only")));
    manifest.tables.push_back(entry);
  }
  return true;
}

void shared_flags(const DumpOptions& o, std::vector<std::string>& args) {
  if (!o.rows) args.push_back("--schema-only");
  if (!o.grants) args.push_back("--no-privileges");
}

// The dump tool writes the file itself; made first, readable by its owner only, it keeps that mode.
bool prepare_private_file(const std::string& path, std::string* error) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) *error = "cannot make the dump file " + path + " private: " + ec.message();
  return !ec;
}

// ---- import ------------------------------------------------------------------

// What the district's schema holds, kind by kind, and how each entry's
// statement must open: a dump that brings anything else has it left out,
// and an entry whose text is not of its kind refuses the dump.
enum class Role { Relation, Dependent, Grants, Rows };
struct DistrictKind {
  const char* type;
  Role role;
  std::vector<std::string> openings;
  const char* noun;  // as the log names what the import creates; empty: not listed
};
const std::vector<DistrictKind>& district_kinds() {
  static const std::vector<DistrictKind> kinds = {
      {"TABLE", Role::Relation, {"CREATE TABLE ", "CREATE UNLOGGED TABLE "}, "table"},
      {"VIEW", Role::Relation, {"CREATE VIEW "}, "view"},
      {"INDEX", Role::Dependent, {"CREATE INDEX ", "CREATE UNIQUE INDEX "}, "index"},
      {"CONSTRAINT", Role::Dependent, {"ALTER TABLE ONLY "}, "constraint"},
      {"CHECK CONSTRAINT", Role::Dependent, {"ALTER TABLE "}, "constraint"},
      {"FK CONSTRAINT", Role::Dependent, {"ALTER TABLE "}, "constraint"},
      {"DEFAULT", Role::Dependent, {"ALTER TABLE ONLY "}, ""},
      {"COMMENT", Role::Dependent, {"COMMENT ON "}, ""},
      {"ACL", Role::Grants, {"GRANT ", "REVOKE "}, ""},
      {"TABLE DATA", Role::Rows, {"COPY "}, ""},
  };
  return kinds;
}

const DistrictKind* kind_of(const std::string& type) {
  for (const auto& k : district_kinds())
    if (k.type == type) return &k;
  return nullptr;
}

bool opens_as(const std::string& statement, const DistrictKind& kind) {
  for (const auto& o : kind.openings)
    if (statement.rfind(o, 0) == 0) return true;
  return false;
}

// A name as the script writes it ("a""b" quoted, plain otherwise), unquoted.
std::string unquoted(const std::string& name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string out;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    out += name[i];
    if (name[i] == '"') ++i;
  }
  return out;
}

// The relation name of "schema.name" or "name", unquoted.
std::string relation_part(const std::string& qualified_name) {
  bool quoted = false;
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < qualified_name.size(); ++i) {
    if (qualified_name[i] == '"') quoted = !quoted;
    if (qualified_name[i] == '.' && !quoted) dot = i;
  }
  return unquoted(dot == std::string::npos ? qualified_name : qualified_name.substr(dot + 1));
}

// The table (or view) an entry belongs to, by its tag or its statement.
std::string owner_of(const ScriptEntry& e) {
  if (e.type == "TABLE" || e.type == "VIEW" || e.type == "TABLE DATA") return unquoted(e.tag);
  if (e.type == "INDEX") {
    std::istringstream words(e.statement);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "ON") return relation_part(w[i + 1] == "ONLY" && i + 2 < w.size() ? w[i + 2] : w[i + 1]);
    return {};
  }
  if (e.type == "ACL" || e.type == "COMMENT") {
    for (const char* kind : {"TABLE ", "VIEW ", "COLUMN "}) {
      if (e.tag.rfind(kind, 0) != 0) continue;
      const std::string rest = e.tag.substr(std::string(kind).size());
      return std::string(kind) == "COLUMN " ? relation_part(rest.substr(0, rest.rfind('.'))) : unquoted(rest);
    }
    return {};
  }
  return unquoted(e.tag.substr(0, e.tag.find(' ')));
}

// A column list of a COPY, "(a, b, "C")": names only, nothing else.
bool plain_column_list(const std::string& list) {
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') return false;
  bool quoted = false, expect_name = true;
  for (std::size_t i = 1; i + 1 < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '"') quoted = i + 2 < list.size() && list[i + 1] == '"' ? (++i, true) : false;
      continue;
    }
    if (c == '"')
      quoted = true, expect_name = false;
    else if (c == ',' && !expect_name && list.compare(i, 2, ", ") == 0)
      ++i, expect_name = true;
    else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')
      expect_name = false;
    else
      return false;
  }
  return !quoted && !expect_name;
}

// The first line of a server's message, without its severity, and what to do where a right is missing.
std::string server_reason(const std::string& message) {
  std::string reason = message.substr(0, message.find('\n'));
  if (reason.rfind("ERROR:  ", 0) == 0) reason.erase(0, 8);
  if (reason.find("permission denied for schema") != std::string::npos)
    reason += std::string(" (the tables are created as ") + sql::postgres::kDistrictOwner +
              ", which needs CREATE on the schema: create-schema or create-demo grants it)";
  return reason;
}

class Restore {
 public:
  // rows_in_dump: whether the dump brings rows at all (a Rows=N dump brings none).
  Restore(Server& server, const DumpOptions& o, bool rows_in_dump, DumpLog& log)
      : server_(server), o_(o), log_(log), rows_in_dump_(rows_in_dump) {}

  // Runs the script inside the open transaction; false at the first failure
  // (the caller rolls back).
  bool run(const RestoreScript& script) {
    if (!wanted_tables(script)) return false;
    for (const auto& s : script.settings)
      if (!execute(s)) return false;
    for (const auto& e : script.entries) {
      if (!apply(e)) return false;
      for (const auto& s : e.settings)
        if (!execute(s)) return false;
    }
    return true;
  }

  // After the commit: what was imported, table by table, then the planner's statistics of those with new rows.
  void report_and_analyze() {
    for (const auto& t : loaded_) log_.line(rows_line(t));
    for (const auto& t : loaded_) {
      if (t.added == 0) continue;
      std::string error;
      if (!server_.session.execute("ANALYZE " + t.qualified, &error))
        log_.warning("the import is committed, but the statistics of " + t.shown + " were not renewed: " + error);
    }
  }

 private:
  enum class State { Created, Kept, Refused, Unwanted };
  struct Loaded {
    std::string name, shown, qualified;
    bool created = false, has_rows = false;
    bool keyed = true;  // rejected rows are those of a key the table holds, else rows it holds
    long long in_dump = 0, added = 0, deleted = 0;
  };

  std::string rows_line(const Loaded& t) const {
    std::string line = ". importing table " + t.shown + ": ";
    if (!t.has_rows)
      return line + "definition only" + (t.created ? "" : (o_.rows ? " (the dump holds no rows of it)" : " (Rows=N)")) +
             (t.created ? "" : "; its rows stay as they were");
    line += std::to_string(t.added) + " rows imported";
    if (t.deleted) line += ", after its " + std::to_string(t.deleted) + " rows were deleted (Replace=Y)";
    if (const long long rejected = t.in_dump - t.added; rejected > 0)
      line += ", " + std::to_string(rejected) + " of the dump's " + std::to_string(t.in_dump) + " rejected (" +
              (t.keyed ? "with a key the table holds already)" : "in the table already)");
    return line;
  }

  bool execute(const std::string& statement, long long* affected = nullptr) {
    std::string error;
    if (server_.session.execute(statement, &error, affected)) return true;
    log_.error(server_reason(error));
    return false;
  }

  bool quoted_relation(const std::string& schema, const std::string& name, std::string& out) {
    std::string s, n, error;
    if (!server_.session.quoted_name(schema, s, &error) || !server_.session.quoted_name(name, n, &error))
      return log_.error(error), false;
    out = s + "." + n;
    return true;
  }

  bool wanted_tables(const RestoreScript& script) {
    if (o_.scope() != DumpScope::Tables) return true;
    std::set<std::string> in_dump;
    for (const auto& e : script.entries)
      if (e.type == "TABLE" || e.type == "VIEW") in_dump.insert(unquoted(e.tag));
    for (const auto& name : o_.tables) {
      const std::string folded = sql::postgres::logon_name(name);
      if (!in_dump.count(folded))
        log_.warning("table " + name + " is not in the dump file; skipped");
      else
        wanted_.insert(folded);
    }
    if (wanted_.empty()) return log_.error("none of the tables is in the dump file"), false;
    return true;
  }

  bool apply(const ScriptEntry& e) {
    const DistrictKind* kind = kind_of(e.type);
    if (!kind)
      return log_.warning(e.type + " " + e.tag + " of the dump left out: the district's schema has none"), true;
    if (!opens_as(e.statement, *kind))
      return log_.error("the dump's " + e.type + " " + e.tag + " holds a statement of another kind; it is refused"),
             false;
    const std::string owner = owner_of(e);
    if (kind->role == Role::Relation) return create_relation(e, *kind, owner);
    const auto it = states_.find(e.schema + "." + owner);
    if (it == states_.end()) {
      // Grants or a comment on the schema or the database are the server's own, not the district's.
      if (o_.scope() != DumpScope::Tables)
        log_.note(e.type + " " + e.tag + " of the dump left out: it belongs to no table of the dump");
      return true;
    }
    const State state = it->second;
    if (kind->role == Role::Rows) return load_rows(e, owner, state);
    if (state != State::Created) return true;  // an object kept or reported keeps all that is its
    if (kind->role == Role::Grants) return grant(e);
    if (!execute(e.statement)) return false;
    if (*kind->noun)
      log_.line(std::string(". created ") + kind->noun + " " + e.tag.substr(e.tag.find(' ') + 1) + " on " + owner);
    return true;
  }

  bool create_relation(const ScriptEntry& e, const DistrictKind& kind, const std::string& name) {
    const std::string key = e.schema + "." + name;
    if (o_.scope() == DumpScope::Tables && !wanted_.count(name)) return states_[key] = State::Unwanted, true;
    const schema::TableDef* declared = schema::find_table(schema::main_tables(), name);
    if (e.type == "TABLE" && !declared) {
      log_.warning("table " + name + " of the dump left out: it is not a table of the district's schema");
      return states_[key] = State::Unwanted, true;
    }
    // The log names a district's table as its schema spells it, as on the embedded engine.
    const std::string shown = declared ? declared->name : name;
    Rows found;
    std::string error;
    if (!server_.session.query("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE n.nspname = $1 AND c.relname = $2",
                               {e.schema, name}, found, &error))
      return log_.error(error), false;
    if (found.empty()) {
      if (!execute(e.statement)) return false;
      log_.line(std::string(". created ") + kind.noun + " " + shown);
      states_[key] = State::Created;
      return e.type != "TABLE" || track(e.schema, name, shown, true);
    }
    if (o_.ignore || o_.replace) {
      // A table's line is that of its rows, after the commit.
      if (e.type != "TABLE") log_.line(std::string(". ") + kind.noun + " " + shown + " exists: kept as it is");
      states_[key] = State::Kept;
      if (e.type == "TABLE" && !track(e.schema, name, shown, false)) return false;
    } else {
      log_.warning(std::string(kind.noun) + " " + shown + " exists: left as it is, " +
                   (e.type == "TABLE" && rows_in_dump_ ? "the dump's rows of it not imported"
                                                       : "the dump's definition not used") +
                   " (Ignore=Y adds the rows)");
      states_[key] = State::Refused;
    }
    return true;
  }

  bool track(const std::string& schema, const std::string& name, const std::string& shown, bool created) {
    Loaded t;
    t.name = name;
    t.shown = shown;
    t.created = created;
    if (!quoted_relation(schema, name, t.qualified)) return false;
    Rows keys;
    std::string error;
    if (!server_.session.query("SELECT 1 FROM pg_index WHERE indrelid = $1::regclass AND indisunique", {t.qualified},
                               keys, &error))
      return log_.error(error), false;
    t.keyed = !keys.empty();
    loaded_.push_back(t);
    return true;
  }

  Loaded* loaded(const std::string& name) {
    for (auto& t : loaded_)
      if (t.name == name) return &t;
    return nullptr;
  }

  // "COPY schema.table (columns) FROM stdin;" of the entry's own table, the column list alone taken from it.
  bool copy_columns(const ScriptEntry& e, const std::string& table, std::string& columns) {
    std::string target;
    if (!quoted_relation(e.schema, table, target)) return false;
    const std::string head = "COPY " + target + " ";
    const std::string tail = " FROM stdin;";
    const std::string& s = e.statement;
    if (s.rfind(head, 0) == 0 && s.size() > head.size() + tail.size()) {
      columns = s.substr(head.size(), s.size() - head.size() - tail.size());
      if (plain_column_list(columns)) return true;
    }
    return log_.error("the rows of " + table + " in the dump are not a plain copy of the table; the dump is refused"),
           false;
  }

  // A created table takes the dump's rows as they are; a table kept takes
  // them through a copy beside it, so that a row whose key is there already
  // is counted and left out instead of failing the whole table.
  bool load_rows(const ScriptEntry& e, const std::string& table, State state) {
    if (state != State::Created && state != State::Kept) return true;
    Loaded* t = loaded(table);
    if (!t || !e.copy) return log_.error("the rows of " + table + " in the dump cannot be read"), false;
    std::string columns, error;
    if (!copy_columns(e, table, columns)) return false;
    t->has_rows = true;
    long long copied = 0;
    // Replace=Y: the rows go only where the dump brings rows, so a Rows=N dump never gets here.
    if (state == State::Kept && o_.replace) {
      if (!execute("DELETE FROM " + t->qualified, &t->deleted)) return false;
      state = State::Created;
    }
    if (state == State::Created) {
      if (!server_.session.copy_in(e.statement, e.rows, copied, &error))
        return log_.error(table + ": " + server_reason(error)), false;
      t->in_dump += copied;
      t->added += copied;
      return true;
    }
    const std::string stage = "pg_temp.kova_dump_rows";
    long long added = 0;
    if (!execute("CREATE TEMPORARY TABLE kova_dump_rows (LIKE " + t->qualified + ") ON COMMIT DROP")) return false;
    if (!server_.session.copy_in("COPY " + stage + " " + columns + " FROM stdin", e.rows, copied, &error))
      return log_.error(table + ": " + error), false;
    // A row the table holds already (the same row, in a table without a key) or whose key it holds is left out.
    const std::string list = columns.substr(1, columns.size() - 2);
    if (!execute("INSERT INTO " + t->qualified + " " + columns + " SELECT " + list + " FROM " + stage +
                     " EXCEPT ALL SELECT " + list + " FROM " + t->qualified + " ON CONFLICT DO NOTHING",
                 &added) ||
        !execute("DROP TABLE " + stage))
      return false;
    t->in_dump += copied;
    t->added += added;
    return true;
  }

  // Each grant alone: one to a role this server does not have is a warning, not the end of the import.
  bool grant(const ScriptEntry& e) {
    for (const auto& line : statement_lines(e.statement)) {
      std::string error;
      if (!execute("SAVEPOINT kova_grant")) return false;
      if (server_.session.execute(line, &error)) {
        if (!execute("RELEASE SAVEPOINT kova_grant")) return false;
        continue;
      }
      log_.warning("a grant of the dump was not imported: " + server_reason(error));
      if (!execute("ROLLBACK TO SAVEPOINT kova_grant")) return false;
    }
    return true;
  }

  Server& server_;
  const DumpOptions& o_;
  DumpLog& log_;
  bool rows_in_dump_;
  std::set<std::string> wanted_;
  std::map<std::string, State> states_;
  std::vector<Loaded> loaded_;
};

// The restore runs as the district's owner, so that what it creates belongs
// to district_owner as the district's tables do. An account that is no
// member, or a database where the owner may not create tables (a new one
// made without create-schema), has the import create as the account itself.
bool become_district_owner(Server& server, DumpLog& log) {
  Rows rows;
  std::string error;
  if (!server.session.query("SELECT pg_has_role(current_user, oid, 'MEMBER') AND "
                            "has_schema_privilege(oid, 'public', 'CREATE') FROM pg_roles WHERE rolname = $1",
                            {sql::postgres::kDistrictOwner}, rows, &error))
    return log.error(error), false;
  if (rows.empty() || rows[0][0] != "t") {
    log.note(std::string("the import does not act as ") + sql::postgres::kDistrictOwner +
             (rows.empty() ? " (the server has no such role)"
                           : " (the account is no member, or it may not create tables here)") +
             ": what it creates belongs to the account");
    return true;
  }
  if (!server.session.execute(std::string("SET ROLE ") + sql::postgres::kDistrictOwner, &error))
    return log.error(error), false;
  log.line(std::string("What the import creates belongs to ") + sql::postgres::kDistrictOwner +
           ", the owner of the district's tables");
  return true;
}

// The seal is checked on the file held open, and the restore tool is given
// that same open file, so that a file put in the dump's place after the check
// is never what is restored.
bool verified_dump(const DumpOptions& o, os::HeldFile& held, DumpManifest& manifest, DumpLog& log) {
  std::string error;
  if (!dump_file_found(o.file, &error) || !held.open(o.file, &error)) return log.error(error), false;
  SealedDump sealed;
  if (!open_sealed_dump(held.path(), sealed, &error, o.file)) return log.error(error + "; it is refused"), false;
  if (sealed.manifest.engine != "postgresql" || !is_server_dump(held.path()))
    return log.error(o.file + " is not a dump of a server database"), false;
  manifest = sealed.manifest;
  log.line("The dump file " + o.file + " is whole: made " + manifest.created +
           (manifest.district.empty() ? std::string() : " of the district " + manifest.district) + " on the server " +
           manifest.engine_version + ", " + (manifest.rows ? "with rows" : "definitions only (Rows=N)"));
  return true;
}

}  // namespace

bool export_server(const DumpOptions& o, DumpLog& log) {
  Server server;
  if (!log_on(o, server, log)) return false;
  std::string error;
  Rows rows;
  // pg_dump takes the snapshot the counts are read in: the manifest's counts are the dump's.
  if (!server.session.execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &error) ||
      !server.session.query("SELECT pg_export_snapshot()", {}, rows, &error))
    return log.error(error), false;
  std::vector<Relation> chosen;
  if (!relations(o, server, chosen, log)) return false;
  os::FileReplacement part(absolute(o.file));
  if (!prepare_private_file(part.temporary(), &error)) return log.error(error), false;
  std::vector<std::string> args{"pg_dump", "--format=custom", "--file=" + part.temporary(), "--snapshot=" + rows[0][0]};
  shared_flags(o, args);
  if (!o.indexes && !o.constraints) {
    args.push_back("--section=pre-data");
    args.push_back("--section=data");
  } else if (!o.indexes || !o.constraints) {
    log.note(std::string(o.indexes ? "Constraints=N" : "Indexes=N") +
             " alone has no counterpart: the server's dump keeps indexes and constraints together; both stay");
  }
  log.note("Compress has no counterpart on the server; the dump is compressed as the server's dump tool does");
  if (o.scope() != DumpScope::Full)
    for (const auto& r : chosen) args.push_back("--table=" + qualified(r));
  if (!run_tool(server.tools, server.logon.environment, args, nullptr, log)) return false;
  DumpManifest manifest{"postgresql", server.version, manifest_time_now(), district_name(server), o.rows, {}};
  if (!count_tables(server, chosen, o.rows, manifest, log)) return false;
  // A snapshot that does not end cleanly is a session that failed during the run.
  if (!server.session.execute("COMMIT", &error))
    return log.error("the read-only snapshot of the export did not end: " + error), false;
  if (!seal_dump(part.temporary(), manifest, &error) || !part.commit(&error))
    return log.error("the dump file was not written: " + error), false;
  log.line("The dump file " + o.file + " holds " + std::to_string(manifest.tables.size()) +
           " tables, sealed with its checksum.");
  return true;
}

// The archive's table of contents as the restore tool reads it (it never
// connects), and every table of the manifest in it, with its rows where the
// manifest says the dump holds them.
bool check_server_payload(const std::string& path, const SealedDump& dump, DumpLog& log) {
  const std::string& version = dump.manifest.engine_version;
  const std::string major = version.substr(0, version.find_first_not_of("0123456789"));
  os::HeldFile held;
  std::string error, listing;
  if (!held.open(path, &error)) return log.error(error), false;
  if (!is_server_dump(held.path())) return log.error(path + " holds no archive of the server's dump tool"), false;
  if (!run_tool(tools_of_version(major, log), {}, {"pg_restore", "--list"}, &listing, log, &held))
    return log.error("the dump's archive cannot be read by the server's restore tool"), false;
  // A line of the list: "ID; CATALOG OID TYPE SCHEMA NAME OWNER", TYPE of one or more words (the longer tried first).
  static const std::regex entry(R"(^\d+; \d+ \d+ (TABLE DATA|TABLE) \S+ (\S+) )");
  std::set<std::string> tables, with_rows;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    (m[1] == "TABLE" ? tables : with_rows).insert(lower_case(unquoted(m[2])));
  }
  bool whole = true;
  for (const auto& t : dump.manifest.tables) {
    const std::string name = lower_case(t.name);
    if (!tables.count(name) || (t.rows && !with_rows.count(name))) {
      log.error("table " + t.name + " of the manifest is not in the dump's archive" +
                (tables.count(name) ? std::string(" with its rows") : std::string()));
      whole = false;
    }
  }
  if (whole)
    log.line("The dump's archive is read whole by the server's restore tool, and holds every table its manifest "
             "names.");
  return whole;
}

bool import_server(const DumpOptions& o, DumpLog& log) {
  DumpManifest manifest;
  os::HeldFile held;
  if (!verified_dump(o, held, manifest, log)) return false;
  Server server;
  if (!log_on(o, server, log)) return false;
  // The restore tool only prints the archive's script; it never connects, so
  // everything the import changes is in this session's one transaction. It
  // reads the archive from its standard input, the file whose seal was checked.
  std::vector<std::string> args{"pg_restore", "--no-owner", "--no-tablespaces", "--file=-"};
  shared_flags(o, args);
  std::string text, error;
  if (!run_tool(server.tools, server.logon.environment, args, &text, log, &held)) return false;
  RestoreScript script;
  if (!read_restore_script(text, script, &error)) return log.error(error + "; the dump is refused"), false;
  Restore restore(server, o, manifest.rows && o.rows, log);
  if (!server.session.execute("BEGIN", &error)) return log.error(error), false;
  if (!become_district_owner(server, log) || !restore.run(script)) {
    server.session.execute("ROLLBACK", &error);
    return false;
  }
  if (!server.session.execute("COMMIT", &error)) return log.error("the import was not committed: " + error), false;
  restore.report_and_analyze();
  return true;
}

}  // namespace kova::dumputil
