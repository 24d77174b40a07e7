// The text format of COPY ... FROM STDIN.
#include "runtime/sql/postgres_copy.h"

namespace kova::sql::postgres {

namespace {

void append_escaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

void append_copy_row(std::string& out, const Value* values, std::size_t columns) {
  for (std::size_t c = 0; c < columns; ++c) {
    if (c) out += '\t';
    const Value& v = values[c];
    if (v.is_null())
      out += "\\N";
    else if (v.is_text())
      append_escaped(out, v.text());
    else
      append_escaped(out, v.as_text());
  }
  out += '\n';
}

}  // namespace kova::sql::postgres
