// Excel 2007 workbook (Office Open XML): the workbook's parts and each
// sheet's XML written here, streamed into the ZIP container of
// zip_archive.h (minizip over zlib) as the rows are read, so memory stays
// flat however long the result. minizip writes a file by name and goes back
// in it, so the workbook is written straight into the file the save names
// (save_as gives its temporary file beside the target), never staged
// elsewhere.
//
// Why not libxlsxwriter, which wrote this type before: in its constant-memory
// mode it formats every cell with fprintf into a temporary file, reads that
// back and deflates it at zlib's default level, which it offers no way to
// change. On the benchmark's district that made the export 5.9 times as long
// as CSV, 30 % of the time in its cell writing and 43 % in the deflate, so
// the target of twice CSV was out of its reach.
//
// The cells as in the Excel 97-2003 type (xls.cpp): texts in full Unicode,
// integers as numbers up to 2^53 and as the text of their digits beyond,
// decimals as numbers (NaN and infinity fail the save; one that needs 17
// significant digits as the text of them, as this type has always written
// it), dates as numbers with the format yyyy-mm-dd (or yyyy-mm-dd hh:mm:ss
// with a time of day), or as ISO text where workbook_date_serial says so;
// null and the empty text write no cell. Each column is as wide as its
// widest cell, so each sheet's rows are read twice: once for the widths,
// which the XML gives before the rows, and once to write them.
//
// A worksheet holds 1,048,576 rows; further rows continue on further sheets
// named like the first with "2", "3"... appended, each led by the heading
// row again. More than 16,384 columns, a text longer than a cell's 32,767
// characters, or one with a character that XML cannot carry (NUL and the
// other controls but tab and line breaks, U+FFFE and U+FFFF) fails the save,
// naming the cell. A carriage return is written as the format's escape
// _x000D_ (XML would read it back as a line feed), and a text that spells
// one of those escapes ("_x0041_") has its underscore escaped, so that
// readers show it as it was.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/column_widths.h"
#include "runtime/saveas/date_serial.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/sheet_names.h"
#include "runtime/saveas/writers.h"
#include "runtime/saveas/zip_archive.h"

namespace kova::saveas {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kMaxTextUnits = 32767;
constexpr std::size_t kMaxColumnWidth = 255;  // characters

// A cell as the table gives it.
using Cell = decltype(std::declval<const Table&>().rows[0][0]);

// Why the text cannot be a cell, or the empty text when it can.
std::string text_problem(std::string_view text) {
  bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (printable && text.size() <= kMaxTextUnits) return {};
  std::size_t units = 0;
  std::string why;
  try {
    for_each_code_point(text, [&](char32_t c) {
      units += c >= 0x10000 ? 2 : 1;
      if (why.empty() && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF))
        why = (c < 0x20 ? "the control character " : "the noncharacter ") + code_point_name(c) +
              " has no form in a workbook's XML";
    });
  } catch (const SaveError& e) {
    return e.what();
  }
  if (!why.empty()) return why;
  if (units > kMaxTextUnits)
    return "text of " + std::to_string(units) + " characters is longer than a cell's " + std::to_string(kMaxTextUnits);
  return {};
}

// A decimal that needs more significant digits than this is the text of them.
constexpr int kNumberDigits = 16;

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

// What a cell is written as: nothing, a text, or a number (plain, a date or
// a date-time) with its digits. One is filled for each cell in turn.
struct CellForm {
  enum Kind { None, Text, Number, Date, DateTime };
  Kind kind = None;
  std::string_view text;  // the cell's own text, or digits or iso
  char digits[32];
  std::string iso;

  // The form of v. Throws SaveError with the reason alone.
  void of(Cell v) {
    if (v.is_null()) {
      kind = None;
      return;
    }
    if (v.is_text()) {
      text = v.text();
      kind = text.empty() ? None : Text;
      return;
    }
    if (v.is_integer()) {
      constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;
      const std::int64_t i = v.integer();
      return set(i < -kExactLimit || i > kExactLimit ? Text : Number, std::to_chars(digits, digits + sizeof digits, i));
    }
    if (v.is_decimal()) {
      const double d = v.decimal();
      if (!std::isfinite(d)) throw SaveError("not a finite number");
      set(Number, std::to_chars(digits, digits + sizeof digits, d));
      if (significant_digits(text) > kNumberDigits) kind = Text;
      return;
    }
    const kova::Date date = v.date();
    if (auto serial = workbook_date_serial(date))
      return set(date.has_time() ? DateTime : Date, std::to_chars(digits, digits + sizeof digits, *serial));
    iso = date.iso();
    kind = Text;
    text = iso;
  }

