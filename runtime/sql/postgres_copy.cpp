// The text format of COPY: FROM STDIN's rows written, TO STDOUT's read.
#include "runtime/sql/postgres_copy.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escapes the format defines: \b \f \n \r \t \v, octal \ddd, hex \xhh,
// and a backslash before any other character standing for that character.
// Returns the unescaped length; `text` is rewritten from its start.
int unescape(char* text, int length) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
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
        if (i + 1 < length && digit_value(text[i + 1]) >= 0) {
          int v = digit_value(text[++i]);
          if (i + 1 < length && digit_value(text[i + 1]) >= 0) v = v * 16 + digit_value(text[++i]);
          c = static_cast<char>(v);
        }
        break;
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          for (int k = 0; k < 2 && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
            v = v * 8 + (text[++i] - '0');
          c = static_cast<char>(v);
        }
    }
    text[out++] = c;
  }
  return out;
}

// The high bit of each byte of `word` that equals `c`, none of the others
// (the bytes' sums cannot carry into their neighbours).
std::uint64_t bytes_equal(std::uint64_t word, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t v = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// Which byte of a word read from memory the lowest marked byte is.
int byte_index(std::uint64_t marks) {
  static_assert(std::endian::native == std::endian::little, "the words are read little-endian");
  return std::countr_zero(marks) >> 3;
}

}  // namespace

void split_copy_row(char* line, int length, std::vector<CopyField>& fields) {
  fields.clear();
  if (length > 0 && line[length - 1] == '\n') --length;
  int from = 0;
  int last_backslash = -1;  // at or after a field's start when the field may hold one
  auto close = [&](int end) {
    CopyField field{line + from, end - from, false};
    if (last_backslash >= from) {
      if (field.length == 2 && line[from] == '\\' && line[from + 1] == 'N')
        field.null = true;
      else
        field.length = unescape(line + from, field.length);
    }
    fields.push_back(field);
    from = end + 1;
  };
  // Fields are a few bytes each, so the tabs and backslashes (a null, an
  // escape) are found eight bytes at a time rather than by a search call
  // per field. A backslash later in the same eight bytes may mark a field
  // without one, which unescaping then leaves as it is.
  for (int at = 0; at < length; at += 8) {
    std::uint64_t word = 0;
    if (length - at >= 8)
      std::memcpy(&word, line + at, 8);
    else
      std::memcpy(&word, line + at, static_cast<std::size_t>(length - at));
    const std::uint64_t backslashes = bytes_equal(word, '\\');
    if (backslashes) last_backslash = at + byte_index(std::bit_floor(backslashes));
    for (std::uint64_t tabs = bytes_equal(word, '\t'); tabs; tabs &= tabs - 1) close(at + byte_index(tabs));
  }
  close(length);
}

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
