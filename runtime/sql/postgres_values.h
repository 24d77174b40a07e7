#pragma once
// The server's result columns as the session describes them, and the text of
// each cell read as the value the tools expect, per column type.
#include <libpq-fe.h>

#include "runtime/data/value.h"
#include "runtime/sql/sql.h"

namespace kova::sql::postgres {

ColumnInfo column_of(const PGresult* result, int column);

// How the cells of one column are read, chosen once per column.
enum class CellKind { Bool, Integer, Numeric, Float, Date, Text };
CellKind cell_kind(Oid type);

// The text of one cell (never null) as a value: a whole number as an integer
// whatever the scale, one past 64 bits or with a fraction a decimal, a date
// on the calendar as a date; a text that is no such value stays its text.
Value cell_value(CellKind kind, const char* text, int length);

}  // namespace kova::sql::postgres
