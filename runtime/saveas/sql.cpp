// The SQL save type: one INSERT statement per row.
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// One INSERT statement per row and nothing else (no CREATE TABLE, no
// transaction), so that the file loads into an existing table of those
// columns with sqlite3 or psql:
//   INSERT INTO "title" ("col1", "col2") VALUES (1, 'text', NULL);
// The table name is the table's title and the columns are the unique column
// names, both as double-quoted identifiers (inner quotes doubled), so any
// name is safe and its letter case is kept. Texts and dates are
// single-quoted with inner quotes doubled; a backslash is an ordinary
// character in standard SQL strings. The sqlite3 shell drops a CR that ends a
// line it reads, so a CR LF inside a text is written as 'a<CR>' || '<LF>b':
// the line then ends after a quote and the CR stays. No heading row: the
// names are in every statement.

namespace kova::saveas {

namespace {

constexpr const char* kFormat = "SQL";

// Collects the statement head, which is built once and copied per row.
struct StringOut {
  std::string text;
  void put(char c) { text.push_back(c); }
  void put(std::string_view s) { text.append(s); }
};

void put_text(text::Sink& sink, std::string_view s) {
  for (std::size_t from = 0;;) {
    auto crlf = s.find("\r\n", from);
    if (crlf == std::string_view::npos) return text::put_quoted(sink, s.substr(from), '\'');
    text::put_quoted(sink, s.substr(from, crlf + 1 - from), '\'');
    sink.put(" || ");
    from = crlf + 1;
  }
}

void put_cell(text::Sink& sink, CellView v, const text::Where& w) {
  if (v.is_null()) {
    sink.put("NULL");
  } else if (v.is_number()) {
    text::put_number(sink, v, w);
  } else if (v.is_date()) {
    sink.put('\'');
    sink.put(v.date().iso());
    sink.put('\'');
  } else {
    text::check_text(v.text(), text::kAnyText, w);
    put_text(sink, v.text());
  }
}

// "INSERT INTO "t" ("a", "b") VALUES (", the same for every row.
std::string statement_head(const Table& table, const std::vector<std::string>& names) {
  if (table.title.empty()) throw SaveError("SQL needs a table name: the table has no title");
  if (names.empty()) throw SaveError("SQL cannot hold a table without columns");
  text::check_title(table.title, text::kAnyText, kFormat);
  StringOut head;
  head.put("INSERT INTO ");
  text::put_quoted(head, table.title, '"');
  head.put(" (");
  for (std::size_t c = 0; c < names.size(); ++c) {
    text::check_text(names[c], text::kAnyText, {kFormat, 0, names[c]});
    if (c) head.put(", ");
    text::put_quoted(head, names[c], '"');
  }
  head.put(") VALUES (");
  return head.text;
}

}  // namespace

void write_sql(std::ostream& out, const Table& table, const Options&) {
  auto names = text::heading_texts(table);
  const std::string head = statement_head(table, names);
  text::Sink sink(out);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    text::check_row_width(row, r + 1, table, kFormat);
    sink.put(head);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) sink.put(", ");
      put_cell(sink, row[c], {kFormat, r + 1, names[c]});
    }
    sink.put(");\n");
    sink.end_record();
  }
  sink.flush();
}

}  // namespace kova::saveas
