// The symbolic link (SYLK) save type.
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// SYLK: an ID record, a B record with the sheet's bounds, one C record per
// cell that is not null (C;Y<row>;X<column>;K<value>), then E. Records end in
// CRLF. A number is written bare after K, a text or date in quotes. Inside a
// text a semicolon is doubled, as the grammar has it, and a quote stands as
// it is (the text runs to the quote that ends the field). A whole number that
// a double cannot hold (past 2^53) is written as the text of its digits, as
// the Excel type does: readers would round the bare number.
//
// A record must not hold a line break, and no escape of one reads back in
// both readers: gnumeric reads a file line by line and drops ESC before
// anything but 'N'; LibreOffice reads ESC ' ' ':' as LF but leaves
// ESC ' ' '=' (CR) as it stands. So a text with a line break fails the save,
// naming its cell, as do other control characters but tab.
//
// The format carries no character set: readers take the system one. The file
// is UTF-8, which LibreOffice reads on a UTF-8 system; no single-byte page
// could hold every text these tables hold.

namespace kova::saveas {

namespace {

constexpr const char* kFormat = "SYLK";

const char* escape(char c) { return c == ';' ? ";;" : nullptr; }

void put_text(text::Sink& sink, std::string_view s) {
  sink.put('"');
  text::put_escaped(sink, s, escape);
  sink.put('"');
}

void put_cell_head(text::Sink& sink, std::size_t row, std::size_t column) {
  sink.put("C;Y");
  sink.put_integer(static_cast<std::int64_t>(row));
  sink.put(";X");
  sink.put_integer(static_cast<std::int64_t>(column));
  sink.put(";K");
}

void put_cell(text::Sink& sink, CellView v, std::size_t sheet_row, std::size_t column, const text::Where& w) {
  if (v.is_null()) return;
  if (v.is_text()) text::check_text(v.text(), text::kTabOnly, w);
  put_cell_head(sink, sheet_row, column);
  if (v.is_integer() && !exact_as_double(v.integer()))
    put_text(sink, v.as_text());
  else if (v.is_number())
    text::put_number(sink, v, w);
  else if (v.is_date())
    put_text(sink, v.date().iso());
  else
    put_text(sink, v.text());
  sink.put("\r\n");
}

}  // namespace

void write_sylk(std::ostream& out, const Table& table, const Options& options) {
  auto names = text::heading_texts(table);
  text::Sink sink(out);
  std::size_t first = options.headings ? 2 : 1;  // sheet row of the first data row
  sink.put("ID;PKOVA\r\nB;Y");
  sink.put_integer(static_cast<std::int64_t>(table.rows.size() + first - 1));
  sink.put(";X");
  sink.put_integer(static_cast<std::int64_t>(names.size()));
  sink.put("\r\n");
  if (options.headings) {
    for (std::size_t c = 0; c < names.size(); ++c) put_cell(sink, Value(names[c]), 1, c + 1, {kFormat, 0, names[c]});
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    text::check_row_width(row, r + 1, table, kFormat);
    for (std::size_t c = 0; c < row.size(); ++c) put_cell(sink, row[c], r + first, c + 1, {kFormat, r + 1, names[c]});
    sink.end_record();
  }
  sink.put("E\r\n");
  sink.flush();
}

}  // namespace kova::saveas
