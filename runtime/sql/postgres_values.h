#pragma once
// The server's result columns as the session describes them, and the text of
// each cell read as the value the tools expect, per column type.
#include <libpq-fe.h>

#include <cstdint>
#include <string_view>

#include "runtime/data/value.h"
#include "runtime/sql/sql.h"

namespace kova::sql::postgres {

ColumnInfo column_of(const PGresult* result, int column);

// How the cells of one column are read, chosen once per column.
enum class CellKind { Bool, Integer, Numeric, Float, Date, Text };
CellKind cell_kind(Oid type);

// One cell's text (never null) read: a whole number as an integer whatever
// the scale, one past 64 bits or with a fraction a decimal, a date on the
// calendar a date; a text that is no such value stays its text.
struct Cell {
  enum class Is { Text, Integer, Decimal, Date } is = Is::Text;
  std::int64_t integer = 0;
  double decimal = 0;
  Date date = {};
};
Cell read_cell(CellKind kind, const char* text, int length);

// The cell put into `cells`, which has the methods null, integer, decimal,
// text and date of a row's or a store's cells.
template <class Cells>
void put_cell(Cells& cells, CellKind kind, const char* text, int length) {
  // A text is put as it came, without the call that reads the other kinds.
  if (kind == CellKind::Text) return cells.text(std::string_view(text, static_cast<std::size_t>(length)));
  const Cell cell = read_cell(kind, text, length);
  switch (cell.is) {
    case Cell::Is::Integer:
      return cells.integer(cell.integer);
    case Cell::Is::Decimal:
      return cells.decimal(cell.decimal);
    case Cell::Is::Date:
      return cells.date(cell.date);
    case Cell::Is::Text:
      return cells.text(std::string_view(text, static_cast<std::size_t>(length)));
  }
}

}  // namespace kova::sql::postgres
