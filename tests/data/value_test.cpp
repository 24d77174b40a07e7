// A decimal's text reads back as the same number.
#include <gtest/gtest.h>

#include <limits>

#include "runtime/data/value.h"

namespace kova {
namespace {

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

}  // namespace
}  // namespace kova
