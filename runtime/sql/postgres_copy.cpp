// The text format of COPY: FROM STDIN's rows written, TO STDOUT's read.
#include "runtime/sql/postgres_copy.h"

namespace kova::sql::postgres {

namespace {

// Escaping the backslash also keeps a value that reads \N apart from null: it goes out as \\N,
// while append_copy_row writes the bare \N for null.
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

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace copy_text {

// Each escape shrinks to one byte, so out never passes i and writing cannot overtake reading.
int unescape(char* text, int length) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (c != '\\' || i + 1 == length) {
      text[out++] = c;
      continue;
    }
    c = text[++i];
    switch (c) {
      case 'b': c = '\b'; break;
      case 'f': c = '\f'; break;
      case 'n': c = '\n'; break;
      case 'r': c = '\r'; break;
      case 't': c = '\t'; break;
      case 'v': c = '\v'; break;
      case 'x':
        // One or two hex digits are taken: \x41 gives 4 * 16 + 1 = 65, an A. With no digit after
        // it, the x stands for itself.
        if (i + 1 < length && digit_value(text[i + 1]) >= 0) {
          int v = digit_value(text[++i]);
          if (i + 1 < length && digit_value(text[i + 1]) >= 0) v = v * 16 + digit_value(text[++i]);
          c = static_cast<char>(v);
        }
        break;
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          // At most two more octal digits follow the first: \101 goes 1, 8, 65, and a fourth digit
          // stays ordinary text.
          for (int k = 0; k < 2 && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
            v = v * 8 + (text[++i] - '0');
          c = static_cast<char>(v);
        }
    }
    text[out++] = c;
  }
  return out;
}

}  // namespace copy_text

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
