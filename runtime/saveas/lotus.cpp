// 1-2-3 worksheet records as the published file format fixes them: BOF,
// RANGE, one COLW1 per column, the cells, EOF; each record a little-endian
// type and body length, then the body.
//
// Cells: an integer from -32767 to 32767 is an INTEGER record, any other
// number a NUMBER record (an IEEE double); an integer that a double cannot
// hold exactly fails the save, as does a decimal that is not finite (the
// format has no such number). A subnormal decimal (nearer zero than
// 2.2250738585072014e-308), which LibreOffice reads as an empty cell, is a
// label of its shortest text. Text is a LABEL led by the column's alignment
// prefix (' left, " right, ^ centre); null writes no record. A date is a
// number in the date format D1 (the one both releases define): the day count
// of 1-2-3 (1 is 1 January 1900, and it counts the 29 February 1900 that never
// was), the time of day as its fraction; D1 shows the day, the number keeps
// the time. Readers number the days before 1 March 1900 differently from
// 1-2-3, so such a date is written as a label of its ISO text instead; so is
// a date off the calendar (2009-02-31, 24:00:00), whose serial would be
// another, real day. Each
// column is as wide (COLW1) as its declared width or its widest cell.
//
// Text encoding: the format leaves the bytes above 0x7F to the reader.
// LibreOffice reads them as code page 437, gnumeric as code page 850 (LMBCS
// group 1). A label is written in code page 437 with only the characters that
// code page 850 holds at the same byte: printable ASCII and 81 more (the common
// accented Latin letters, £, ß, ±, the box lines...). Any other character, and
// any control character (readers drop or reinterpret those), fails the save
// with its row and column named (the message says code page 437 for the part
// of it that code page 850 shares); so does a text longer than a label holds.
// Nothing is cut.
//
// The heading row is the one of every type (headings.h); 1-2-3 takes the
// first row of a database range as its field names.
#include "runtime/saveas/lotus.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/saveas/code_pages.h"
#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/date_serial.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/le_buffer.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/text_output.h"

