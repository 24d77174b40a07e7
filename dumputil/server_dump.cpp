// Export and import on the server, by its pg_dump and pg_restore.
#include "dumputil/server_dump.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "dumputil/dump_file.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/postgres_client.h"
#include "runtime/sql/postgres_dialect.h"

// Options and their flags:
//   export Full=Y          no --table: the whole database (roles are the server's, not in a database's dump)
//   export Tables=(...)    --table per table found; a table not found is a warning
//   export Owner=, neither --table per table, view and sequence the user owns
//   Rows=N                 --schema-only (both forms)
//   Grants=N               --no-privileges (both forms)
//   Indexes=N and Constraints=N together
//                          --section=pre-data --section=data: the dump tool keeps indexes and
//                          constraints in one section; one of the two alone has no flag and is noted
//   Compress               none: it decides how a table's storage is laid out on import; the
//                          custom format is always compressed
//   import Ignore=Y        with Rows=Y: --clean --if-exists, the dump's objects replace those that
//                          exist; with Rows=N: existing objects are left out of the restore list
//   import Ignore=N        an object that exists fails the restore
//   import                 always --single-transaction: all or nothing
namespace kova::dumputil {

namespace {

namespace fs = std::filesystem;
using sql::postgres::ClientSession;
using Rows = std::vector<std::vector<std::string>>;

struct Server {
  ClientSession session;
  sql::postgres::ClientLogon logon;
  std::string database;
  std::string tools;  // folder of the server version's tools, empty for PATH
};

bool log_on(const DumpOptions& o, Server& server, DumpLog& log) {
  std::string error;
  const std::string password = o.password.value_or("");
  if (!server.session.connect(o.database_url, o.user, password, &error) ||
      !sql::postgres::client_logon(o.database_url, o.user, password, server.logon, &error))
    return log.error("cannot log on: " + error), false;
  Rows rows;
  if (!server.session.query("SELECT current_database(), current_setting('server_version_num')::int / 10000", {}, rows,
                            &error))
    return log.error(error), false;
  server.database = rows[0][0];
  // Debian keeps each version's tools apart; the tools must be those of the server's version.
  const fs::path folder = fs::path("/usr/lib/postgresql") / rows[0][1] / "bin";
  std::error_code ec;
  if (fs::exists(folder / "pg_dump", ec))
    server.tools = folder.string();
  else if (ec)
    log.warning("cannot look for the server's tools in " + folder.string() + ": " + ec.message());
  log.line("Connected to the server database " + server.database + " as " + sql::postgres::logon_name(o.user) +
           "; the server's tools of version " + rows[0][1] +
           (server.tools.empty() ? " are not in their own folder: those on PATH are used" : " are used"));
  return true;
}

std::string tool(const Server& server, const char* name) {
  return server.tools.empty() ? name : (fs::path(server.tools) / name).string();
}

// Runs a tool; its error output goes to the log line by line.
bool run_tool(const Server& server, std::vector<std::string> args, std::string* output, DumpLog& log) {
  args[0] = tool(server, args[0].c_str());
  std::string errors;
  const int rc = os::run_and_wait(args, server.logon.environment, output, &errors);
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) rc == 0 ? log.line(line) : log.error(line);
  if (rc != 0 && errors.empty()) log.error(args[0] + " ended with status " + std::to_string(rc));
  return rc == 0;
}

struct Relation {
  std::string schema, name, kind;
};

std::string name_pattern(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string qualified(const Relation& r) { return name_pattern(r.schema) + "." + name_pattern(r.name); }

const char* const kUserRelations =
    "SELECT n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
    "AND n.nspname NOT LIKE 'pg\\_%' ";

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
  if (!server.session.query(std::string(kUserRelations) + "AND pg_get_userbyid(c.relowner) = $1 ORDER BY 1, 2", {owner},
                            rows, &error))
    return log.error(error), false;
  if (rows.empty()) return log.error(owner + " owns no table in the database " + server.database), false;
  add(rows);
  return true;
}

bool is_table(const Relation& r) { return r.kind == "r" || r.kind == "p"; }

// false with *error when a count cannot be read.
bool log_counts(Server& server, const std::vector<Relation>& tables, bool rows, bool exporting, DumpLog& log,
                std::string* error) {
  const std::string verb = exporting ? "exporting" : "importing";
  for (const auto& t : tables) {
    if (!is_table(t)) continue;
    if (!rows) {
      log.line(". " + verb + " table " + t.name + ": definition only");
      continue;
    }
    Rows count;
    if (!server.session.query("SELECT count(*) FROM " + qualified(t), {}, count, error)) return false;
    log.line(". " + verb + " table " + t.name + ": " + count[0][0] + " rows " + (exporting ? "exported" : "imported"));
  }
  return true;
}

void shared_flags(const DumpOptions& o, std::vector<std::string>& args) {
  if (!o.rows) args.push_back("--schema-only");
  if (!o.grants) args.push_back("--no-privileges");
}

// ---- the archive's table of contents -------------------------------------

struct TocEntry {
  std::string line;  // as pg_restore lists it
  std::string type, schema, tag;
};

// Types of more than one word, longest first where one begins another.
const char* const kMultiWordTypes[] = {
    "MATERIALIZED VIEW DATA", "TABLE DATA",   "FK CONSTRAINT",       "CHECK CONSTRAINT",
    "SEQUENCE OWNED BY",      "SEQUENCE SET", "DEFAULT ACL",         "MATERIALIZED VIEW",
    "FOREIGN TABLE",          "LARGE OBJECT", "ROW SECURITY",        "EVENT TRIGGER",
    "TABLE ATTACH",           "INDEX ATTACH", "DATABASE PROPERTIES", "PUBLICATION TABLE"};

// "ID; TABLEOID OID TYPE SCHEMA TAG OWNER", the tag being the rest but the owner.
std::vector<TocEntry> parse_toc(const std::string& listing) {
  std::vector<TocEntry> entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == ';') continue;
    TocEntry e{line, {}, {}, {}};
    std::istringstream words(line);
    std::string id, tableoid, oid;
    words >> id >> tableoid >> oid;
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    for (const char* t : kMultiWordTypes)
      if (rest.rfind(std::string(t) + " ", 0) == 0) e.type = t;
    if (e.type.empty()) e.type = rest.substr(0, rest.find(' '));
    rest.erase(0, std::min(rest.size(), e.type.size() + 1));
    e.schema = rest.substr(0, rest.find(' '));
    rest.erase(0, std::min(rest.size(), e.schema.size() + 1));
    e.tag = rest.substr(0, rest.rfind(' '));
    entries.push_back(e);
  }
  return entries;
}