 private:
  void set(Kind k, std::to_chars_result r) {
    if (r.ec != std::errc()) throw SaveError("a number has no text");
    kind = k;
    text = std::string_view(digits, std::size_t(r.ptr - digits));
  }
};

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool spells_escape(std::string_view text, std::size_t at) {
  return at + 7 <= text.size() && text[at + 1] == 'x' && text[at + 6] == '_' && hex_digit(text[at + 2]) &&
         hex_digit(text[at + 3]) && hex_digit(text[at + 4]) && hex_digit(text[at + 5]);
}

// The text as XML character data: & < > as entities, the carriage return
// and the underscore of a spelled escape as the format's escapes.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char* with = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '\r' ? "_x000D_" : nullptr;
    if (!with && c == '_' && spells_escape(text, at)) with = "_x005F_";
    if (!with) continue;
    out.append(text.substr(from, at - from)).append(with);
    from = at + 1;
  }
  out.append(text.substr(from));
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

// Also for attribute values, which take the quote as an entity.
std::string escaped_attribute(std::string_view text) {
  std::string out;
  for (char c : escaped(text)) {
    if (c == '"')
      out.append("&quot;");
    else
      out.push_back(c);
  }
  return out;
}

std::string column_letters(std::size_t col) {
  std::string letters;
  for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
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

// ---- the workbook's parts other than the sheets ----------------------------

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kDocumentRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string sheet_part(std::size_t s) { return "worksheets/sheet" + std::to_string(s + 1) + ".xml"; }

std::string content_types(std::size_t sheets) {
  std::string xml =
      std::string(kXmlDeclaration) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t s = 0; s < sheets; ++s)
    xml += "<Override PartName=\"/xl/" + sheet_part(s) +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  return xml + "</Types>";
}

std::string package_relationships() {
  return std::string(kXmlDeclaration) + "<Relationships xmlns=\"" + kPackageRelationships +
         "\"><Relationship Id=\"rId1\" Type=\"" + kDocumentRelationships +
         "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"" + kPackageRelationships +
         "/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>";
}

// Created today, to the day as a dBASE header dates its table: the same rows
// saved on the same day give the same file.
std::string core_properties() {
  const std::time_t now = std::time(nullptr);
  const std::time_t today = now - now % 86400;
  std::tm utc{};
  char stamp[32];
  if (!gmtime_r(&today, &utc) || !std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc))
    throw SaveError("today's date has no text");
  return std::string(kXmlDeclaration) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
         stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp +
         "</dcterms:modified></cp:coreProperties>";
}

std::string workbook(const std::vector<std::string>& names) {
  std::string xml = std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" +
                    kDocumentRelationships + "\"><bookViews><workbookView/></bookViews><sheets>";
  for (std::size_t s = 0; s < names.size(); ++s)
    xml += "<sheet name=\"" + escaped_attribute(names[s]) + "\" sheetId=\"" + std::to_string(s + 1) + "\" r:id=\"rId" +
           std::to_string(s + 1) + "\"/>";
  return xml + "</sheets></workbook>";
}

std::string workbook_relationships(std::size_t sheets) {
  std::string xml = std::string(kXmlDeclaration) + "<Relationships xmlns=\"" + kPackageRelationships + "\">";
  for (std::size_t s = 0; s < sheets; ++s)
    xml += "<Relationship Id=\"rId" + std::to_string(s + 1) + "\" Type=\"" + kDocumentRelationships +
           "/worksheet\" Target=\"" + sheet_part(s) + "\"/>";
  return xml + "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + kDocumentRelationships +
         "/styles\" Target=\"styles.xml\"/></Relationships>";
}

// The cell formats a cell's s attribute names: 0 general, then the date and
// the date-time.
constexpr const char* kDateStyle = "1";
constexpr const char* kDateTimeStyle = "2";

