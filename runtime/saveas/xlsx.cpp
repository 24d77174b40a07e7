// Excel 2007 workbook (Office Open XML), written with libxlsxwriter (Debian's
// libxlsxwriter-dev) in its constant-memory mode: each row goes to the
// library's temporary file as soon as the next one starts, so memory stays
// flat however long the result. The library writes a file by name; the
// workbook is made in a temporary file of its own and then copied to the
// stream, so that this type is saved like every other.
//
// The cells as in the Excel 97-2003 type (xls.cpp): texts in full Unicode,
// integers as numbers up to 2^53 and as the text of their digits beyond,
// decimals as numbers (NaN and infinity fail the save; one that needs 17
// digits, which the library does not write, as the text of them), dates as numbers
// with the format yyyy-mm-dd (or yyyy-mm-dd hh:mm:ss with a time of day), or
// as ISO text where workbook_date_serial says so; null and the empty text
// write no cell. Each column is as wide as its widest cell.
//
// A worksheet holds 1,048,576 rows; further rows continue on further sheets
// named like the first with "2", "3"... appended, each led by the heading
// row again. More than 16,384 columns, a text longer than a cell's 32,767
// characters, or one with a character that XML cannot carry (NUL and the
// other controls but tab and line breaks) fails the save, naming the cell.
// A text that spells one of the format's own escapes ("_x0041_") has its
// underscore escaped, so that readers show it as it was.
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/column_widths.h"
#include "runtime/saveas/date_serial.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/sheet_names.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxRows = LXW_ROW_MAX;
constexpr std::size_t kMaxColumns = LXW_COL_MAX;
constexpr std::size_t kMaxTextUnits = 32767;
constexpr std::size_t kMaxColumnWidth = 255;  // characters

// A file in the system's temporary folder, removed with this object.
class TemporaryFile {
 public:
  TemporaryFile() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kova-xlsx-" + std::to_string(rd()) + std::to_string(rd()) + ".xlsx");
  }
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void check(lxw_error e, const char* what) {
  if (e != LXW_NO_ERROR) throw SaveError(std::string(what) + ": " + lxw_strerror(e));
}

// Why the text cannot be a cell, or the empty text when it can.
std::string text_problem(std::string_view text) {
  bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (printable && text.size() <= kMaxTextUnits) return {};
  std::size_t units = 0;
  std::string why;
  try {
    for_each_code_point(text, [&](char32_t c) {
      units += c >= 0x10000 ? 2 : 1;
      if (why.empty() && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        why = "the control character " + code_point_name(c) + " has no form in a workbook's XML";
    });
  } catch (const SaveError& e) {
    return e.what();
  }
  if (!why.empty()) return why;
  if (units > kMaxTextUnits)
    return "text of " + std::to_string(units) + " characters is longer than a cell's " + std::to_string(kMaxTextUnits);
  return {};
}

// The library writes a number with 16 significant digits, which every
// double of up to 16 digits survives; one that needs 17 keeps them as text.
constexpr int kLibraryDigits = 16;

std::string shortest_text(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) throw SaveError("a number has no text");
  return std::string(buf, r.ptr);
}

int significant_digits(std::string_view number) {
  int digits = 0, zeros = 0;
  bool leading = true;
  for (char c : number) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    // Zeros before the exponent or the end stand for nothing.
    c == '0' ? ++zeros : (digits += zeros + 1, zeros = 0);
  }
  return digits;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text with the underscore of every "_xHHHH_" in it written as _x005F_,
// which readers turn back into the underscore.
std::string escape_escapes(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at + 1)) {
    bool escape = at + 7 <= text.size() && text[at + 6] == '_' && hex_digit(text[at + 2]) && hex_digit(text[at + 3]) &&
                  hex_digit(text[at + 4]) && hex_digit(text[at + 5]);
    if (!escape) continue;
    out.append(text.substr(from, at - from)).append("_x005F_");
    from = at + 1;
  }
  return from == 0 ? std::string(text) : out.append(text.substr(from));
}

std::string utf8_of(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    append_utf8(out, c);
  }
  return out;
}

class Workbook {
 public:
  explicit Workbook(const fs::path& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.string().c_str(), &options);
    if (!book_) throw SaveError("the workbook could not be created");
    try {
      // Created today, to the day as a dBASE header dates its table: the
      // same rows saved on the same day give the same file.
      lxw_doc_properties properties{};
      const std::time_t now = std::time(nullptr);
      properties.created = now - now % 86400;
      check(workbook_set_properties(book_, &properties), "setting the workbook's date failed");
      date_ = number_format("yyyy-mm-dd");
      date_time_ = number_format("yyyy-mm-dd hh:mm:ss");
    } catch (...) {
      lxw_workbook_free(book_);
      throw;
    }
  }
  // A workbook not closed (a refused cell) is dropped without being written.
  ~Workbook() {
    if (book_) lxw_workbook_free(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_worksheet* add_sheet(const std::string& name) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (!sheet) throw SaveError("the worksheet " + name + " could not be added");
    return sheet;
  }
  void close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    check(workbook_close(book), "writing the workbook failed");
  }
  lxw_format* date(const Date& d) const { return d.has_time() ? date_time_ : date_; }

 private:
  lxw_format* number_format(const char* code) {
    lxw_format* f = workbook_add_format(book_);
    if (!f) throw SaveError("out of memory for a cell format");
    format_set_num_format(f, code);
    return f;
  }

  lxw_workbook* book_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* date_time_ = nullptr;
};