// Which table each index of the archive belongs to: its definition, as the
// restore tool prints it, names the table after ON.
bool index_tables(const Server& server, const std::string& file, std::map<std::string, std::string>& tables,
                  DumpLog& log) {
  std::string script;
  if (!run_tool(server, {"pg_restore", "--schema-only", "--file=-", file}, &script, log)) return false;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("CREATE ", 0) != 0 || line.find(" INDEX ") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i] != "ON") continue;
      std::string target = w[i + 1] == "ONLY" && i + 2 < w.size() ? w[i + 2] : w[i + 1];
      std::string index = w[1] == "INDEX" ? w[2] : w[3];
      auto strip = [](std::string n) {
        n = n.substr(n.rfind('.') + 1);
        if (n.size() > 1 && n.front() == '"') n = n.substr(1, n.size() - 2);
        return n;
      };
      tables[strip(index)] = strip(target);
      break;
    }
  }
  return true;
}

bool belongs_to(const TocEntry& e, const std::set<std::string>& tables,
                const std::map<std::string, std::string>& index_of) {
  static const std::set<std::string> kOwnTag = {"TABLE", "TABLE DATA"};
  static const std::set<std::string> kTablePrefixed = {
      "CONSTRAINT", "FK CONSTRAINT", "CHECK CONSTRAINT", "TRIGGER", "DEFAULT", "POLICY", "RULE", "ROW SECURITY"};
  if (kOwnTag.count(e.type)) return tables.count(e.tag) > 0;
  if (kTablePrefixed.count(e.type)) return tables.count(e.tag.substr(0, e.tag.find(' '))) > 0;
  if (e.type == "INDEX") {
    auto it = index_of.find(e.tag);
    return it != index_of.end() && tables.count(it->second) > 0;
  }
  if (e.type == "ACL" || e.type == "COMMENT") {
    for (const char* kind : {"TABLE ", "COLUMN "})
      if (e.tag.rfind(kind, 0) == 0) {
        std::string rest = e.tag.substr(std::string(kind).size());
        return tables.count(rest.substr(0, kind[0] == 'C' ? rest.find('.') : std::string::npos)) > 0;
      }
  }
  return false;
}

// How to ask whether an object of a listed kind exists already: $1 the
// schema, $2 the tag's name, $3 the table of a tag "table name".
struct ExistenceCheck {
  const char* type;
  const char* query;
};
const char* const kRelationExists =
    "SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2";
const char* const kConstraintExists =
    "SELECT 1 FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname = $1 AND k.conname = $2 AND c.relname = $3";
const ExistenceCheck kExistenceChecks[] = {
    {"TABLE", kRelationExists},
    {"VIEW", kRelationExists},
    {"SEQUENCE", kRelationExists},
    {"INDEX", kRelationExists},
    {"MATERIALIZED VIEW", kRelationExists},
    {"FOREIGN TABLE", kRelationExists},
    {"CONSTRAINT", kConstraintExists},
    {"FK CONSTRAINT", kConstraintExists},
    {"CHECK CONSTRAINT", kConstraintExists},
    {"TRIGGER",
     "SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = "
     "c.relnamespace WHERE n.nspname = $1 AND t.tgname = $2 AND c.relname = $3"},
    {"SCHEMA", "SELECT 1 FROM pg_namespace WHERE nspname = $2 AND $1 = $1 AND $3 = $3"},
};

