// dBASE III table: a 32-byte header, one 32-byte descriptor per field, 0x0D,
// fixed-width records each led by a blank deletion flag, and 0x1A at the end.
//
// Field types follow the cells, not the declared column type: a column whose
// cells are all numbers is N (width and decimals sized so every value is
// written exactly), all dates is D, anything else (or a date with a time of
// day, which D cannot hold) is C with the cell's text. Null is blank-filled.
//
// Text is stored in Windows-1252 and declared by language driver mark 0x03,
// the mark for that code page in every reader's table we checked. dBASE III
// has no mark for Unicode, and text stored as UTF-8 would be decoded as some
// other code page by a reader that trusts the mark; so a character outside
// Windows-1252 (Devanagari, most Latin Extended letters) fails the save with
// the column and row named, as does a text longer than a C field's 254 bytes
// or a number wider than 19 characters. Nothing is cut or rounded.
//
// Readers strip the blanks that pad a C field, so trailing blanks of a text
// do not survive a round trip; that is the format, not this writer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/le_buffer.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

constexpr int kNameLength = 10;
constexpr int kMaxTextWidth = 254;
constexpr int kMaxNumericWidth = 19;
constexpr int kMaxDecimals = 15;
constexpr unsigned char kVersion = 0x03;         // dBASE III without memo
constexpr unsigned char kLanguageCp1252 = 0x03;  // Windows ANSI 1252

enum class FieldType : char { Character = 'C', Numeric = 'N', Date = 'D' };

struct Field {
  std::string name;  // at most 10 ASCII characters
  FieldType type = FieldType::Character;
  int width = 1;
  int decimals = 0;
};

[[noreturn]] void fail_cell(const std::string& column, std::size_t row, const std::string& why) {
  throw SaveError("dBASE column " + column + ", row " + std::to_string(row + 1) + ": " + why);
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

// A number as an N field writes it: integer digits, or the shortest decimal
// text that reads back to the same double.
std::string number_text(const Value& v) {
  if (v.is_integer()) return std::to_string(v.integer());
  if (!std::isfinite(v.decimal())) throw SaveError("not a finite number");
  return format_decimal(v.decimal());
}

int decimals_of(const std::string& number) {
  auto dot = number.find('.');
  return dot == std::string::npos ? 0 : int(number.size() - dot - 1);
}

// C field bytes of a cell that is not null.
std::string character_bytes(const Value& v) {
  if (v.is_text()) return to_cp1252(v.text());
  return v.as_text();  // numbers and dates: ASCII
}

struct CellKinds {
  bool text = false, number = false, date = false, time_of_day = false;
};

CellKinds kinds_of(const Table& t, std::size_t col) {
  CellKinds k;
  for (const auto& row : t.rows) {
    const Value& v = row[col];
    if (v.is_null()) continue;
    k.text |= v.is_text();
    k.number |= v.is_number();
    k.date |= v.is_date();
    k.time_of_day |= v.is_date() && v.date().has_time();
  }
  return k;
}

FieldType type_of(const CellKinds& k, ColumnType declared) {
  if (k.text || (k.number && k.date) || k.time_of_day) return FieldType::Character;
  if (k.number) return FieldType::Numeric;
  if (k.date) return FieldType::Date;
  // Only nulls: keep the declared type.
  if (declared == ColumnType::Integer || declared == ColumnType::Decimal) return FieldType::Numeric;
  if (declared == ColumnType::Date) return FieldType::Date;
  return FieldType::Character;
}

void size_numeric(Field& f, const Table& t, std::size_t col) {
  int whole = 1, decimals = 0;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const Value& v = t.rows[r][col];
    if (v.is_null()) continue;
    std::string text;
    try {
      text = number_text(v);
    } catch (const SaveError& e) {
      fail_cell(f.name, r, e.what());
    }
    int d = decimals_of(text);
    whole = std::max(whole, int(text.size()) - (d ? d + 1 : 0));
    decimals = std::max(decimals, d);
    if (decimals > kMaxDecimals || whole + (decimals ? decimals + 1 : 0) > kMaxNumericWidth)
      fail_cell(f.name, r, text + " does not fit a numeric field of " + std::to_string(kMaxNumericWidth) +
                               " characters with at most " + std::to_string(kMaxDecimals) + " decimals");
  }
  f.decimals = decimals;
  f.width = whole + (decimals ? decimals + 1 : 0);
}

