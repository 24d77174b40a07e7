// The server's result columns and cells, read per column type.
#include "runtime/sql/postgres_values.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "runtime/sql/postgres_dialect.h"

namespace kova::sql::postgres {

namespace {

// Type numbers of pg_type that the tools meet.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kBpchar = 1042, kVarchar = 1043;

Cell integer(std::int64_t v) { return {.is = Cell::Is::Integer, .integer = v}; }
Cell decimal(double v) { return {.is = Cell::Is::Decimal, .decimal = v}; }
const Cell kAsText{};

// The server writes numbers without blanks or exponent ("-12", "3.50",
// "NaN"), so each cell is read by the whole-number reader first and the
// decimal one after, every character taken.
Cell number(const char* text, int length) {
  const char* end = text + length;
  // Most cells are a few digits, perhaps a sign and a fraction of zeros
  // ("12", "-3", "40.00"): read here in one pass. Up to 18 digits cannot pass
  // 64 bits; anything else is left to the readers below.
  const char* p = text + (length > 0 && *text == '-');
  const char* digits_from = p;
  std::uint64_t magnitude = 0;
  while (p != end && p - digits_from < 18 && static_cast<unsigned char>(*p - '0') < 10)
    magnitude = magnitude * 10 + static_cast<unsigned>(*p++ - '0');
  if (p != digits_from) {
    if (p != end && *p == '.')
      while (++p != end && *p == '0') {
      }
    if (p == end) {
      const auto v = static_cast<std::int64_t>(magnitude);
      return integer(digits_from != text ? -v : v);
    }
  }
  std::int64_t whole = 0;
  auto [stop, ec] = std::from_chars(text, end, whole);
  if (ec == std::errc() &&
      (stop == end || (*stop == '.' && std::all_of(stop + 1, end, [](char c) { return c == '0'; }))))
    return integer(whole);
  double d = 0;
  auto [decimal_stop, decimal_ec] = std::from_chars(text, end, d);
  if (decimal_ec == std::errc() && decimal_stop == end) return decimal(d);
  // Any other spelling is read by the general rules, or kept as it stands.
  if (auto n = read_number(std::string_view(text, static_cast<std::size_t>(length))))
    return n->is_integer() ? integer(n->integer()) : decimal(n->decimal());
  return kAsText;
}

Cell floating(const char* text, int length) {
  double d = 0;
  auto [stop, ec] = std::from_chars(text, text + length, d);
  return ec == std::errc() && stop == text + length ? decimal(d) : kAsText;
}

bool digits(const char* text, int from, int count, int& value) {
  value = 0;
  for (int i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The ISO form of the server's dates and times, "YYYY-MM-DD" and
// "YYYY-MM-DD HH:MM:SS" (fractions and zone after it left out).
bool iso_date(const char* t, int n, Date& d) {
  if (n != 10 && (n < 19 || t[10] != ' ')) return false;
  if (t[4] != '-' || t[7] != '-' || !digits(t, 0, 4, d.year) || !digits(t, 5, 2, d.month) || !digits(t, 8, 2, d.day))
    return false;
  if (n == 10) return true;
  return t[13] == ':' && t[16] == ':' && digits(t, 11, 2, d.hour) && digits(t, 14, 2, d.minute) &&
         digits(t, 17, 2, d.second);
}

// A day off the calendar, a year past 9999, BC: the text it is.
Cell date(const char* text, int length) {
  Cell cell{.is = Cell::Is::Date};
  return iso_date(text, length, cell.date) && is_calendar_date(cell.date) ? cell : kAsText;
}

}  // namespace

CellKind cell_kind(Oid type) {
  switch (type) {
    case kBool:
      return CellKind::Bool;
    case kInt2:
    case kInt4:
    case kInt8:
      return CellKind::Integer;
    case kNumeric:
      return CellKind::Numeric;
    case kFloat4:
    case kFloat8:
      return CellKind::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return CellKind::Date;
    default:
      return CellKind::Text;
  }
}

ColumnInfo column_of(const PGresult* r, int i) {
  ColumnInfo c;
  c.name = result_name(PQfname(r, i));
  c.type_known = true;
  const Oid t = PQftype(r, i);
  const int mod = PQfmod(r, i);
  switch (cell_kind(t)) {
    case CellKind::Bool:
    case CellKind::Integer:
      c.type = ColumnType::Integer;
      break;
    case CellKind::Numeric:
      if (mod >= 4) {
        c.width = ((mod - 4) >> 16) & 0xFFFF;
        c.decimals = (mod - 4) & 0xFFFF;
      }
      c.type = mod >= 4 && c.decimals == 0 ? ColumnType::Integer : ColumnType::Decimal;
      // A number without precision (a sum, Nvl of one) is whole or not as its values are.
      c.type_known = mod >= 4;
      break;
    case CellKind::Float:
      c.type = ColumnType::Decimal;
      break;
    case CellKind::Date:
      c.type = ColumnType::Date;
      break;
    case CellKind::Text:
      c.type = ColumnType::Text;
      if (t == kBpchar || t == kVarchar)
        c.width = mod >= 4 ? mod - 4 : 0;
      else
        c.type_known = t == kText;
  }
  c.declared_type = std::to_string(t);
  return c;
}

Cell read_cell(CellKind kind, const char* text, int length) {
  switch (kind) {
    case CellKind::Bool:
      return integer(length > 0 && text[0] == 't' ? 1 : 0);
    case CellKind::Integer:
    case CellKind::Numeric:
      return number(text, length);
    case CellKind::Float:
      return floating(text, length);
    case CellKind::Date:
      return date(text, length);
    case CellKind::Text:
      break;
  }
  return kAsText;
}

}  // namespace kova::sql::postgres