namespace kova::saveas::lotus {

namespace {

enum Opcode : std::uint16_t {
  BOF = 0x00,
  EOF_ = 0x01,
  RANGE = 0x06,
  COLW1 = 0x08,
  INTEGER = 0x0D,
  NUMBER = 0x0E,
  LABEL = 0x0F
};

// Cell format bytes: protected (as 1-2-3 writes every cell) and either the
// sheet's default format or the special format D1 (day-month-year).
constexpr std::uint8_t kDefaultFormat = 0xFF;
constexpr std::uint8_t kDateFormat = 0xF2;

constexpr int kDateWidth = 9;  // "DD-MMM-YY"

// Control characters, which readers drop or reinterpret, are in no label.
int shared_byte(char32_t c) { return c < 0x20 || c == 0x7F ? -1 : byte_in_437_as_850(c); }

bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The length of text as label bytes; *why and false when it cannot be a label.
bool label_length(std::string_view text, std::size_t* length, std::string* why) {
  if (printable_ascii(text)) {
    *length = text.size();
  } else {
    *length = 0;
    try {
      for_each_code_point(text, [&](char32_t c) {
        if (shared_byte(c) < 0) throw SaveError(shown_character(c) + " is not in code page 437");
        ++*length;
      });
    } catch (const SaveError& e) {
      *why = e.what();
      return false;
    }
  }
  if (*length > kMaxLabelText) {
    *why =
        "the text is " + std::to_string(*length) + " characters long, a label holds " + std::to_string(kMaxLabelText);
    return false;
  }
  return true;
}

// The 1-2-3 serial number of a date; none before 1 March 1900 or off the
// calendar (see the top of the file).
bool date_serial(const Date& d, double* serial) {
  if (!is_calendar_date(d) || d.year < 1900 || (d.year == 1900 && d.month < 3)) return false;
  *serial = serial_1900(d);
  return true;
}

std::size_t number_width(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) throw SaveError("no room for the digits of a number");
  return std::size_t(r.ptr - buf);
}

// number_width of an INTEGER cell's value: its digits and sign (where the
// shortest text of the double could be "1e+04", it is as long).
std::size_t integer_width(int i) {
  std::size_t width = i < 0 ? 2 : 1;
  for (unsigned n = unsigned(i < 0 ? -i : i); n >= 10; n /= 10) ++width;
  return width;
}

// What a cell becomes; found once to size the columns and check every cell
// before anything is written, and again to write it. A label is kept as the
// cell's own text and encoded as it is written.
struct Cell {
  enum Kind { None, Integer, Number, Label } kind = None;
  std::uint8_t format = kDefaultFormat;
  std::int16_t integer = 0;
  double number = 0;
  std::string_view text;  // a label's UTF-8 text
  std::string own_text;   // the text of a date or number written as a label
  std::size_t width = 0;  // for a label, its length in bytes
};

// row 0 is the heading row; data rows count from 1.
[[noreturn]] void fail_cell(const Release&, std::size_t row_number, const std::string& column, const std::string& why) {
  throw SaveError(at_cell(column, row_number, why));
}

void make_cell(CellView v, const Release& release, std::size_t row_number, const std::string& column, Cell* cell) {
  auto label = [&](std::string_view text) {
    std::string why;
    if (!label_length(text, &cell->width, &why)) fail_cell(release, row_number, column, why);
    cell->kind = Cell::Label;
    cell->format = kDefaultFormat;
    cell->text = text;
  };
  auto number = [&](double x, std::uint8_t format) {
    cell->kind = Cell::Number;
    cell->number = x;
    cell->format = format;
    cell->width = format == kDateFormat ? kDateWidth : number_width(x);
  };
  cell->kind = Cell::None;
  if (v.is_null()) {
    cell->width = 0;
  } else if (v.is_integer()) {
    std::int64_t i = v.integer();
    if (i >= -32767 && i <= 32767) {
      cell->kind = Cell::Integer;
      cell->integer = std::int16_t(i);
      cell->format = kDefaultFormat;
      cell->width = integer_width(int(i));
    } else if (exact_as_double(i)) {
      number(double(i), kDefaultFormat);
    } else {
      fail_cell(release, row_number, column, "the integer " + std::to_string(i) + " has no exact 1-2-3 number");
    }
  } else if (v.is_decimal()) {
    if (!std::isfinite(v.decimal())) fail_cell(release, row_number, column, "the number is not finite");
    if (std::fpclassify(v.decimal()) == FP_SUBNORMAL) {
      // LibreOffice's import reads a subnormal number as an empty cell; its text keeps it.
      cell->own_text = format_decimal(v.decimal());
      label(cell->own_text);
    } else {
      number(v.decimal(), kDefaultFormat);
    }
  } else if (v.is_date()) {
    double serial = 0;
    if (date_serial(v.date(), &serial)) {
      number(serial, kDateFormat);
    } else {
      cell->own_text = v.date().iso();
      label(cell->own_text);
    }
  } else {
    label(v.text());
  }
}

char label_prefix(Alignment a) {
  switch (a) {
    case Alignment::Right:
      return '"';
    case Alignment::Center:
      return '^';
    default:
      return '\'';
  }
}

// Record bytes, handed to the stream in large blocks.
class RecordWriter {
 public:
  explicit RecordWriter(std::ostream& out) : sink_(out) {}

  void begin(Opcode op, std::size_t body_length) {
    u16(op);
    u16(std::uint16_t(body_length));
  }
  void u8(std::uint8_t v) { sink_.put(char(v)); }
  void u16(std::uint16_t v) {
    u8(std::uint8_t(v));
    u8(std::uint8_t(v >> 8));
  }
  void bytes(std::string_view s) { sink_.put(s); }
  // The bytes of text, checked by label_length, in the label's code page.
  void label_text(std::string_view text) {
    if (printable_ascii(text)) return sink_.put(text);
    for_each_code_point(text, [&](char32_t c) { sink_.put(char(shared_byte(c))); });
  }
  void end_record() { sink_.end_record(); }
  void flush() { sink_.flush(); }