void size_character(Field& f, const Table& t, std::size_t col) {
  int widest = 1;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const Value& v = t.rows[r][col];
    if (v.is_null()) continue;
    std::size_t bytes;
    try {
      bytes = v.is_text() && is_ascii(v.text()) ? v.text().size() : character_bytes(v).size();
    } catch (const SaveError& e) {
      fail_cell(f.name, r, e.what());
    }
    if (bytes > std::size_t(kMaxTextWidth))
      fail_cell(f.name, r,
                "text of " + std::to_string(bytes) + " bytes is longer than a character field's " +
                    std::to_string(kMaxTextWidth));
    widest = std::max(widest, int(bytes));
  }
  f.width = widest;
}

void check_dates(const Field& f, const Table& t, std::size_t col) {
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const Value& v = t.rows[r][col];
    if (v.is_date() && (v.date().year < 1 || v.date().year > 9999))
      fail_cell(f.name, r, "year " + std::to_string(v.date().year) + " has no YYYYMMDD form");
  }
}

std::vector<Field> plan_fields(const Table& t) {
  auto names = field_names(t.columns);
  std::vector<Field> fields(t.columns.size());
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    Field& f = fields[c];
    f.name = names[c];
    f.type = type_of(kinds_of(t, c), t.columns[c].type);
    switch (f.type) {
      case FieldType::Numeric: size_numeric(f, t, c); break;
      case FieldType::Character: size_character(f, t, c); break;
      case FieldType::Date:
        f.width = 8;
        check_dates(f, t, c);
        break;
    }
  }
  return fields;
}

std::string header(const std::vector<Field>& fields, std::size_t records, int record_length) {
  std::time_t now = std::time(nullptr);
  std::tm today = *std::localtime(&now);
  LeBuffer h;
  h.u8(kVersion);
  h.u8(unsigned(today.tm_year));  // last update: years since 1900, month, day
  h.u8(unsigned(today.tm_mon + 1));
  h.u8(unsigned(today.tm_mday));
  h.u32(std::uint32_t(records));
  h.u16(unsigned(32 + 32 * fields.size() + 1));
  h.u16(unsigned(record_length));
  h.zeros(17);
  h.u8(kLanguageCp1252);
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
  // The header and record lengths are 16-bit, the record count 32-bit.
  if (32 + 32 * fields.size() + 1 > 0xFFFF)
    throw SaveError("too many columns for a dBASE header: " + std::to_string(fields.size()));
  if (record_length > 0xFFFF)
    throw SaveError("a dBASE record of " + std::to_string(record_length) + " bytes is longer than 65535");
  if (records > 0xFFFFFFFFu) throw SaveError("too many rows for a dBASE table");
}

void append_field(std::string& rec, const Field& f, const Value& v) {
  std::size_t start = rec.size();
  rec.append(std::size_t(f.width), ' ');
  if (v.is_null()) return;
  char* cell = rec.data() + start;
  switch (f.type) {
    case FieldType::Character: {
      if (v.is_text() && is_ascii(v.text())) {
        std::memcpy(cell, v.text().data(), v.text().size());
      } else {
        std::string bytes = character_bytes(v);
        std::memcpy(cell, bytes.data(), bytes.size());
      }
      break;
    }
    case FieldType::Numeric: {
      std::string text = number_text(v);
      int d = decimals_of(text);
      if (f.decimals > d) text += (d ? "" : ".") + std::string(std::size_t(f.decimals - d), '0');
      std::memcpy(cell + f.width - text.size(), text.data(), text.size());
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

void write_dbf(std::ostream& out, const Table& table, const Options&) {
  std::vector<Field> fields = plan_fields(table);
  int record_length = 1;
  for (const auto& f : fields) record_length += f.width;
  check_limits(fields, table.rows.size(), record_length);

  out << header(fields, table.rows.size(), record_length);
  std::string chunk;
  constexpr std::size_t kChunk = 1 << 20;
  chunk.reserve(kChunk + std::size_t(record_length));
  for (const auto& row : table.rows) {
    chunk.push_back(' ');  // not deleted
    for (std::size_t c = 0; c < fields.size(); ++c) append_field(chunk, fields[c], row[c]);
    if (chunk.size() >= kChunk) {
      out.write(chunk.data(), std::streamsize(chunk.size()));
      chunk.clear();
    }
  }
  chunk.push_back('\x1A');
  out.write(chunk.data(), std::streamsize(chunk.size()));
}

}  // namespace kova::saveas
