#include "runtime/data/text_case.h"
#include "schema/schema.h"
#include "schema/writer.h"

namespace kova::schema {

namespace {

struct EngineTypes {
  const char* dialect;
  const char* text;
  const char* number;
};

// Engines not listed take the Oracle names.
const EngineTypes kEngineTypes[] = {
    {"oracle", "VARCHAR2", "NUMBER"},
    {"sqlite", "VARCHAR2", "NUMBER"},
    {"postgresql", "VARCHAR", "NUMERIC"},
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
  std::string sql = "CREATE TABLE " + table.name + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    sql += (i ? ", " : "") + table.columns[i].name + " " + render_type(table.columns[i].type, dialect);
  if (!table.key.empty()) {
    sql += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < table.key.size(); ++i) sql += (i ? ", " : "") + table.key[i];
    sql += ")";
  }
  return sql + ")";
}

int create_main_schema(sql::Transaction& session, std::string* error) {
  if (create_tables(session, main_tables(), error) != 1) return -1;
  return same_ignoring_case(session.dialect(), "postgresql") ? create_server_roles(session, error) : 1;
}

int create_legacy_schema(sql::Transaction& session, std::string* error) {
  return create_tables(session, legacy_tables(), error);
}

}  // namespace kova::schema