std::string styles() {
  return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace +
         "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

void add_part(ZipArchive& zip, const std::string& name, const std::string& xml) {
  zip.begin(name);
  zip.write(xml);
  zip.end();
}

// ---- a sheet ----------------------------------------------------------------

// The rows of one sheet, the heading row first where there is one.
struct SheetRows {
  const std::vector<std::string>* headings;  // null without the heading row
  std::size_t first, last;                   // the table's rows [first, last)
};

// A row with more or fewer cells than the table has columns fails the save.
void check_width(const Table& table, std::size_t r) {
  const std::size_t cells = table.rows.width(r), ncols = table.columns.size();
  if (cells != ncols)
    throw SaveError("row " + std::to_string(r + 1) + " has " + std::to_string(cells) + " cells for " +
                    std::to_string(ncols) + " columns");
}

// Calls f(sheet row, column, cell, the table's row number for messages)
// for every cell of the sheet's rows, in order; then(sheet row) after each row.
template <class F, class Then>
void for_each_cell(const Table& table, const SheetRows& rows, F&& f, Then&& then) {
  const std::size_t ncols = table.columns.size();
  std::size_t sheet_row = 0;
  if (rows.headings) {
    for (std::size_t c = 0; c < ncols; ++c) f(sheet_row, c, Value((*rows.headings)[c]), std::size_t(0));
    then(sheet_row++);
  }
  for (std::size_t r = rows.first; r < rows.last; ++r) {
    check_width(table, r);
    auto cells = table.rows[r];
    for (std::size_t c = 0; c < ncols; ++c) f(sheet_row, c, cells[c], r + 1);
    then(sheet_row++);
  }
}

// What the sheet's XML gives before its rows: the columns' widths and the
// range that has cells.
struct SheetSurvey {
  explicit SheetSurvey(std::size_t columns) : widths(columns) {}
  ColumnWidths widths;
  bool any = false;
  std::size_t top = 0, bottom = 0, left = 0, right = 0;
};

SheetSurvey survey(const Table& table, const SheetRows& rows) {
  SheetSurvey s(table.columns.size());
  for_each_cell(
      table, rows,
      [&](std::size_t row, std::size_t col, Cell v, std::size_t) {
        if (v.is_null()) return;
        s.widths.add(col, v);
        if (v.is_text() && v.text().empty()) return;
        s.top = s.any ? std::min(s.top, row) : row;
        s.left = s.any ? std::min(s.left, col) : col;
        s.bottom = std::max(s.bottom, row);
        s.right = std::max(s.right, col);
        s.any = true;
      },
      [](std::size_t) {});
  return s;
}

// Texts that go into the XML as they are: printable ASCII without the
// characters that have an escape (an underscore may start a spelled one).
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '_';
  }
};
constexpr PlainBytes kPlainBytes;

bool plain_text(std::string_view text) {
  for (unsigned char c : text)
    if (!kPlainBytes.plain[c]) return false;
  return true;
}

// A few bytes copied whole, their length kept: a cell reference's parts.
struct ShortText {
  char bytes[16] = {};
  std::size_t size = 0;
  explicit ShortText(std::string_view s = {}) : size(s.size()) { std::memcpy(bytes, s.data(), s.size()); }
};

// The sheet's XML, written straight into a block that goes to the
// archive's deflating thread whenever it holds enough to be worth a
// deflate call. The cells are most of the save: each is put in place
// with a few fixed-size copies, no text made for it on the way.
class SheetXml {
 public:
  SheetXml(ZipArchive& zip, std::size_t columns) : zip_(zip) {
    block_.resize(kBlock);
    for (std::size_t c = 0; c < columns; ++c) prefixes_.emplace_back("<c r=\"" + column_letters(c));
  }