bool exists(Server& server, const TocEntry& e, bool& found, DumpLog& log) {
  found = false;
  for (const auto& check : kExistenceChecks) {
    if (e.type != check.type) continue;
    std::string table, name = e.tag;
    if (auto space = e.tag.find(' ');
        space != std::string::npos && std::string(check.query).find("$3") != std::string::npos && e.type != "SCHEMA") {
      table = e.tag.substr(0, space);
      name = e.tag.substr(space + 1);
    }
    std::vector<std::string> params{e.schema, name};
    if (std::string(check.query).find("$3") != std::string::npos) params.push_back(table);
    Rows rows;
    std::string error;
    if (!server.session.query(check.query, params, rows, &error)) return log.error(error), false;
    found = !rows.empty();
  }
  return true;
}

// A restore list beside nothing of the user's: it holds only the archive's entry lines.
class ListFile {
 public:
  ListFile() {
    std::random_device rd;
    path_ =
        (fs::temp_directory_path() / ("kova-dump-" + std::to_string(rd()) + std::to_string(rd()) + ".list")).string();
  }
  // Only for a run that ends by an exception: remove() says why it could not.
  ~ListFile() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  bool remove(std::string* error) {
    std::error_code ec;
    fs::remove(path_, ec);
    if (ec) *error = "cannot remove the restore list " + path_ + ": " + ec.message();
    return !ec;
  }
  bool write(const std::vector<std::string>& lines) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << "\n";
    out.close();
    return static_cast<bool>(out);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string conninfo_value(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

bool export_server(const DumpOptions& o, DumpLog& log) {
  Server server;
  if (!log_on(o, server, log)) return false;
  std::string error;
  Rows rows;
  // pg_dump takes the snapshot the counts are read in: the log's counts are the dump's.
  if (!server.session.execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &error) ||
      !server.session.query("SELECT pg_export_snapshot()", {}, rows, &error))
    return log.error(error), false;
  std::vector<Relation> chosen;
  if (!relations(o, server, chosen, log)) return false;
  os::FileReplacement part(o.file);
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
  if (!run_tool(server, args, nullptr, log)) return false;
  if (!log_counts(server, chosen, o.rows, true, log, &error)) return log.error(error), false;
  // A snapshot that does not end cleanly is a session that failed during the run.
  if (!server.session.execute("COMMIT", &error))
    return log.error("the read-only snapshot of the export did not end: " + error), false;
  if (!part.commit(&error)) return log.error("the dump file was not written: " + error), false;
  return true;
}

bool import_server(const DumpOptions& o, DumpLog& log) {
  std::string missing;
  if (!dump_file_found(o.file, &missing)) return log.error(missing), false;
  if (!is_server_dump(o.file)) return log.error(o.file + " is not a dump of a server database"), false;
  Server server;
  if (!log_on(o, server, log)) return false;
  std::string listing;
  if (!run_tool(server, {"pg_restore", "--list", o.file}, &listing, log)) return false;
  auto entries = parse_toc(listing);
  std::map<std::string, std::string> index_of;
  std::set<std::string> wanted;
  if (o.scope() == DumpScope::Tables) {
    if (!index_tables(server, o.file, index_of, log)) return false;
    std::set<std::string> in_dump;
    for (const auto& e : entries)
      if (e.type == "TABLE") in_dump.insert(e.tag);
    for (const auto& name : o.tables) {
      const std::string folded = sql::postgres::logon_name(name);
      if (!in_dump.count(folded))
        log.warning("table " + name + " is not in the dump file; skipped");
      else
        wanted.insert(folded);
    }
    if (wanted.empty()) return log.error("none of the tables is in the dump file"), false;
  }
  std::vector<std::string> list;
  std::vector<Relation> restored;
  for (const auto& e : entries) {
    if (o.scope() == DumpScope::Tables && !belongs_to(e, wanted, index_of)) continue;
    bool found = false;
    if (o.ignore && !o.rows && !exists(server, e, found, log)) return false;
    if (found) {
      log.line(". " + e.type + " " + e.tag + " exists: its definition is kept");
      continue;
    }
    if (e.type == "TABLE") restored.push_back({e.schema, e.tag, "r"});
    list.push_back(e.line);
  }
  ListFile list_file;
  if (!list_file.write(list)) return log.error("cannot write the restore list " + list_file.path()), false;
  std::vector<std::string> args{"pg_restore", "--single-transaction", "--use-list=" + list_file.path(),
                                "--dbname=dbname=" + conninfo_value(server.database)};
  shared_flags(o, args);
  if (o.ignore && o.rows) {
    log.note("Ignore=Y: the dump's tables replace those that exist, with their definitions, in one transaction");
    args.push_back("--clean");
    args.push_back("--if-exists");
  }
  args.push_back(o.file);
  const bool done = run_tool(server, args, nullptr, log);
  std::string error;
  if (!list_file.remove(&error)) log.warning(error);
  if (!done) return false;
  // The restore is committed: a count that cannot be read changes nothing of it.
  if (!log_counts(server, restored, o.rows, false, log, &error))
    log.warning("the import is committed, but its rows could not be counted: " + error);
  return true;
}

}  // namespace kova::dumputil
