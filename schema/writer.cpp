// Writing rows into the schema's tables, many rows a statement where the engine takes them.
#include "schema/writer.h"

#include <algorithm>
#include <iterator>

namespace kova::schema {

namespace {

// Bound values per statement: within every engine's limit, and large
// enough that preparing the statement costs little per row.
constexpr std::size_t kValuesPerStatement = 2000;
// Values per bulk load, where the engine has one: the cost of a load's start
// is spread over many rows, and each table's writer holds under a MiB.
constexpr std::size_t kValuesPerLoad = 20000;

// Engines whose INSERT takes several rows of VALUES.
bool has_multirow_insert(const std::string& dialect) {
  return same_ignoring_case(dialect, "sqlite") || same_ignoring_case(dialect, "postgresql");
}

std::size_t rows_per_statement(const sql::Transaction& session, std::size_t columns) {
  if (columns == 0) return 1;
  if (session.has_bulk_load()) return std::max<std::size_t>(1, kValuesPerLoad / columns);
  if (!has_multirow_insert(session.dialect())) return 1;
  return std::max<std::size_t>(1, kValuesPerStatement / columns);
}

}  // namespace

TableWriter::TableWriter(sql::Transaction& session, const TableDef& table)
    : session_(session), table_(table), rows_per_statement_(rows_per_statement(session, table.columns.size())) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) index_[folded_case(table.columns[i].name)] = i;
  if (!session.has_bulk_load()) batch_sql_ = insert_sql(rows_per_statement_);
}

// Every row has all columns in the table's order; naming them would make the
// engine look up each name, which costs more than the insert on wide tables.
std::string TableWriter::insert_sql(std::size_t rows) const {
  std::string row = "(";
  for (std::size_t i = 0; i < table_.columns.size(); ++i) row += i ? ",?" : "?";
  row += ")";
  std::string sql = "INSERT INTO " + table_.name + " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + row;
  return sql;
}

Value TableWriter::filler(const SqlType& type, std::uint64_t h) const {
  if (type.kind != SqlType::Number) return {};
  const int whole_digits = type.precision - type.scale;
  if (whole_digits <= 1) return Value(static_cast<long long>(1 + h % 2));  // a yes/no answer
  if (type.scale == 0) return Value(static_cast<long long>(h % 50));
  // Halves or quarters, exact in binary and within the declared scale.
  const std::uint64_t steps = type.scale == 1 ? 2 : 4;
  std::uint64_t limit = 1;
  for (int i = 0; i < whole_digits && limit < 100000; ++i) limit *= 10;
  return Value(static_cast<double>(h % (limit * steps)) / static_cast<double>(steps));
}

bool TableWriter::write(Given given, bool fill, std::uint64_t seed) {
  if (!error_.empty()) return false;
  std::vector<Value> row(table_.columns.size());
  std::vector<bool> set(row.size(), false);
  for (const auto& [name, value] : given) {
    auto it = index_.find(folded_case(name));
    if (it == index_.end()) {
      error_ = "The table " + table_.name + " has no column " + name + ".";
      return false;
    }
    row[it->second] = value;
    set[it->second] = true;
  }
  if (fill)
    for (std::size_t i = 0; i < row.size(); ++i)
      if (!set[i]) row[i] = filler(table_.columns[i].type, mix(seed, i));
  return add(row);
}

bool TableWriter::insert_row(const std::vector<Value>& row) {
  if (!error_.empty()) return false;
  if (row.size() != table_.columns.size()) {
    error_ = "A row of " + table_.name + " must have " + std::to_string(table_.columns.size()) + " values.";
    return false;
  }
  std::vector<Value> copy = row;
  return add(copy);
}

bool TableWriter::add(std::vector<Value>& row) {
  std::move(row.begin(), row.end(), std::back_inserter(pending_));
  return pending_.size() < rows_per_statement_ * table_.columns.size() || flush();
}

bool TableWriter::flush() {
  if (!error_.empty()) return false;
  if (pending_.empty()) return true;
  const std::size_t rows = pending_.size() / table_.columns.size();
  long rc = session_.has_bulk_load()
                ? session_.load_rows(table_.name, table_.columns.size(), pending_)
                : session_.execute(rows == rows_per_statement_ ? batch_sql_ : insert_sql(rows), pending_);
  pending_.clear();
  if (rc != sql::kSuccess) {
    error_ = "Cannot insert into " + table_.name + ": " + session_.error_text;
    return false;
  }
  return true;
}

}  // namespace kova::schema
