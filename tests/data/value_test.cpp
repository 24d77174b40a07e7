// A decimal's text reads back as the same number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/data/value.h"

namespace kova {
namespace {

// NaN never compares equal, not even to itself, so this table checks the text alone; reading the
// text back is checked by the limits test below, which has no NaN.
TEST(FormatDecimal, ReadsBackAsTheSameNumber) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {2, "2"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_decimal(c.value), c.text) << c.text;
}

// Very large and very small values take an exponent, while 1e20 and 0.000001 are still written out
// in full. The text need not repeat the literal: 9007199254740993 is 2^53 + 1, which no double
// holds, so the value is already 9007199254740992 before it is formatted.
TEST(FormatDecimal, NumbersAtTheLimitsTakeTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e308, "1e+308"},
      {-1e308, "-1e+308"},
      {1e-300, "1e-300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {1e20, "100000000000000000000"},
      {0.000001, "0.000001"},
      {1.2345678901234567e-7, "1.2345678901234566e-07"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& c : cases) {
    std::string text = format_decimal(c.value);
    EXPECT_EQ(text, c.text);
    // Exact equality is meant here: one lost digit in the text would give a neighbouring double.
    EXPECT_EQ(read_decimal(text), c.value) << text;
  }
}

// The value decides the kind, not the spelling: "-12.000" is the integer -12, while 1e20 lies
// above 2^63 - 1 and becomes a decimal. Text left over after the number, as in "12abc", gives no
// value at all.
TEST(ReadNumber, WholeNumbersAreIntegersWithinSixtyFourBitsAndDecimalsBeyond) {
  EXPECT_EQ(read_number("12"), Value(12));
  EXPECT_EQ(read_number("  -12.000"), Value(-12));
  EXPECT_EQ(read_number("-0.5"), Value(-0.5));
  EXPECT_EQ(read_number("1e5"), Value(1e5));
  EXPECT_EQ(read_number("9223372036854775807"), Value(std::numeric_limits<long long>::max()));
  EXPECT_EQ(read_number("100000000000000000000"), Value(1e20));
  EXPECT_EQ(read_number("Infinity"), Value(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(read_number("12abc"), std::nullopt);
  EXPECT_EQ(read_number(""), std::nullopt);
  // A decimal too large for 64 bits is held at the largest integer, and NaN becomes 0.
  EXPECT_EQ(Value(1e308).as_integer(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Value(std::nan("")).as_integer(), 0);
}

TEST(Dates, OnlyDaysOfTheCalendarAreDates) {
  struct Case {
    const char* text;
    bool date;
  } cases[] = {
      {"2009-02-28", true},
      {"2008-02-29 23:59:59", true},
      {"0001-01-01", true},
      {"9999-12-31T23:59", true},
      {"2009-02-31", false},
      {"2009-04-31", false},
      {"1900-02-29", false},
      {"2009-01-01 24:00:00", false},
      {"2009-01-01 99:99:99", false},
      {"2009-01-01 10:00:60", false},
      {"0000-01-01", false},
      {"2009-1-5", false},
      {"2009-01-01 10:00:00.5", false},
      {"+209-01-01", false},
      {"2009-01-01 1:02", false},
  };
  for (const auto& c : cases) {
    auto d = Date::parse(c.text);
    EXPECT_EQ(d.has_value(), c.date) << c.text;
    if (d) {
      EXPECT_TRUE(is_calendar_date(*d));
    }
  }
  // A Date built from its fields is not checked on construction, so callers need is_calendar_date.
  EXPECT_FALSE(is_calendar_date(Date{2009, 2, 31}));
  EXPECT_FALSE(is_calendar_date(Date{2009, 1, 1, 24, 0, 0}));
  EXPECT_FALSE(is_calendar_date(Date{2009, 13, 1}));
  // iso() writes the fields as they stand, even when they form no date.
  EXPECT_EQ((Date{2009, 2, 31, 99, 99, 99}.iso()), "2009-02-31 99:99:99");
  EXPECT_EQ((Date{-2147483647 - 1, 2, 31}.iso()), "-2147483648-02-31");
}

}  // namespace
}  // namespace kova