 private:
  text::Sink sink_;
};

// A cell record is assembled whole and handed on in one piece: a sheet is
// mostly these.
void write_cell(RecordWriter& w, const Cell& cell, int col, int row, char prefix) {
  char record[4 + 13];
  auto head = [&](Opcode op, std::size_t body_length) {
    store_u16(record, op);
    store_u16(record + 2, unsigned(body_length));
    record[4] = char(cell.format);
    store_u16(record + 5, unsigned(col));
    store_u16(record + 7, unsigned(row));
  };
  switch (cell.kind) {
    case Cell::None:
      return;
    case Cell::Integer:
      head(INTEGER, 7);
      store_u16(record + 9, std::uint16_t(cell.integer));
      w.bytes({record, 11});
      break;
    case Cell::Number: {
      head(NUMBER, 13);
      std::uint64_t bits;
      std::memcpy(&bits, &cell.number, sizeof bits);
      store_u32(record + 9, std::uint32_t(bits));
      store_u32(record + 13, std::uint32_t(bits >> 32));
      w.bytes({record, 17});
      break;
    }
    case Cell::Label:
      head(LABEL, 5 + 1 + cell.width + 1);
      record[9] = prefix;
      w.bytes({record, 10});
      w.label_text(cell.text);
      w.u8(0);
      break;
  }
  w.end_record();
}

void check_size(const Table& table, const Options& options, const Release& release) {
  std::size_t rows = table.rows.size() + (options.headings ? 1 : 0);
  if (table.columns.size() > std::size_t(release.max_columns))
    throw SaveError(std::string(release.name) + " holds at most " + std::to_string(release.max_columns) +
                    " columns; the result has " + std::to_string(table.columns.size()));
  if (rows > std::size_t(release.max_rows))
    throw SaveError(std::string(release.name) + " holds at most " + std::to_string(release.max_rows) +
                    " rows, headings included; the result needs " + std::to_string(rows));
  for (std::size_t r = 0; r < table.rows.size(); ++r) text::check_row_width(table.rows[r], r + 1, table, release.name);
}

}  // namespace

void write_worksheet(std::ostream& out, const Table& table, const Options& options, const Release& release) {
  check_size(table, options, release);
  const std::size_t ncols = table.columns.size();
  const int first_data_row = options.headings ? 1 : 0;
  const std::vector<std::string> names = heading_texts(table);
  // Kept for the whole save: a label cell refers to its value's text.
  const std::vector<Value> headings(names.begin(), names.end());

  // First pass: every cell is checked and the columns sized before a byte is written.
  std::vector<std::size_t> widths(ncols, 0);
  Cell cell;
  for (std::size_t c = 0; c < ncols; ++c) {
    widths[c] = std::size_t(std::max(table.columns[c].width, 0));
    if (options.headings) {
      make_cell(headings[c], release, 0, names[c], &cell);
      widths[c] = std::max(widths[c], cell.width);
    }
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    for (std::size_t c = 0; c < ncols; ++c) {
      make_cell(row[c], release, r + 1, names[c], &cell);
      widths[c] = std::max(widths[c], cell.width);
    }
  }

  RecordWriter w(out);
  w.begin(BOF, 2);
  w.u16(release.version);
  std::size_t sheet_rows = table.rows.size() + first_data_row;
  w.begin(RANGE, 8);
  if (ncols == 0 || sheet_rows == 0) {
    // An empty range starts at column -1.
    w.u16(0xFFFF), w.u16(0), w.u16(0), w.u16(0);
  } else {
    w.u16(0), w.u16(0), w.u16(std::uint16_t(ncols - 1)), w.u16(std::uint16_t(sheet_rows - 1));
  }
  for (std::size_t c = 0; c < ncols; ++c) {
    w.begin(COLW1, 3);
    w.u16(std::uint16_t(c));
    w.u8(std::uint8_t(std::clamp<std::size_t>(widths[c] + 1, 1, std::size_t(release.max_column_width))));
  }
  w.end_record();

  std::vector<char> prefixes(ncols);
  for (std::size_t c = 0; c < ncols; ++c) prefixes[c] = label_prefix(table.columns[c].alignment);
  for (std::size_t c = 0; c < ncols && options.headings; ++c) {
    make_cell(headings[c], release, 0, names[c], &cell);
    write_cell(w, cell, int(c), 0, prefixes[c]);
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    RowView row = table.rows[r];
    for (std::size_t c = 0; c < ncols; ++c) {
      make_cell(row[c], release, r + 1, names[c], &cell);
      write_cell(w, cell, int(c), int(r) + first_data_row, prefixes[c]);
    }
  }
  w.begin(EOF_, 0);
  w.flush();
}

}  // namespace kova::saveas::lotus
