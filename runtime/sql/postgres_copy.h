#pragma once
// Rows in the text format of PostgreSQL's COPY: written for the server's
// bulk load, read for a query's rows.
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/data/value.h"

namespace kova::sql::postgres {

// Appends one row of `columns` values: tab between fields, \N for null,
// backslash, tab and line breaks escaped, a newline at the end. Values are
// written as the server backend binds them (their text), so a loaded row
// reads back as the inserted one would.
void append_copy_row(std::string& out, const Value* values, std::size_t columns);

// One field of a row the server sent: its text (unescaped), or null.
struct CopyField {
  const char* text = nullptr;
  int length = 0;
  bool null = false;
};
// Splits one row of the text format (as COPY ... TO STDOUT sends it, the
// newline at its end included or not) into its fields, unescaping them in
// place: the fields point into `line`.
void split_copy_row(char* line, int length, std::vector<CopyField>& fields);

}  // namespace kova::sql::postgres
