#pragma once
// A result in memory: typed columns and rows, what a data window holds after
// Retrieve and what every save writer receives.
#include <string>
#include <vector>

#include "runtime/data/result_store.h"
#include "runtime/data/value.h"

namespace kova {

enum class ColumnType { Integer, Decimal, Text, Date };
enum class Alignment { Left, Center, Right };

struct Column {
  std::string name;          // the query's column name or alias; may be empty or repeated
  std::string heading = {};  // heading text for types that carry one
  ColumnType type = ColumnType::Text;
  int width = 0;     // declared character width, 0 when unknown
  int decimals = 0;  // declared scale of a decimal column
  Alignment alignment = Alignment::Left;
};

struct Table {
  std::string title;  // the object or table name the data came from
  std::vector<Column> columns;
  ResultStore rows;
};

// Column names made non-empty and unique, for the formats that need names
// (SQL, dBASE, HTML header): an empty name becomes "column_N" (N its position
// from 1); a repeated name gets "_2", "_3"... appended. Letter case is ignored
// when testing for repeats, as SQL engines and dBASE readers do.
std::vector<std::string> unique_column_names(const std::vector<Column>& columns);

}  // namespace kova
