// The data interchange (DIF) save type.
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// Data Interchange Format as its standard lays it out: the header items
// TABLE (version 1 and the title), VECTORS (the column count), TUPLES (the
// row count, headings included) and DATA, then each row as a BOT directive
// followed by its values, then EOD. A number is "0,value" over V; a text,
// date or null is "1,0" over the quoted string (inner quotes doubled, a null
// as ""); the headings are the first tuple. Lines end in CRLF.
//
// A whole number that a double cannot hold (past 2^53) is written as the
// string of its digits, as the Excel type does, since readers would round the
// bare number; so is a subnormal decimal (nearer zero than 2.2250738585072014e-308),
// which LibreOffice's DIF import reads as 0. gnumeric reads both strings back
// as the numbers, LibreOffice as texts of every digit.
//
// A DIF string is exactly one line and the standard has no escape, so a text
// holding a line break (or another control character but tab) fails the
// save. The format names no character set; the file is UTF-8, which no
// single-byte page could replace for these tables. LibreOffice asks for the
// character set when it opens a DIF file (filter option "DIF:76" is UTF-8).

namespace kova::saveas {

namespace {

constexpr const char* kFormat = "DIF";

void put_string(text::Sink& sink, std::string_view s) {
  sink.put("1,0\r\n");
  text::put_quoted(sink, s, '"');
  sink.put("\r\n");
}

// topic, then "0,number", then the item's quoted string.
void put_header_item(text::Sink& sink, const char* topic, std::int64_t number, std::string_view string) {
  sink.put(topic);
  sink.put("\r\n0,");
  sink.put_integer(number);
  sink.put("\r\n");
  text::put_quoted(sink, string, '"');
  sink.put("\r\n");
}

// Whether a bare number would read back as another (see the top of the file).
bool number_as_string(CellView v) {
  if (v.is_integer()) return !exact_as_double(v.integer());
  return v.is_decimal() && std::fpclassify(v.decimal()) == FP_SUBNORMAL;
}

void put_cell(text::Sink& sink, CellView v, const text::Where& w) {
  if (number_as_string(v)) {
    put_string(sink, v.as_text());
  } else if (v.is_number()) {
    sink.put("0,");
    text::put_number(sink, v, w);
    sink.put("\r\nV\r\n");
  } else if (v.is_date()) {
    put_string(sink, v.date().iso());
  } else if (v.is_text()) {
    text::check_text(v.text(), text::kTabOnly, w);
    put_string(sink, v.text());
  } else {
    put_string(sink, {});
  }
}

}  // namespace

void write_dif(std::ostream& out, const Table& table, const Options& options) {
  text::check_title(table.title, text::kTabOnly, kFormat);
  auto names = text::heading_texts(table);
  text::Sink sink(out);
  auto tuples = static_cast<std::int64_t>(table.rows.size()) + (options.headings ? 1 : 0);
  put_header_item(sink, "TABLE", 1, table.title);
  put_header_item(sink, "VECTORS", static_cast<std::int64_t>(names.size()), {});
  put_header_item(sink, "TUPLES", tuples, {});
  put_header_item(sink, "DATA", 0, {});
  if (options.headings) {
    sink.put("-1,0\r\nBOT\r\n");
    for (const auto& name : names) {
      text::check_text(name, text::kTabOnly, {kFormat, 0, name});
      put_string(sink, name);
    }
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    text::check_row_width(row, r + 1, table, kFormat);
    sink.put("-1,0\r\nBOT\r\n");
    for (std::size_t c = 0; c < row.size(); ++c) put_cell(sink, row[c], {kFormat, r + 1, names[c]});
    sink.end_record();
  }
  sink.put("-1,0\r\nEOD\r\n");
  sink.flush();
}

}  // namespace kova::saveas
