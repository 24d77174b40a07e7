// The HTML table save type.
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// An HTML5 document holding one table: the headings in thead (when asked
// for), one tr per row in tbody, a null as an empty cell. Every text is
// escaped. A line break in a value stays a line break in the text; HTML reads
// any line break back as LF, so a CR LF pair comes back as LF. Characters
// that HTML does not allow in a document (controls other than whitespace,
// noncharacters) fail the save.

namespace kova::saveas {

namespace {

constexpr const char* kFormat = "HTML";

const char* entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

void put_escaped(text::Sink& sink, std::string_view s) { text::put_escaped(sink, s, entity); }

void put_cell(text::Sink& sink, CellView v, const text::Where& w) {
  sink.put("<td>");
  if (v.is_number()) {
    text::put_number(sink, v, w);
  } else if (v.is_date()) {
    sink.put(v.date().iso());
  } else if (v.is_text()) {
    text::check_text(v.text(), text::kHtmlText, w);
    put_escaped(sink, v.text());
  }
  sink.put("</td>");
}

void put_head(text::Sink& sink, const std::vector<std::string>& names) {
  sink.put("<thead>\n<tr>");
  for (const auto& name : names) {
    text::check_text(name, text::kHtmlText, {kFormat, 0, name});
    sink.put("<th>");
    put_escaped(sink, name);
    sink.put("</th>");
  }
  sink.put("</tr>\n</thead>\n");
}

}  // namespace

void write_htm(std::ostream& out, const Table& table, const Options& options) {
  text::check_title(table.title, text::kHtmlText, kFormat);
  text::Sink sink(out);
  sink.put("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
  // A document title must not be empty.
  put_escaped(sink, table.title.empty() ? std::string_view("Table") : std::string_view(table.title));
  sink.put("</title>\n</head>\n<body>\n<table>\n");
  auto names = text::heading_texts(table);
  if (options.headings) put_head(sink, names);
  sink.put("<tbody>\n");
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    text::check_row_width(row, r + 1, table, kFormat);
    sink.put("<tr>");
    for (std::size_t c = 0; c < row.size(); ++c) put_cell(sink, row[c], {kFormat, r + 1, names[c]});
    sink.put("</tr>\n");
    sink.end_record();
  }
  sink.put("</tbody>\n</table>\n</body>\n</html>\n");
  sink.flush();
}

}  // namespace kova::saveas
