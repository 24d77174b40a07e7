// dBASE III table: a 32-byte header, one 32-byte descriptor per field, 0x0D,
// fixed-width records each led by a blank deletion flag, and 0x1A at the end.
//
// Field types follow the cells, not the declared column type: a column whose
// cells are all numbers is N (width and decimals sized so every value is
// written exactly), all dates is D, anything else is C with the cell's text;
// so is a date column holding a time of day or a date off the calendar,
// which D cannot hold. Null is blank-filled.
//
// Text is stored in the first of the Windows code pages 1252, 1250, 1251,
// 1253 and 1254 that holds every text of the table, declared by its language
// driver mark (0x03, 0xC8, 0xC9, 0xCB, 0xCA), which dbfread maps to that code
// page. (dbfread knows no mark of 1257, so Baltic is not offered; LibreOffice
// reads the code page it is told, whatever the mark.) dBASE III has no mark
// for Unicode, and text stored as UTF-8 would be decoded as another code page
// by a reader that trusts the mark; so a table whose texts no one of these
// code pages holds (Devanagari, the Latin letters with dots below) fails the
// save with the column, the row and the character named, as does a text
// longer than a C field's 254 bytes or a number N cannot hold exactly (19
// characters, 15 decimals). Nothing is cut or rounded.
//
// Readers strip the blanks that pad a C field, so trailing blanks of a text
// do not survive a round trip; that is the format, not this writer.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "runtime/os/os.h"
#include "runtime/saveas/code_pages.h"
#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/le_buffer.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

constexpr int kNameLength = 10;
constexpr int kMaxTextWidth = 254;
constexpr int kMaxNumericWidth = 19;
constexpr int kMaxDecimals = 15;
constexpr unsigned char kVersion = 0x03;  // dBASE III without memo

// The code pages offered, in order, and their language driver marks.
struct MarkedCodePage {
  const CodePage* page;
  unsigned char mark;
};
const MarkedCodePage kCodePages[] = {
    {&kCp1252, 0x03}, {&kCp1250, 0xC8}, {&kCp1251, 0xC9}, {&kCp1253, 0xCB}, {&kCp1254, 0xCA}};

enum class FieldType : char { Character = 'C', Numeric = 'N', Date = 'D' };

struct Field {
  std::string name;  // at most 10 ASCII characters
  FieldType type = FieldType::Character;
  int width = 1;
  int decimals = 0;
};

// row counts from 0 here.
[[noreturn]] void fail_cell(const std::string& column, std::size_t row, const std::string& why) {
  throw SaveError(at_cell(column, row + 1, why));
}

CodePageChoice offered_code_pages() {
  std::vector<const CodePage*> pages;
  for (const auto& p : kCodePages) pages.push_back(p.page);
  return CodePageChoice(pages);
}

unsigned char mark_of(const CodePage& page) {
  for (const auto& p : kCodePages)
    if (p.page == &page) return p.mark;
  return kCodePages[0].mark;
}

std::string code_page_list(const std::vector<const CodePage*>& pages) {
  std::string out;
  for (std::size_t i = 0; i < pages.size(); ++i)
    out += (i == 0 ? "" : i + 1 == pages.size() ? " and " : ", ") + std::to_string(pages[i]->number);
  return out;
}

// Why c cannot join the texts so far: in none of the code pages, or not in
// those that hold the texts before it.
std::string not_held(const CodePageChoice& choice, char32_t c) {
  const auto left = choice.alive();
  for (const CodePage* p : choice.candidates())
    if (byte_in(*p, c) >= 0)
      return shown_character(c) + " is not in code page " + code_page_list(left) +
             (left.size() == 1 ? ", the only one that holds" : ", the only ones that hold") + " the texts before it";
  return shown_character(c) + " is in none of the code pages " + code_page_list(choice.candidates());
}

// The text's bytes in the code page, whose every character it holds.
std::string encoded(std::string_view text, const CodePage& page) {
  if (is_ascii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) { out.push_back(char(byte_in(page, c))); });
  return out;
}

// Field names: upper case, letters, digits and '_', starting with a letter,
// at most 10 characters, unique (a clash gets "_2", "_3"... within the 10).
std::vector<std::string> field_names(const std::vector<Column>& columns) {
  std::vector<std::string> out;
  std::set<std::string> taken;
  for (const auto& unique : unique_column_names(columns)) {
    std::string base;
    for_each_code_point(unique, [&](char32_t c) {
      bool word = c < 0x80 && (std::isalnum(int(c)) || c == '_');
      base.push_back(word ? char(std::toupper(int(c))) : '_');
    });
    if (!std::isalpha(static_cast<unsigned char>(base[0]))) base.insert(0, "F");
    base.resize(std::min<std::size_t>(base.size(), kNameLength));
    std::string name = base;
    for (int k = 2; taken.count(name); ++k) {
      std::string suffix = "_" + std::to_string(k);
      name = base.substr(0, kNameLength - suffix.size()) + suffix;
    }
    taken.insert(name);
    out.push_back(name);
  }
  return out;
}