class SheetWriter {
 public:
  SheetWriter(const Workbook& book, lxw_worksheet* sheet, std::size_t columns)
      : book_(book), sheet_(sheet), widths_(columns) {}

  // Throws SaveError with the reason alone; the caller names the cell.
  void cell(lxw_row_t row, lxw_col_t col, const Value& v) {
    if (v.is_null() || (v.is_text() && v.text().empty())) return;
    widths_.add(col, v);
    if (v.is_text()) return text(row, col, v.text());
    if (v.is_integer()) {
      constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;
      std::int64_t i = v.integer();
      if (i < -kExactLimit || i > kExactLimit) return text(row, col, std::to_string(i));
      return number(row, col, double(i), nullptr);
    }
    if (v.is_decimal()) {
      if (!std::isfinite(v.decimal())) throw SaveError("not a finite number");
      if (std::string digits = shortest_text(v.decimal()); significant_digits(digits) > kLibraryDigits)
        return text(row, col, digits);
      return number(row, col, v.decimal(), nullptr);
    }
    if (auto serial = workbook_date_serial(v.date())) return number(row, col, *serial, book_.date(v.date()));
    text(row, col, v.date().iso());
  }

  void set_widths() {
    for (std::size_t c = 0; c < widths_.size(); ++c)
      check(
          worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), double(widths_.width(c, kMaxColumnWidth)), nullptr),
          "setting a column's width failed");
  }

 private:
  void text(lxw_row_t row, lxw_col_t col, const std::string& s) {
    if (std::string why = text_problem(s); !why.empty()) throw SaveError(why);
    const bool spells_escape = s.find("_x") != std::string::npos;
    check(worksheet_write_string(sheet_, row, col, spells_escape ? escape_escapes(s).c_str() : s.c_str(), nullptr),
          "writing a text failed");
  }
  void number(lxw_row_t row, lxw_col_t col, double v, lxw_format* format) {
    check(worksheet_write_number(sheet_, row, col, v, format), "writing a number failed");
  }

  const Workbook& book_;
  lxw_worksheet* sheet_;
  ColumnWidths widths_;
};

void copy_file(const fs::path& from, std::ostream& out) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw SaveError("the written workbook could not be read back");
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), std::streamsize(block.size()));
    out.write(block.data(), in.gcount());
  }
  if (in.bad() || !in.eof()) throw SaveError("reading the written workbook failed");
  if (!out) throw SaveError("writing the file failed");
}

}  // namespace

void write_xlsx(std::ostream& out, const Table& table, const Options& options) {
  const std::size_t ncols = table.columns.size();
  if (ncols > kMaxColumns)
    throw SaveError("an Excel 2007 worksheet holds at most " + std::to_string(kMaxColumns) +
                    " columns, the result has " + std::to_string(ncols));
  const auto names = heading_texts(table);
  const std::size_t per_sheet = kMaxRows - (options.headings ? 1 : 0);
  const std::size_t sheet_count = std::max<std::size_t>(1, (table.rows.size() + per_sheet - 1) / per_sheet);
  const auto sheet_names_utf16 = sheet_names(table.title, sheet_count);

  TemporaryFile file;
  {
    Workbook book(file.path());
    for (std::size_t s = 0; s < sheet_count; ++s) {
      SheetWriter sheet(book, book.add_sheet(utf8_of(sheet_names_utf16[s])), ncols);
      lxw_row_t row = 0;
      if (options.headings) {
        for (std::size_t c = 0; c < ncols; ++c) {
          try {
            sheet.cell(0, lxw_col_t(c), Value(names[c]));
          } catch (const SaveError& e) {
            throw SaveError(at_cell(names[c], 0, e.what()));
          }
        }
        ++row;
      }
      const std::size_t first = s * per_sheet, last = std::min(table.rows.size(), first + per_sheet);
      for (std::size_t r = first; r < last; ++r, ++row) {
        const Row& cells = table.rows[r];
        if (cells.size() != ncols)
          throw SaveError("row " + std::to_string(r + 1) + " has " + std::to_string(cells.size()) + " cells for " +
                          std::to_string(ncols) + " columns");
        for (std::size_t c = 0; c < ncols; ++c) {
          try {
            sheet.cell(row, lxw_col_t(c), cells[c]);
          } catch (const SaveError& e) {
            throw SaveError(at_cell(names[c], r + 1, e.what()));
          }
        }
      }
      sheet.set_widths();
    }
    book.close();
  }
  copy_file(file.path(), out);
}

}  // namespace kova::saveas
