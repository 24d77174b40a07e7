// The comma-separated save type, and the delimited writing it shares with the text type.
#include <cstdint>
#include <cstring>

#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// Comma-separated values as RFC 4180 has them: CRLF after every record, a
// field quoted when it holds the delimiter, a quote or a line break, inner
// quotes doubled. Numbers and dates go unquoted, a null is an empty field and
// an empty text is "" so that the two stay apart. The file is UTF-8 with a
// byte-order mark, which is how spreadsheets tell UTF-8 from the ANSI page.

namespace kova::saveas {

namespace text {

namespace {

bool needs_quotes(std::string_view s, char delimiter) {
  if (s.empty()) return true;
  for (char c : s)
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void put_field(Sink& sink, std::string_view s, char delimiter) {
  if (needs_quotes(s, delimiter))
    put_quoted(sink, s, '"');
  else
    sink.put(s);
}

// Printable ASCII without the delimiter or a quote, as most texts are: fit
// for every rule and written as they stand, after one look at each byte, or
// at each eight bytes of a longer text.
class PlainBytes {
 public:
  explicit PlainBytes(char delimiter) : delimiter_(delimiter) {
    for (int c = 0x20; c < 0x7F; ++c) plain_[c] = c != static_cast<unsigned char>(delimiter) && c != '"';
  }
  bool field(std::string_view s) const {
    if (s.size() < 8) {
      for (unsigned char c : s)
        if (!plain_[c]) return false;
      return !s.empty();
    }
    // The last word may overlap the one before it.
    for (std::size_t at = 0;; at += 8) {
      if (at > s.size() - 8) at = s.size() - 8;
      std::uint64_t word;
      std::memcpy(&word, s.data() + at, 8);
      if (!plain(word)) return false;
      if (at == s.size() - 8) return true;
    }
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = kOnes * 0x80;
  // Whether a byte of the word is below n (n at most 0x80), or equal to c.
  static std::uint64_t below(std::uint64_t word, unsigned n) { return (word - kOnes * n) & ~word & kHigh; }
  static std::uint64_t equal(std::uint64_t word, char c) {
    return below(word ^ (kOnes * static_cast<unsigned char>(c)), 1);
  }
  // Every byte from 0x20 to 0x7E, none the delimiter or a quote.
  bool plain(std::uint64_t word) const {
    return !((word & kHigh) | below(word, 0x20) | equal(word, 0x7F) | equal(word, delimiter_) | equal(word, '"'));
  }
  char delimiter_;
  bool plain_[256] = {};
};

void put_cell(Sink& sink, CellView v, const Where& w, char delimiter, const PlainBytes& plain) {
  if (v.is_null()) return;
  if (v.is_number()) return put_number(sink, v, w);
  if (v.is_date()) return sink.put(v.date().iso());
  const std::string_view s = v.text();
  if (plain.field(s)) return sink.put(s);
  check_text(s, kAnyText, w);
  put_field(sink, s, delimiter);
}

// A whole number, or a text already known to be plain, with the delimiter
// before it unless it is the row's first.
void put_plain_integer(Sink& sink, std::int64_t value, bool first, char delimiter) {
  char* at = sink.room(1 + Sink::kIntegerRoom);
  if (!first) *at++ = delimiter;
  sink.advance_to(Sink::integer_digits(at, value));
}

void put_plain_text(Sink& sink, std::string_view s, bool first, char delimiter) {
  char* at = sink.room(1 + s.size());
  if (!first) *at++ = delimiter;
  std::memcpy(at, s.data(), s.size());
  sink.advance_to(at + s.size());
}

// A whole number or a plain text, most cells, put straight into the sink.
// False for any other cell, which put_cell writes.
bool put_common_cell(Sink& sink, CellView v, bool first, char delimiter, const PlainBytes& plain) {
  if (v.is_integer()) {
    put_plain_integer(sink, v.integer(), first, delimiter);
    return true;
  }
  if (!v.is_text() || !plain.field(v.text())) return false;
  put_plain_text(sink, v.text(), first, delimiter);
  return true;
}

// The same for a cell of a column of the store, with a null too.
bool put_typed_cell(Sink& sink, const StoredColumn& column, std::size_t r, bool first, char delimiter,
                    const PlainBytes& plain) {
  switch (column.kind(r)) {
    case StoredColumn::Kind::Null:
      if (!first) sink.put(delimiter);
      return true;
    case StoredColumn::Kind::Integer:
      put_plain_integer(sink, column.integer_at(r), first, delimiter);
      return true;
    case StoredColumn::Kind::Text: {
      const std::string_view s = column.text_at(r);
      if (!plain.field(s)) return false;
      put_plain_text(sink, s, first, delimiter);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void write_delimited(std::ostream& out, const Table& table, const Options& options, const Delimited& style) {
  Sink sink(out);
  if (style.byte_order_mark) sink.put("\xEF\xBB\xBF");
  auto names = heading_texts(table);
  if (options.headings) {
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (c) sink.put(style.delimiter);
      check_text(names[c], kAnyText, {style.format, 0, names[c]});
      put_field(sink, names[c], style.delimiter);
    }
    sink.put("\r\n");
  }
  const PlainBytes plain(style.delimiter);
  // The store's columns of one kind of cell, read straight rather than
  // through a view of each cell (a store of other widths fails its first row).
  std::vector<const StoredColumn*> typed(table.columns.size());
  if (!table.rows.empty() && table.rows.width(0) == table.columns.size())
    for (std::size_t c = 0; c < typed.size(); ++c)
      if (table.rows.column(c).form() != StoredColumn::Form::Values) typed[c] = &table.rows.column(c);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    check_row_width(row, r + 1, table, style.format);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (typed[c] && put_typed_cell(sink, *typed[c], r, c == 0, style.delimiter, plain)) continue;
      const CellView v = row[c];
      if (put_common_cell(sink, v, c == 0, style.delimiter, plain)) continue;
      if (c) sink.put(style.delimiter);
      put_cell(sink, v, {style.format, r + 1, names[c]}, style.delimiter, plain);
    }
    sink.put("\r\n");
    sink.end_record();
  }
  sink.flush();
}

}  // namespace text

void write_csv(std::ostream& out, const Table& table, const Options& options) {
  text::write_delimited(out, table, options, {"CSV", ',', true});
}

}  // namespace kova::saveas
