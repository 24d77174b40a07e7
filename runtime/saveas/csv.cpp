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

// Each kind of cell, with the delimiter before it unless it is the row's
// first: the one place of each rule, for a row of a table and for a row
// written as it comes.
[[gnu::always_inline]] inline void put_null_cell(Sink& sink, bool first, char delimiter) {
  if (!first) sink.put(delimiter);
}

[[gnu::always_inline]] inline void put_integer_cell(Sink& sink, std::int64_t value, bool first, char delimiter) {
  char* at = sink.room(1 + Sink::kIntegerRoom);
  if (!first) *at++ = delimiter;
  sink.advance_to(Sink::integer_digits(at, value));
}

[[gnu::always_inline]] inline void put_decimal_cell(Sink& sink, double value, bool first, char delimiter, const Where& w) {
  if (!first) sink.put(delimiter);
  put_decimal(sink, value, w);
}

[[gnu::always_inline]] inline void put_date_cell(Sink& sink, const Date& value, bool first, char delimiter) {
  if (!first) sink.put(delimiter);
  sink.put(value.iso());
}

// A plain text as it stands, after one look at its bytes; any other checked and quoted where it must be.
[[gnu::always_inline]] inline void put_text_cell(Sink& sink, std::string_view s, bool first, char delimiter, const PlainBytes& plain,
                   const Where& w) {
  if (plain.field(s)) {
    char* at = sink.room(1 + s.size());
    if (!first) *at++ = delimiter;
    std::memcpy(at, s.data(), s.size());
    sink.advance_to(at + s.size());
    return;
  }
  if (!first) sink.put(delimiter);
  check_text(s, kAnyText, w);
  put_field(sink, s, delimiter);
}

// The rows of a delimited file: the headings from the first columns it is
// given, then the rows of a table (write) or the cells of rows as they come
// (the RowWriter's), numbered on in what a refusal says.
class DelimitedWriter final : public RowWriter {
 public:
  DelimitedWriter(std::ostream& out, const Options& options, const Delimited& style)
      : sink_(out), options_(options), style_(style), plain_(style.delimiter) {}

  void write(const Table& table) {
    begin(table);
    // The store's columns of one kind of cell, read straight rather than
    // through a view of each cell (a store of other widths fails its first row).
    std::vector<const StoredColumn*> typed(table.columns.size());
    if (!table.rows.empty() && table.rows.width(0) == table.columns.size())
      for (std::size_t c = 0; c < typed.size(); ++c)
        if (table.rows.column(c).form() != StoredColumn::Form::Values) typed[c] = &table.rows.column(c);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const RowView row = table.rows[r];
      check_row_width(row, rows_ + 1, table, style_.format);
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (typed[c])
          put_stored(*typed[c], r, c);
        else
          put(row[c], c);
      }
      cell_ = row.size();
      end_row();
    }
  }
  void finish() { sink_.flush(); }

  void begin(const Table& columns) override {
    if (started_) return;
    started_ = true;
    columns_ = columns.columns.size();
    if (style_.byte_order_mark) sink_.put("\xEF\xBB\xBF");
    names_ = heading_texts(columns);
    if (!options_.headings) return;
    for (std::size_t c = 0; c < names_.size(); ++c) {
      if (c) sink_.put(style_.delimiter);
      check_text(names_[c], kAnyText, {style_.format, 0, names_[c]});
      put_field(sink_, names_[c], style_.delimiter);
    }
    sink_.put("\r\n");
  }
  void null() override { put_null_cell(sink_, next_cell() == 0, style_.delimiter); }
  void integer(std::int64_t v) override { put_integer_cell(sink_, v, next_cell() == 0, style_.delimiter); }
  void decimal(double v) override {
    const std::size_t c = next_cell();
    put_decimal_cell(sink_, v, c == 0, style_.delimiter, where(c));
  }
  void text(std::string_view v) override {
    const std::size_t c = next_cell();
    put_text_cell(sink_, v, c == 0, style_.delimiter, plain_, where(c));
  }
  void date(const Date& v) override { put_date_cell(sink_, v, next_cell() == 0, style_.delimiter); }
  void end_row() override {
    if (cell_ != columns_) [[unlikely]]
      throw SaveError("row " + std::to_string(rows_ + 1) + ": it has " + std::to_string(cell_) + " cells for " +
                      std::to_string(columns_) + " columns (" + style_.format + ")");
    sink_.put("\r\n");
    sink_.end_record();
    ++rows_;
    cell_ = 0;
  }

 private:
  // The cell being put; a row of more cells than the columns is refused
  // before its extra cell, as a table's is.
  [[gnu::always_inline]] std::size_t next_cell() {
    if (cell_ == columns_) [[unlikely]]
      throw SaveError("row " + std::to_string(rows_ + 1) + ": it has more cells than the " +
                      std::to_string(columns_) + " columns (" + style_.format + ")");
    return cell_++;
  }
  Where where(std::size_t c) const { return {style_.format, rows_ + 1, names_[c]}; }

  void put(CellView v, std::size_t c) {
    const bool first = c == 0;
    const char d = style_.delimiter;
    if (v.is_null()) return put_null_cell(sink_, first, d);
    if (v.is_integer()) return put_integer_cell(sink_, v.integer(), first, d);
    if (v.is_decimal()) return put_decimal_cell(sink_, v.decimal(), first, d, where(c));
    if (v.is_date()) return put_date_cell(sink_, v.date(), first, d);
    put_text_cell(sink_, v.text(), first, d, plain_, where(c));
  }
  void put_stored(const StoredColumn& column, std::size_t r, std::size_t c) {
    const bool first = c == 0;
    const char d = style_.delimiter;
    switch (column.kind(r)) {
      case StoredColumn::Kind::Null:
        return put_null_cell(sink_, first, d);
      case StoredColumn::Kind::Integer:
        return put_integer_cell(sink_, column.integer_at(r), first, d);
      case StoredColumn::Kind::Decimal:
        return put_decimal_cell(sink_, column.decimal_at(r), first, d, where(c));
      case StoredColumn::Kind::Text:
        return put_text_cell(sink_, column.text_at(r), first, d, plain_, where(c));
      case StoredColumn::Kind::Date:
        return put_date_cell(sink_, column.date_at(r), first, d);
    }
  }

  Sink sink_;
  const Options& options_;
  Delimited style_;
  const PlainBytes plain_;
  std::vector<std::string> names_;
  std::size_t columns_ = 0;
  bool started_ = false;
  std::size_t rows_ = 0;  // the rows written
  std::size_t cell_ = 0;  // the cell of the row being written
};

}  // namespace

void write_delimited(std::ostream& out, const Table& table, const Options& options, const Delimited& style) {
  DelimitedWriter writer(out, options, style);
  writer.write(table);
  writer.finish();
}

bool stream_delimited(std::ostream& out, const Options& options, const Delimited& style, const RowSource& rows) {
  DelimitedWriter writer(out, options, style);
  if (!rows(writer)) return false;
  writer.finish();
  return true;
}

}  // namespace text

const text::Delimited kCsv{"CSV", ',', true};

void write_csv(std::ostream& out, const Table& table, const Options& options) {
  text::write_delimited(out, table, options, kCsv);
}

bool stream_csv(std::ostream& out, const Options& options, const RowSource& rows) {
  return text::stream_delimited(out, options, kCsv, rows);
}

}  // namespace kova::saveas
