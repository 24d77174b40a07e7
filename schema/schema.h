#pragma once
// The main and legacy database schemas, defined once as data and rendered per
// engine, and the deterministic demo district.
#include <string>
#include <vector>

#include "runtime/sql/sql.h"

namespace kova::schema {

struct DemoOptions {
  int schools = 60;  // schools per year
  // In ascending order; a later year introduces a fourth block, so the
  // block list of the first year differs from the others.
  std::vector<std::string> years = {"2009-10", "2010-11"};
  // The password of access level 1 in Kova2k_Auth of the demo database.
  std::string admin_password = "kova";
  // On a server, the login account made for the demo (where missing), with
  // admin_password as its password and the role DBA.
  std::string server_account = "KOVA";
  // Texts only in letters that both Windows-1252 and code page 437 have, and
  // without line breaks, so that the eight-bit save types can hold every
  // table (for the export benchmark; the default district has both on purpose).
  bool eight_bit_texts = false;
};

// Creates every table of the main database on the session's engine, and on
// PostgreSQL the roles CONNECT, RESOURCE, DBA and the district's owner where
// the cluster lacks them, the owner owning the tables; 1 or -1 (error in *error).
int create_main_schema(sql::Transaction& session, std::string* error = nullptr);
// Makes the roles CONNECT, RESOURCE, DBA and the district's owner of a
// PostgreSQL server where missing, and the district's groups of the session's
// database (one per right on its tables); lets RESOURCE create tables in that
// database and only CONNECT log on to it; 1 or -1. What is in place already
// is left as it is, so the district's administrator may run it again.
// Roles belong to the whole server: two sessions running it at the same
// moment on different databases may meet on the same role.
int create_server_roles(sql::Transaction& session, std::string* error = nullptr);
// Sets the password of access level 1 in Kova2k_Auth (the administrator
// password the password window changes) and commits; 1 or -1.
int set_administrator_password(sql::Transaction& session, const std::string& password, std::string* error = nullptr);
// Makes a login account on a PostgreSQL server with the password, the roles
// CONNECT, RESOURCE and DBA and the right to make accounts; an account that
// exists already is left as it is. 1 or -1.
int create_server_account(sql::Transaction& session, const std::string& name, const std::string& password,
                          std::string* error = nullptr);
// Creates the schema and fills the demo district; on a server also the demo
// account (DemoOptions::server_account); 1 or -1.
int create_demo(sql::Transaction& session, const DemoOptions& options, std::string* error = nullptr);
// Creates the legacy database's tables (what the legacy import reads); 1 or -1.
int create_legacy_schema(sql::Transaction& session, std::string* error = nullptr);
// Creates the legacy tables and fills them with a small deterministic district
// whose codes include short ones; 1 or -1.
int create_legacy_demo(sql::Transaction& session, std::string* error = nullptr);

// ---- the schema as data ------------------------------------------------------

// A column type in the Oracle vocabulary; each engine renders it in its own.
struct SqlType {
  enum Kind { Text, Number, Date } kind = Text;
  int precision = 0;  // characters of a text, digits of a number
  int scale = 0;      // decimals of a number; 0 makes it a whole number
};

struct ColumnDef {
  std::string name;
  SqlType type;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<std::string> key;  // primary key columns, empty for none
};

const std::vector<TableDef>& main_tables();
const std::vector<TableDef>& legacy_tables();
// The table of that name (letter case ignored), or nullptr.
const TableDef* find_table(const std::vector<TableDef>& tables, const std::string& name);

// The engine's name for a type: VARCHAR2(n)/NUMBER(p,s)/DATE on Oracle and
// SQLite (whose backend reads those declared types), VARCHAR(n)/NUMERIC(p,s)/DATE
// on PostgreSQL.
std::string render_type(const SqlType& type, const std::string& dialect);
std::string render_create_table(const TableDef& table, const std::string& dialect);

}  // namespace kova::schema
