// The server's rows as COPY sends them, split into fields, and its cells
// read as values, for the texts the server writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sql/postgres_copy.h"
#include "runtime/sql/postgres_values.h"

namespace kova::sql::postgres {
namespace {

using Fields = std::vector<std::optional<std::string>>;

Fields split(std::string line) {
  std::vector<CopyField> fields;
  split_copy_row(line.data(), static_cast<int>(line.size()), fields);
  Fields texts;
  for (const CopyField& f : fields)
    texts.push_back(f.null ? std::nullopt : std::optional<std::string>(std::string(f.text, f.length)));
  return texts;
}

// Fields are found eight bytes at a time: the cases put tabs, nulls and
// escapes before, on and after those edges, and plain fields beside escaped
// ones in the same eight bytes.
TEST(CopyRows, SplitIntoTheFieldsTheServerWrote) {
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
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.fields) << c.line;
}

Value read(CellKind kind, const std::string& text) {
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
    const Value v = read(CellKind::Numeric, c.text);
    EXPECT_EQ(v, c.value) << c.text << " read as " << v.as_text();
    EXPECT_EQ(v.is_integer(), c.value.is_integer()) << c.text;
    EXPECT_EQ(read(CellKind::Integer, c.text), v) << c.text << ": the integer types read as numeric does";
  }
  EXPECT_TRUE(std::isnan(read(CellKind::Numeric, "NaN").decimal()));
}

}  // namespace
}  // namespace kova::sql::postgres
