#pragma once
// Rows in the text format of PostgreSQL's COPY, for the server's bulk load.
#include <cstddef>
#include <string>

#include "runtime/data/value.h"

namespace kova::sql::postgres {

// Appends one row of `columns` values: tab between fields, \N for null,
// backslash, tab and line breaks escaped, a newline at the end. Values are
// written as the server backend binds them (their text), so a loaded row
// reads back as the inserted one would.
void append_copy_row(std::string& out, const Value* values, std::size_t columns);

}  // namespace kova::sql::postgres