  void head(const SheetSurvey& s, bool selected) {
    append(kXmlDeclaration);
    append("<worksheet xmlns=\"");
    append(kMainNamespace);
    append("\" xmlns:r=\"");
    append(kDocumentRelationships);
    append("\"><dimension ref=\"");
    append(s.any ? reference(s.left, s.top) + ":" + reference(s.right, s.bottom) : "A1");
    append("\"/><sheetViews><sheetView ");
    append(selected ? "tabSelected=\"1\" " : "");
    append("workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
    columns(s.widths);
    append("<sheetData>");
  }

  void cell(std::size_t row, std::size_t col, const CellForm& form) {
    switch (form.kind) {
      case CellForm::None:
        return;
      case CellForm::Text:
        if (plain_text(form.text)) return text(row, col, form.text);
        return escaped_text(row, col, form.text);
      case CellForm::Number:
        return number(row, col, form.text, nullptr);
      case CellForm::Date:
        return number(row, col, form.text, kDateStyle);
      case CellForm::DateTime:
        return number(row, col, form.text, kDateTimeStyle);
    }
  }

  // A whole number that a double holds exactly.
  void integer(std::size_t row, std::size_t col, std::int64_t v) {
    char* p = start_cell(row, col, 0);
    p = put(p, "><v>");
    p = std::to_chars(p, p + 24, v).ptr;
    end_cell(put(p, "</v></c>"));
  }

  // A text for which plain_text holds.
  void text(std::size_t row, std::size_t col, std::string_view text) {
    char* p = start_cell(row, col, text.size());
    p = keeps_space(text) ? put(p, " t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                          : put(p, " t=\"inlineStr\"><is><t>");
    std::memcpy(p, text.data(), text.size());
    end_cell(put(p + text.size(), "</t></is></c>"));
  }

  void end_row() {
    if (row_open_) append("</row>");
    row_open_ = false;
  }

  void tail() {
    append(
        "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/></worksheet>");
    flush();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  static constexpr std::size_t kBlock = kFlushAt + (64 << 10);
  // Room for a cell but its text: the reference, the tags, a number's digits.
  static constexpr std::size_t kCellRoom = 128;

  static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool keeps_space(std::string_view text) { return is_space(text.front()) || is_space(text.back()); }

  template <std::size_t N>
  static char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
  }

  // Where n more bytes go.
  char* room(std::size_t n) {
    if (block_.size() - used_ < n) block_.resize(std::max(block_.size() * 2, used_ + n));
    return block_.data() + used_;
  }
  void append(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }

  // "<c r="REF"", with room after it for the rest and `more` bytes.
  char* start_cell(std::size_t row, std::size_t col, std::size_t more) {
    if (!row_open_) open_row(row);
    char* p = room(kCellRoom + more);
    const ShortText& prefix = prefixes_[col];
    std::memcpy(p, prefix.bytes, sizeof prefix.bytes);
    p += prefix.size;
    std::memcpy(p, row_digits_.bytes, sizeof row_digits_.bytes);
    p += row_digits_.size;
    *p++ = '"';
    return p;
  }
  void end_cell(char* end) {
    used_ = std::size_t(end - block_.data());
    if (used_ >= kFlushAt) flush();
  }

  void number(std::size_t row, std::size_t col, std::string_view digits, const char* style) {
    char* p = start_cell(row, col, 0);
    if (style) {
      p = put(p, " s=\"");
      *p++ = *style;
      *p++ = '"';
    }
    p = put(p, "><v>");
    std::memcpy(p, digits.data(), digits.size());
    end_cell(put(p + digits.size(), "</v></c>"));
  }

  void escaped_text(std::size_t row, std::size_t col, std::string_view text) {
    scratch_.clear();
    append_escaped(scratch_, text);
    char* p = start_cell(row, col, scratch_.size());
    p = keeps_space(text) ? put(p, " t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                          : put(p, " t=\"inlineStr\"><is><t>");
    std::memcpy(p, scratch_.data(), scratch_.size());
    end_cell(put(p + scratch_.size(), "</t></is></c>"));
  }

  std::string reference(std::size_t col, std::size_t row) const {
    return column_letters(col) + std::to_string(row + 1);
  }

  // One col element for each run of columns of the same width. The width
  // counts the cell's padding as the format does: 5 pixels beside digits of
  // 7, in 256ths of a digit.
  void columns(const ColumnWidths& widths) {
    if (widths.size() == 0) return;
    append("<cols>");
    for (std::size_t c = 0, run; c < widths.size(); c = run) {
      const std::size_t w = widths.width(c, kMaxColumnWidth);
      for (run = c + 1; run < widths.size() && widths.width(run, kMaxColumnWidth) == w;) ++run;
      const double stored = std::floor((double(w) * 7 + 5) / 7 * 256) / 256;
      char digits[32];
      auto r = std::to_chars(digits, digits + sizeof digits, stored);
      append("<col min=\"");
      append(std::to_string(c + 1));
      append("\" max=\"");
      append(std::to_string(run));
      append("\" width=\"");
      append(std::string_view(digits, std::size_t(r.ptr - digits)));
      append("\" customWidth=\"1\"/>");
    }
    append("</cols>");
  }

  void open_row(std::size_t row) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, row + 1);
    row_digits_ = ShortText(std::string_view(digits, std::size_t(r.ptr - digits)));
    append("<row r=\"");
    append(std::string_view(row_digits_.bytes, row_digits_.size));
    append("\">");
    row_open_ = true;
  }

  void flush() {
    zip_.hand_over(block_, used_);
    used_ = 0;
  }

  ZipArchive& zip_;
  std::string block_;  // its first used_ bytes are the XML
  std::size_t used_ = 0;
  std::vector<ShortText> prefixes_;  // "<c r="" and each column's letters
  ShortText row_digits_;
  std::string scratch_;
  bool row_open_ = false;
};

