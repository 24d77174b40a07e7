#pragma once
// Rows in the text format of PostgreSQL's COPY: written for the server's
// bulk load, read for a query's rows.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data/value.h"
#include "runtime/sql/postgres_values.h"

namespace kova::sql::postgres {

// Appends one row of `columns` values: tab between fields, \N for null,
// backslash, tab and line breaks escaped, a newline at the end. Values are
// written as the server backend binds them (their text), so a loaded row
// reads back as the inserted one would.
void append_copy_row(std::string& out, const Value* values, std::size_t columns);

namespace copy_text {

// The high bit of each byte of `word` that equals `c`, none of the others
// (the bytes' sums cannot carry into their neighbours).
inline std::uint64_t bytes_equal(std::uint64_t word, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t v = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// The first tab or backslash at or after p, or end. Fields are a few bytes
// each, so they are looked for eight bytes at a time rather than by a search
// call per field.
inline char* next_tab_or_backslash(char* p, char* end) {
  static_assert(std::endian::native == std::endian::little, "the words are read little-endian");
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (const std::uint64_t marks = bytes_equal(word, '\t') | bytes_equal(word, '\\'))
      return p + (std::countr_zero(marks) >> 3);
  }
  while (p != end && *p != '\t' && *p != '\\') ++p;
  return p;
}

// The escapes the format defines: \b \f \n \r \t \v, octal \ddd, hex \xhh,
// and a backslash before any other character standing for that character.
// Returns the unescaped length; `text` is rewritten from its start.
int unescape(char* text, int length);

// One field of a row, from `from` up to the next tab or the line's end:
// where it stops, its text (unescaped in place) and whether it is null.
struct Field {
  char* stop;
  std::string_view text;
  bool null = false;
};
inline Field field_at(char* from, char* end) {
  char* stop = next_tab_or_backslash(from, end);
  if (stop == end || *stop == '\t') return {stop, std::string_view(from, static_cast<std::size_t>(stop - from))};
  // A backslash: a tab in a value is sent as \t, so the next tab still ends the field.
  auto* tab = static_cast<char*>(std::memchr(stop, '\t', static_cast<std::size_t>(end - stop)));
  stop = tab ? tab : end;
  const int length = static_cast<int>(stop - from);
  if (length == 2 && from[0] == '\\' && from[1] == 'N') return {stop, {}, true};
  return {stop, std::string_view(from, static_cast<std::size_t>(unescape(from, length)))};
}

// A whole number of up to 18 digits (which cannot pass 64 bits), perhaps
// signed and with a fraction of zeros ("12", "-3", "40.00"), as most number
// cells are: read in the same pass that finds the field's end. False for
// any other field, which the general readers then take.
inline bool short_whole_number(char*& p, char* end, std::int64_t& value) {
  char* at = p + (p != end && *p == '-');
  char* const digits = at;
  std::uint64_t magnitude = 0;
  while (at != end && at - digits < 18 && static_cast<unsigned char>(*at - '0') < 10)
    magnitude = magnitude * 10 + static_cast<unsigned>(*at++ - '0');
  if (at == digits) return false;
  if (at != end && *at == '.')
    while (++at != end && *at == '0') {
    }
  if (at != end && *at != '\t') return false;
  const auto v = static_cast<std::int64_t>(magnitude);
  value = digits != p ? -v : v;
  p = at;
  return true;
}

}  // namespace copy_text

// Reads one row of the text format (as COPY ... TO STDOUT sends it, the
// newline at its end included or not) straight into `cells` (the methods
// null, integer, decimal, text and date of a row's or a store's cells), the
// field of column c read as kinds[c] says (put_cell); escaped fields are
// unescaped in place. Returns how many fields the row has: it fits when one
// per kind (a query of no columns takes any row); when it does not, some of
// its cells may have been put.
template <class Cells>
std::size_t read_copy_row(char* line, int length, const std::vector<CellKind>& kinds, Cells& cells) {
  if (kinds.empty()) return 0;
  if (length > 0 && line[length - 1] == '\n') --length;
  char* p = line;
  char* const end = line + length;
  for (std::size_t c = 0;; ++c) {
    const CellKind kind = kinds[c];
    std::int64_t whole;
    if ((kind == CellKind::Integer || kind == CellKind::Numeric) && copy_text::short_whole_number(p, end, whole)) {
      cells.integer(whole);
    } else {
      const copy_text::Field f = copy_text::field_at(p, end);
      p = f.stop;
      if (f.null)
        cells.null();
      else
        put_cell(cells, kind, f.text.data(), static_cast<int>(f.text.size()));
    }
    // A tab in the rest, not yet read, is a field's end.
    if (c + 1 == kinds.size()) return kinds.size() + static_cast<std::size_t>(std::count(p, end, '\t'));
    if (p == end) return c + 1;
    ++p;  // the tab
  }
}

}  // namespace kova::sql::postgres
