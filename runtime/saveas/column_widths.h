#pragma once
// How wide the spreadsheet types draw a column: as its widest cell as the
// sheet shows it, in characters, plus one for the margin, within the
// format's limit. Internal to this folder.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/data/result_store.h"

namespace kova::saveas {

// The characters of a whole number's decimal text, its sign included:
// counted, not written, as most cells of a result are whole numbers.
inline std::size_t integer_characters(std::int64_t v) {
  std::uint64_t magnitude = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
  std::size_t n = 1 + (v < 0);
  for (; magnitude >= 10000; magnitude /= 10000) n += 4;
  return n + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000);
}

// The code points of UTF-8 text: its bytes but the continuation bytes
// (10xxxxxx), counted eight bytes at a time.
inline std::size_t code_points(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t continuations = 0, at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    // Bit 7 of each byte set where the byte's bit 7 is set and bit 6 is clear.
    continuations += std::size_t(std::popcount(w & kHigh & ~(w << 1)));
  }
  for (; at < text.size(); ++at) continuations += (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  return text.size() - continuations;
}

// The characters a cell shows: the digits of a number, a date's ISO form, a
// text's code points.
inline std::size_t shown_characters(CellView v) {
  if (v.is_null()) return 0;
  if (v.is_integer()) return integer_characters(v.integer());
  if (v.is_text()) return code_points(v.text());
  if (v.is_date()) return v.date().has_time() ? 19 : 10;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v.decimal());
  return r.ec == std::errc() ? std::size_t(r.ptr - buf) : sizeof buf;
}

class ColumnWidths {
 public:
  explicit ColumnWidths(std::size_t columns) : widest_(columns, 0) {}
  void add(std::size_t column, CellView v) { add_characters(column, shown_characters(v)); }
  void add_characters(std::size_t column, std::size_t n) { widest_[column] = std::max(widest_[column], n); }
  // The width of a column in characters, at most max_width.
  std::size_t width(std::size_t column, std::size_t max_width) const {
    return std::clamp<std::size_t>(widest_[column] + 1, 2, max_width);
  }
  std::size_t size() const { return widest_.size(); }

 private:
  std::vector<std::size_t> widest_;
};

}  // namespace kova::saveas
