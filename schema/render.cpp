// Creating the schema's tables with each engine's column types and checks.
#include "runtime/data/text_case.h"
#include "schema/schema.h"
#include "schema/writer.h"

namespace kova::schema {

namespace {

struct EngineTypes {
  const char* dialect;
  const char* text;
  const char* number;
  // The engine stores any value in any column (a text in a number, a text past
  // its length), so each column carries a check that refuses what Oracle refuses.
  bool checks_values;
};

// Engines not listed take the Oracle names.
const EngineTypes kEngineTypes[] = {
    {"oracle", "VARCHAR2", "NUMBER", false},
    {"sqlite", "VARCHAR2", "NUMBER", true},
    {"postgresql", "VARCHAR", "NUMERIC", false},
};

const EngineTypes& engine_types(const std::string& dialect) {
  for (const auto& e : kEngineTypes)
    if (same_ignoring_case(dialect, e.dialect)) return e;
  return kEngineTypes[0];
}

int create_tables(sql::Transaction& session, const std::vector<TableDef>& tables, std::string* error) {
  const std::string dialect = session.dialect();
  for (const auto& t : tables)
    if (session.execute(render_create_table(t, dialect)) != sql::kSuccess)
      return fail(error, "Cannot create the table " + t.name + ": " + session.error_text);
  return 1;
}

std::string quoted_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string how_many(int n, const std::string& thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// The embedded engine's stand-in for Oracle's refusals, as CHECK constraints.
// Chosen over STRICT tables, which take only INTEGER, REAL, TEXT, BLOB and ANY
// and so would lose the declared VARCHAR2(n) and NUMBER(p,s) that the backend
// reads widths and types from (and still measure no length), and over checks
// in the schema layer's writer, which the tools' own statements never pass.
// The constraints are plain SQL kept in the file: every writer of it is bound,
// and older builds and the sqlite3 shell read it as before. The constraint's
// name is the engine's error text, so it names the column. Files made before
// the checks keep their tables as they were and open as before.
std::string value_check(const std::string& table, const ColumnDef& column) {
  const std::string& c = column.name;
  const SqlType& t = column.type;
  const std::string place = table + "." + c;
  if (t.kind == SqlType::Text && t.precision > 0)
    return " CONSTRAINT " + quoted_name(place + " holds at most " + how_many(t.precision, "character")) +
           " CHECK (length(" + c + ") <= " + std::to_string(t.precision) + ")";
  if (t.kind != SqlType::Number) return {};
  if (t.precision <= 0)
    return " CONSTRAINT " + quoted_name(place + " holds only numbers") + " CHECK (typeof(" + c +
           ") = 'integer' OR typeof(" + c + ") = 'real' OR " + c + " IS NULL)";
  // Checked after the column's affinity has made number texts numbers. A
  // text or a blob sorts above every number, so the bounds refuse it too;
  // they lie half a last digit inside the next power of ten, where Oracle's
  // rounding to the scale would need one more digit. Comparisons, not
  // typeof() IN (...): a list in a CHECK is built anew for every row, which
  // made the inserts of the demo district ten times slower (measured).
  const int whole_digits = t.precision - t.scale;
  const std::string bound =
      (whole_digits > 0 ? std::string(whole_digits, '9') : "0") + "." + std::string(t.scale, '9') + "5";
  return " CONSTRAINT " +
         quoted_name(place + " holds only numbers of at most " + how_many(whole_digits, "digit") +
                     " before the point") +
         " CHECK (" + c + " > -" + bound + " AND " + c + " < " + bound + ")";
}

}  // namespace

int fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return -1;
}

const TableDef* find_table(const std::vector<TableDef>& tables, const std::string& name) {
  for (const auto& t : tables)
    if (same_ignoring_case(t.name, name)) return &t;
  return nullptr;
}

std::string render_type(const SqlType& type, const std::string& dialect) {
  const auto& names = engine_types(dialect);
  switch (type.kind) {
    case SqlType::Text:
      return std::string(names.text) + "(" + std::to_string(type.precision) + ")";
    case SqlType::Number:
      return std::string(names.number) + "(" + std::to_string(type.precision) +
             (type.scale ? "," + std::to_string(type.scale) : "") + ")";
    case SqlType::Date:
      return "DATE";
  }
  return {};
}

std::string render_create_table(const TableDef& table, const std::string& dialect) {
  const bool checks = engine_types(dialect).checks_values;
  std::string sql = "CREATE TABLE " + table.name + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDef& c = table.columns[i];
    sql += (i ? ", " : "") + c.name + " " + render_type(c.type, dialect);
    if (checks) sql += value_check(table.name, c);
  }
  if (!table.key.empty()) {
    sql += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < table.key.size(); ++i) sql += (i ? ", " : "") + table.key[i];
    sql += ")";
  }
  return sql + ")";
}

int create_main_schema(sql::Transaction& session, std::string* error) {
  const bool server = same_ignoring_case(session.dialect(), "postgresql");
  if (server && create_server_roles(session, error) != 1) return -1;
  if (create_tables(session, main_tables(), error) != 1) return -1;
  return server ? give_to_district_owner(session, main_tables(), error) : 1;
}

int set_administrator_password(sql::Transaction& session, const std::string& password, std::string* error) {
  long rows = 0;
  if (session.select_into("Select Count(*) From Kova2k_Auth Where ALevel = 1", {}, rows) != sql::kSuccess)
    return fail(error, "Cannot read Kova2k_Auth: " + session.error_text);
  const char* statement = rows ? "Update Kova2k_Auth Set AValue = :pass Where ALevel = 1"
                               : "Insert Into Kova2k_Auth (ALevel, AValue) Values (1, :pass)";
  if (session.execute(statement, {password}) != sql::kSuccess || session.commit() != sql::kSuccess)
    return fail(error, "Cannot set the administrator password: " + session.error_text);
  return 1;
}

int create_legacy_schema(sql::Transaction& session, std::string* error) {
  return create_tables(session, legacy_tables(), error);
}

}  // namespace kova::schema
