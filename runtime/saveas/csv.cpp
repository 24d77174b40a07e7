// The comma-separated save type, and the delimited writing it shares with the text type.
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
// for every rule and written as they stand, after one look at each byte.
bool plain_field(std::string_view s, char delimiter) {
  for (char c : s)
    if (c < 0x20 || c >= 0x7F || c == delimiter || c == '"') return false;
  return !s.empty();
}

void put_cell(Sink& sink, CellView v, const Where& w, char delimiter) {
  if (v.is_null()) return;
  if (v.is_number()) return put_number(sink, v, w);
  if (v.is_date()) return sink.put(v.date().iso());
  const std::string_view s = v.text();
  if (plain_field(s, delimiter)) return sink.put(s);
  check_text(s, kAnyText, w);
  put_field(sink, s, delimiter);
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
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    check_row_width(row, r + 1, table, style.format);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) sink.put(style.delimiter);
      put_cell(sink, row[c], {style.format, r + 1, names[c]}, style.delimiter);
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