// A number as an N field writes it, in buf: integer digits, or the shortest
// fixed-point text that reads back to the same double. Returns its length.
std::size_t number_text(CellView v, char (&buf)[400]) {
  // 400 bytes hold the longest fixed-point double (5e-324 has 326 characters).
  auto r = v.is_integer() ? std::to_chars(buf, buf + sizeof buf, v.integer())
                          : std::to_chars(buf, buf + sizeof buf, v.decimal(), std::chars_format::fixed);
  if (r.ec != std::errc()) throw SaveError("no room for the digits of a number");
  return std::size_t(r.ptr - buf);
}

int decimals_of(std::string_view number) {
  auto dot = number.find('.');
  return dot == std::string_view::npos ? 0 : int(number.size() - dot - 1);
}

// What D holds: a calendar date of a four-digit year without time of day.
bool fits_date_field(const Date& d) { return is_calendar_date(d) && !d.has_time(); }

// C field bytes of a cell that is not null.
std::string character_bytes(CellView v, const CodePage& page) {
  if (v.is_text()) return encoded(v.text(), page);
  if (v.is_date()) return v.date().iso();
  char buf[400];
  return std::string(buf, number_text(v, buf));
}

// What one pass over a column's cells learns, for every type it may get.
struct ColumnSurvey {
  bool text = false, number = false, date = false, other_date = false;
  int whole = 1, decimals = 0;  // as N
  std::size_t bytes = 1;        // as C
  std::string unfit_number;     // the first number N cannot hold, with its row
  std::string unfit_character;  // the first number C cannot hold, with its row
};

void survey_cell(ColumnSurvey& s, CodePageChoice& pages, const std::string& name, std::size_t row, CellView v) {
  if (v.is_null()) return;
  if (v.is_decimal() && !std::isfinite(v.decimal())) fail_cell(name, row, "not a finite number");
  if (v.is_text()) {
    s.text = true;
    std::size_t bytes = v.text().size();
    if (!is_ascii(v.text())) {
      bytes = 0;
      std::string why;
      try {
        for_each_code_point(v.text(), [&](char32_t c) {
          if (why.empty() && !pages.add(c)) why = not_held(pages, c);
          ++bytes;
        });
      } catch (const SaveError& e) {
        why = e.what();
      }
      if (!why.empty()) fail_cell(name, row, why);
    }
    if (bytes > std::size_t(kMaxTextWidth))
      fail_cell(name, row,
                "text of " + std::to_string(bytes) + " bytes is longer than a character field's " +
                    std::to_string(kMaxTextWidth));
    s.bytes = std::max(s.bytes, bytes);
  } else if (v.is_date()) {
    s.date = true;
    s.other_date |= !fits_date_field(v.date());
    s.bytes = std::max(s.bytes, fits_date_field(v.date()) ? std::size_t(10) : v.date().iso().size());
  } else {
    s.number = true;
    char buf[400];
    std::string_view text(buf, number_text(v, buf));
    int d = decimals_of(text);
    int whole = int(text.size()) - (d ? d + 1 : 0);
    if (s.unfit_number.empty() && (d > kMaxDecimals || int(text.size()) > kMaxNumericWidth))
      s.unfit_number = "row " + std::to_string(row + 1) + ": " + std::string(text);
    s.whole = std::max(s.whole, whole);
    s.decimals = std::max(s.decimals, d);
    s.bytes = std::max(s.bytes, text.size());
    if (s.unfit_character.empty() && text.size() > std::size_t(kMaxTextWidth))
      s.unfit_character =
          "row " + std::to_string(row + 1) + ": a number of " + std::to_string(text.size()) + " characters";
  }
}

FieldType type_of(const ColumnSurvey& s, ColumnType declared) {
  if (s.text || (s.number && s.date) || s.other_date) return FieldType::Character;
  if (s.number) return FieldType::Numeric;
  if (s.date) return FieldType::Date;
  // Only nulls: keep the declared type.
  if (declared == ColumnType::Integer || declared == ColumnType::Decimal) return FieldType::Numeric;
  if (declared == ColumnType::Date) return FieldType::Date;
  return FieldType::Character;
}

void size_field(Field& f, const ColumnSurvey& s) {
  switch (f.type) {
    case FieldType::Character:
      // The field's width is one byte: a number's text past 254 characters
      // (5e-324 has 326) in a column of texts would overrun its field.
      if (!s.unfit_character.empty())
        throw SaveError("dBASE column " + f.name + ", " + s.unfit_character + " is longer than a character field's " +
                        std::to_string(kMaxTextWidth));
      f.width = int(s.bytes);
      break;
    case FieldType::Date:
      f.width = 8;
      break;
    case FieldType::Numeric: {
      std::string limits = " does not fit a numeric field of " + std::to_string(kMaxNumericWidth) +
                           " characters with at most " + std::to_string(kMaxDecimals) + " decimals";
      if (!s.unfit_number.empty()) throw SaveError(f.name + ", " + s.unfit_number + limits);
      f.decimals = s.decimals;
      f.width = s.whole + (s.decimals ? s.decimals + 1 : 0);
      if (f.width > kMaxNumericWidth)
        throw SaveError(f.name + ": numbers with " + std::to_string(s.whole) + " integer places and " +
                        std::to_string(s.decimals) + " decimals" + limits);
      break;
    }
  }
}