// A cell other than a whole number or a plain text, in its form. Out of
// line, so that the loop over the cells keeps the common ones in registers.
[[gnu::noinline]] void add_formed_cell(SheetXml& xml, CellForm& form, Cell v, std::size_t row, std::size_t col,
                                       const std::string& name, std::size_t table_row) {
  try {
    form.of(v);
    if (form.kind == CellForm::Text)
      if (std::string why = text_problem(form.text); !why.empty()) throw SaveError(why);
  } catch (const SaveError& e) {
    throw SaveError(at_cell(name, table_row, e.what()));
  }
  xml.cell(row, col, form);
}

// A refused cell fails the save with the sheet written in part; the caller
// drops the archive. Whole numbers and plain texts, most cells, go straight
// to the XML; the rest take their form first.
void add_sheet(ZipArchive& zip, std::size_t s, const Table& table, const SheetRows& rows,
               const std::vector<std::string>& names) {
  constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;
  const SheetSurvey layout = survey(table, rows);
  zip.begin("xl/" + sheet_part(s), true);
  SheetXml xml(zip, table.columns.size());
  xml.head(layout, s == 0);
  CellForm form;
  for_each_cell(
      table, rows,
      [&](std::size_t row, std::size_t col, Cell v, std::size_t table_row) {
        if (v.is_integer() && v.integer() >= -kExactLimit && v.integer() <= kExactLimit)
          return xml.integer(row, col, v.integer());
        if (v.is_text() && v.text().size() <= kMaxTextUnits && plain_text(v.text())) {
          if (!v.text().empty()) xml.text(row, col, v.text());
          return;
        }
        if (!v.is_null()) add_formed_cell(xml, form, v, row, col, names[col], table_row);
      },
      [&](std::size_t) { xml.end_row(); });
  xml.tail();
  zip.end();
}

}  // namespace

void write_xlsx(const std::string& path, const Table& table, const Options& options) {
  const std::size_t ncols = table.columns.size();
  if (ncols > kMaxColumns)
    throw SaveError("an Excel 2007 worksheet holds at most " + std::to_string(kMaxColumns) +
                    " columns, the result has " + std::to_string(ncols));
  const auto headings = heading_texts(table);
  const std::size_t per_sheet = kMaxRows - (options.headings ? 1 : 0);
  const std::size_t sheet_count = std::max<std::size_t>(1, (table.rows.size() + per_sheet - 1) / per_sheet);
  std::vector<std::string> sheet_names_utf8;
  for (const auto& name : sheet_names(table.title, sheet_count)) {
    sheet_names_utf8.push_back(utf8_of(name));
    if (std::string why = text_problem(sheet_names_utf8.back()); !why.empty()) throw SaveError("table title: " + why);
  }

  {
    ZipArchive zip(path);
    add_part(zip, "[Content_Types].xml", content_types(sheet_count));
    add_part(zip, "_rels/.rels", package_relationships());
    add_part(zip, "docProps/core.xml", core_properties());
    add_part(zip, "xl/workbook.xml", workbook(sheet_names_utf8));
    add_part(zip, "xl/_rels/workbook.xml.rels", workbook_relationships(sheet_count));
    add_part(zip, "xl/styles.xml", styles());
    for (std::size_t s = 0; s < sheet_count; ++s) {
      const std::size_t first = s * per_sheet;
      add_sheet(zip, s, table,
                {options.headings ? &headings : nullptr, first, std::min(table.rows.size(), first + per_sheet)},
                headings);
    }
    zip.close();
  }
}

}  // namespace kova::saveas
