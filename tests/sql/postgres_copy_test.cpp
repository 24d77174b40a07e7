// The server's rows as COPY sends them, read field by field, and its cells
// read as values, for the texts the server writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/sql/postgres_copy.h"
#include "runtime/sql/postgres_values.h"

namespace kova::sql::postgres {
namespace {

using Fields = std::vector<std::optional<std::string>>;

// Each cell as the text it was read as, a number as its digits.
struct TextCells {
  Fields& fields;
  void null() { fields.push_back(std::nullopt); }
  void integer(std::int64_t v) { fields.push_back(std::to_string(v)); }
  void decimal(double v) { fields.push_back(Value(v).as_text()); }
  void text(std::string_view v) { fields.push_back(std::string(v)); }
  void date(const Date& v) { fields.push_back(v.iso()); }
};

// The row read for `columns` columns of `kind`: its cells, or nothing when it
// does not fit them, and its count of fields.
std::pair<Fields, std::size_t> read(std::string line, std::size_t columns, CellKind kind = CellKind::Text) {
  const std::vector<CellKind> kinds(columns, kind);
  Fields fields;
  TextCells cells{fields};
  const std::size_t count = read_copy_row(line.data(), static_cast<int>(line.size()), kinds, cells);
  if (count != columns) fields.clear();
  return {fields, count};
}

Fields split(const std::string& line, std::size_t columns) { return read(line, columns).first; }

// Fields are found eight bytes at a time: the cases put tabs, nulls and
// escapes before, on and after those edges, and plain fields beside escaped
// ones in the same eight bytes.
TEST(CopyRows, ReadIntoTheFieldsTheServerWrote) {
  const std::nullopt_t null = std::nullopt;
  struct Case {
    std::string line;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"\n", {""}},
      {"\\N", {null}},
      {"\\N\n", {null}},
      {"a\tb\n", {"a", "b"}},
      {"\t\t", {"", "", ""}},
      {"1234567\t9\n", {"1234567", "9"}},
      {"12345678\t0", {"12345678", "0"}},
      {"1234567890123456\t\\N\t\\N\t", {"1234567890123456", null, null, ""}},
      {"\\N\tplain\t\\\\N", {null, "plain", "\\N"}},
      {"a\\tb\tplain text longer than eight\tc", {"a\tb", "plain text longer than eight", "c"}},
      {"plain\tx\\ny", {"plain", "x\ny"}},
      {"1234567\\\\\tnext", {"1234567\\", "next"}},
      {"\\b\\f\\n\\r\\t\\v\\101\\x41\\x4\\q", {"\b\f\n\r\t\vAA\x04q"}},
      {"ends in a backslash\\", {"ends in a backslash\\"}},
      {"12\t\\N\t3.50\t\\N\t\\N\t2009-10\t\\N\n", {"12", null, "3.50", null, null, "2009-10", null}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(c.line, c.fields.size()), c.fields) << c.line;
    EXPECT_EQ(read(c.line, c.fields.size() + 1).second, c.fields.size()) << c.line << ": one column too many";
    if (c.fields.size() > 1) {
      EXPECT_EQ(read(c.line, c.fields.size() - 1).second, c.fields.size()) << c.line << ": one column too few";
    }
  }
}

// Number columns read their short whole numbers while finding the fields'
// ends; every other spelling, a null and an escape go the general way.
TEST(CopyRows, NumberFieldsReadAsTheirValues) {
  const std::nullopt_t null = std::nullopt;
  struct Case {
    std::string line;
    Fields cells;
  };
  const std::vector<Case> cases = {
      {"0\t12\t-3\t-0\n", {"0", "12", "-3", "0"}},
      {"40.00\t12.\t-0.00\t007", {"40", "12", "0", "7"}},
      {"12.05\t0.5\t-12.50\t1e3\n", {"12.05", "0.5", "-12.5", "1000"}},
      {"123456789012345678\t1234567890123456789\t-9223372036854775808",
       {"123456789012345678", "1234567890123456789", "-9223372036854775808"}},
      {"\\N\t\t-\t12a\n", {null, "", "-", "12a"}},
      {"1\\062\t3", {"12", "3"}},
  };
  for (const Case& c : cases) {
    for (CellKind kind : {CellKind::Integer, CellKind::Numeric})
      EXPECT_EQ(read(c.line, c.cells.size(), kind).first, c.cells) << c.line;
    EXPECT_EQ(read(c.line, c.cells.size() + 1, CellKind::Integer).second, c.cells.size()) << c.line;
  }
}

Value read_text(CellKind kind, const std::string& text) {
  const Cell cell = read_cell(kind, text.data(), static_cast<int>(text.size()));
  switch (cell.is) {
    case Cell::Is::Integer:
      return Value(static_cast<long long>(cell.integer));
    case Cell::Is::Decimal:
      return Value(cell.decimal);
    case Cell::Is::Date:
      return Value(cell.date);
    case Cell::Is::Text:
      break;
  }
  return Value(text);
}

// A whole number is an integer whatever its scale, up to the 64 bits' ends;
// past them, or with a fraction, a decimal; anything else its text.
TEST(ServerCells, NumbersReadAsWholeOrDecimalToTheirLastDigit) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string text;
    Value value;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"12", 12},
      {"-3", -3},
      {"-0", 0},
      {"40.00", 40},
      {"-0.00", 0},
      {"12.", 12},
      {"007", 7},
      {"0.5", 0.5},
      {"-12.50", -12.5},
      {"12.05", 12.05},
      {"123456789012345678", 123456789012345678LL},
      {"-123456789012345678.000", -123456789012345678LL},
      {"1234567890123456789", 1234567890123456789LL},
      {"9223372036854775807", static_cast<long long>(kMax)},
      {"-9223372036854775808", static_cast<long long>(kMin)},
      {"9223372036854775808", 9223372036854775808.0},
      {"123456789012345678.5", 123456789012345678.5},
      {"99999999999999999999.00", 1e20},
      {"-", "-"},
      {"", ""},
      {"1e3", 1000.0},
      {"12a", "12a"},
  };
  for (const Case& c : cases) {
    const Value v = read_text(CellKind::Numeric, c.text);
    EXPECT_EQ(v, c.value) << c.text << " read as " << v.as_text();
    EXPECT_EQ(v.is_integer(), c.value.is_integer()) << c.text;
    EXPECT_EQ(read_text(CellKind::Integer, c.text), v) << c.text << ": the integer types read as numeric does";
  }
  EXPECT_TRUE(std::isnan(read_text(CellKind::Numeric, "NaN").decimal()));
}

}  // namespace
}  // namespace kova::sql::postgres
