#pragma once
// What the text save types (CSV, tab-separated text, HTML, SQL, DIF, SYLK)
// share: a block-buffered sink, the checks that keep a text from being
// written in a form its reader would garble, and the texts of numbers and
// headings. Internal to this folder.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/saveas.h"

namespace kova::saveas::text {

// Collects output in memory and hands it to the stream in large blocks: one
// ostream call per block, not one per cell, and never the whole file.
// on_block, when given, sees each block just before the stream does. A
// writer may also put bytes straight into the block: room(n) gives where n
// bytes go, advance_to(end) keeps what it wrote there.
class Sink {
 public:
  explicit Sink(std::ostream& out, std::function<void(std::string_view)> on_block = {})
      : out_(out), on_block_(std::move(on_block)) {
    buf_.resize(kBlock + kBlock / 4);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }
  void put_integer(std::int64_t v) {
    char* at = room(kIntegerRoom);
    advance_to(integer_digits(at, v));
  }
  char* room(std::size_t n) {
    if (buf_.size() - used_ < n) [[unlikely]]
      grow(n);
    return buf_.data() + used_;
  }
  void advance_to(char* end) { used_ = static_cast<std::size_t>(end - buf_.data()); }
  // The digits of v at `at`, which has room for kIntegerRoom bytes; returns their end.
  static constexpr std::size_t kIntegerRoom = 24;
  static char* integer_digits(char* at, std::int64_t v) {
    // Most cells are counts under a hundred: written here, without the call.
    if (static_cast<std::uint64_t>(v) < 10) {
      *at = static_cast<char>('0' + v);
      return at + 1;
    }
    if (static_cast<std::uint64_t>(v) < 100) {
      at[0] = static_cast<char>('0' + v / 10);
      at[1] = static_cast<char>('0' + v % 10);
      return at + 2;
    }
    auto r = std::to_chars(at, at + kIntegerRoom, v);
    if (r.ec != std::errc()) throw SaveError("no room for the digits of a number");
    return r.ptr;
  }
  // Called between records; passes the block on once it is big enough.
  void end_record() {
    if (used_ >= kBlock) flush();
  }
  void flush() {
    const std::string_view block(buf_.data(), used_);
    if (on_block_) on_block_(block);
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
    used_ = 0;
    if (!out_) throw SaveError("writing the file failed");
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  // Only a text longer than the block's spare room needs it.
  [[gnu::noinline]] void grow(std::size_t n) { buf_.resize(std::max(buf_.size() * 2, used_ + n)); }

  std::ostream& out_;
  std::function<void(std::string_view)> on_block_;
  std::string buf_;  // its first used_ bytes are the output
  std::size_t used_ = 0;
};

// Writes s with each character for which escape(c) gives a text replaced by
// that text; the runs between pass through whole.
template <class Out, class Escape>
void put_escaped(Out& out, std::string_view s, Escape escape) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* replacement = escape(s[i]);
    if (!replacement) continue;
    out.put(s.substr(from, i - from));
    out.put(replacement);
    from = i + 1;
  }
  out.put(s.substr(from));
}

// Writes s between quotes, every inner quote doubled: the quoting of CSV,
// SQL strings and identifiers, and DIF strings.
template <class Out>
void put_quoted(Out& out, std::string_view s, char quote) {
  const char* doubled = quote == '"' ? "\"\"" : "''";
  out.put(quote);
  put_escaped(out, s, [&](char c) { return c == quote ? doubled : nullptr; });
  out.put(quote);
}

// Which characters besides valid UTF-8 a format can carry in a text. NUL is
// never allowed: several readers cut a text there or stop.
struct CharRule {
  std::uint32_t allowed_controls;  // bit n set: U+000n..U+001F may appear as is
  bool html_text;                  // also refuse DEL, C1 controls and noncharacters
};