// One pass over the rows, in their order, for every column at once; the
// code page is the first that holds every text.
std::vector<Field> plan_fields(const Table& t, const CodePage** page) {
  auto names = field_names(t.columns);
  std::vector<ColumnSurvey> surveys(t.columns.size());
  CodePageChoice pages = offered_code_pages();
  for (std::size_t r = 0; r < t.rows.size(); ++r)
    for (std::size_t c = 0; c < t.columns.size(); ++c) survey_cell(surveys[c], pages, names[c], r, t.rows[r][c]);
  *page = &pages.chosen();
  std::vector<Field> fields(t.columns.size());
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    fields[c].name = names[c];
    fields[c].type = type_of(surveys[c], t.columns[c].type);
    size_field(fields[c], surveys[c]);
  }
  return fields;
}

std::string header(const std::vector<Field>& fields, std::size_t records, int record_length, const CodePage& page) {
  // The os layer's date, read without the C library's one shared buffer: a
  // file may be saved on another thread while the run goes on.
  const Date today = os::today();
  LeBuffer h;
  h.u8(kVersion);
  h.u8(unsigned(today.year - 1900));  // last update: years since 1900, month, day
  h.u8(unsigned(today.month));
  h.u8(unsigned(today.day));
  h.u32(std::uint32_t(records));
  h.u16(unsigned(32 + 32 * fields.size() + 1));
  h.u16(unsigned(record_length));
  h.zeros(17);
  h.u8(mark_of(page));
  h.zeros(2);
  for (const auto& f : fields) {
    h.append(f.name);
    h.zeros(11 - f.name.size());
    h.u8(static_cast<unsigned char>(f.type));
    h.zeros(4);  // field address: unused in dBASE III files
    h.u8(unsigned(f.width));
    h.u8(unsigned(f.decimals));
    h.zeros(14);
  }
  h.u8(0x0D);
  return h.bytes;
}

void check_limits(const std::vector<Field>& fields, std::size_t records, int record_length) {
  if (fields.empty()) throw SaveError("a dBASE table needs at least one column");
  // The header and record lengths are 16-bit, the record count 32-bit. The
  // dBASE III program itself stopped at 128 fields; the readers of these
  // files take as many as the header describes, so that is the limit here.
  if (32 + 32 * fields.size() + 1 > 0xFFFF)
    throw SaveError("too many columns for a dBASE header: " + std::to_string(fields.size()));
  if (record_length > 0xFFFF)
    throw SaveError("a dBASE record of " + std::to_string(record_length) + " bytes is longer than 65535");
  if (records > 0xFFFFFFFFu) throw SaveError("too many rows for a dBASE table");
}

void append_field(std::string& rec, const Field& f, CellView v, const CodePage& page) {
  std::size_t start = rec.size();
  rec.append(std::size_t(f.width), ' ');
  if (v.is_null()) return;
  char* cell = rec.data() + start;
  switch (f.type) {
    case FieldType::Character: {
      if (v.is_text() && is_ascii(v.text())) {
        std::memcpy(cell, v.text().data(), v.text().size());
      } else {
        std::string bytes = character_bytes(v, page);
        std::memcpy(cell, bytes.data(), bytes.size());
      }
      break;
    }
    case FieldType::Numeric: {
      char buf[400];
      std::size_t n = number_text(v, buf);
      int d = decimals_of(std::string_view(buf, n));
      if (f.decimals > d) {
        if (!d) buf[n++] = '.';
        for (int i = d; i < f.decimals; ++i) buf[n++] = '0';
      }
      std::memcpy(cell + f.width - n, buf, n);
      break;
    }
    case FieldType::Date: {
      const Date& d = v.date();
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
      std::memcpy(cell, buf, 8);
      break;
    }
  }
}

}  // namespace

// The field names are the only heading a table has, so options.headings
// changes nothing here.
void write_dbf(std::ostream& out, const Table& table, const Options&) {
  const CodePage* page = nullptr;
  std::vector<Field> fields = plan_fields(table, &page);
  int record_length = 1;
  for (const auto& f : fields) record_length += f.width;
  check_limits(fields, table.rows.size(), record_length);

  out << header(fields, table.rows.size(), record_length, *page);
  std::string chunk;
  constexpr std::size_t kChunk = 1 << 20;
  chunk.reserve(kChunk + std::size_t(record_length));
  for (const auto& row : table.rows) {
    chunk.push_back(' ');  // not deleted
    for (std::size_t c = 0; c < fields.size(); ++c) append_field(chunk, fields[c], row[c], *page);
    if (chunk.size() >= kChunk) {
      out.write(chunk.data(), std::streamsize(chunk.size()));
      chunk.clear();
    }
  }
  chunk.push_back('\x1A');
  out.write(chunk.data(), std::streamsize(chunk.size()));
}

}  // namespace kova::saveas