constexpr std::uint32_t bit(int c) { return std::uint32_t{1} << c; }
constexpr CharRule kAnyText{~bit(0), false};
constexpr CharRule kTabOnly{bit('\t'), false};
constexpr CharRule kHtmlText{bit('\t') | bit('\n') | bit('\f') | bit('\r'), true};

// Whether the rule lets the character c stand as it is.
inline bool allowed_character(char32_t c, const CharRule& rule) {
  if (c >= 0x20 && c < 0x7F) return true;
  if (c < 0x20) return rule.allowed_controls & bit(static_cast<int>(c));
  if (!rule.html_text) return true;
  if (c >= 0x7F && c <= 0x9F) return false;
  return !((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE);
}

// What a message calls a character that allowed_character refuses.
inline std::string refused_character(char32_t c) {
  if (c == 0) return "a NUL character";
  if (c == '\n' || c == '\r') return "a line break";
  if (c > 0x9F) return "a Unicode noncharacter";
  char buf[40];
  std::snprintf(buf, sizeof buf, "the control character U+%04X", unsigned(c));
  return buf;
}

// Why s cannot be written under rule, or the empty text when it can: the
// first refused character, or bytes before it that are not UTF-8.
inline std::string text_problem(std::string_view s, const CharRule& rule) {
  // Most texts are printable ASCII throughout, which every rule allows.
  auto plain = std::find_if(s.begin(), s.end(), [](char c) { return c < 0x20 || c >= 0x7F; });
  if (plain == s.end()) return {};
  s.remove_prefix(static_cast<std::size_t>(plain - s.begin()));
  std::string why;
  try {
    for_each_code_point(s, [&](char32_t c) {
      if (!allowed_character(c, rule) && why.empty()) why = refused_character(c);
    });
  } catch (const SaveError&) {
    if (why.empty()) why = "bytes that are not UTF-8";
  }
  return why;
}

// Where a cell sits, for the message of a failed save. Row 0 is the heading
// row; data rows count from 1.
struct Where {
  const char* format;
  std::size_t row;
  const std::string& column;
};

[[noreturn]] inline void fail_at(const Where& w, const std::string& why) {
  throw SaveError(at_cell(w.column, w.row, why));
}

inline void check_text(std::string_view s, const CharRule& rule, const Where& w) {
  if (auto why = text_problem(s, rule); !why.empty()) fail_at(w, "it has " + why);
}

// The title of the table, checked like a cell.
inline void check_title(std::string_view s, const CharRule& rule, const char* format) {
  if (auto why = text_problem(s, rule); !why.empty())
    throw SaveError(std::string("the table title (") + format + "): it has " + why);
}

// A decimal as format_decimal writes it; infinities and NaN have no number
// text that the readers of these formats take back, so they fail the save.
inline void put_decimal(Sink& sink, double v, const Where& w) {
  if (!std::isfinite(v)) fail_at(w, "the number is not finite");
  sink.put(format_decimal(v));
}

inline void put_number(Sink& sink, CellView v, const Where& w) {
  if (v.is_integer())
    sink.put_integer(v.integer());
  else
    put_decimal(sink, v.decimal(), w);
}

// A row with more or fewer cells than the table has columns would shift or
// lose cells in every format; refuse it.
inline void check_row_width(RowView row, std::size_t index, const Table& table, const char* format) {
  if (row.size() != table.columns.size())
    throw SaveError("row " + std::to_string(index) + ": it has " + std::to_string(row.size()) + " cells for " +
                    std::to_string(table.columns.size()) + " columns (" + format + ")");
}

using saveas::heading_texts;

// CSV and tab-separated text differ only in these.
struct Delimited {
  const char* format;
  char delimiter;
  bool byte_order_mark;
};

void write_delimited(std::ostream& out, const Table& table, const Options& options, const Delimited& style);
// The same a block at a time (write_streamed); false when the source returned false.
bool stream_delimited(std::ostream& out, const Options& options, const Delimited& style, const RowSource& rows);

}  // namespace kova::saveas::text
