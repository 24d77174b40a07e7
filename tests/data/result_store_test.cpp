// The result store keeps every cell as the Value it was given, in whatever form its column takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/data/result_store.h"

namespace kova {
namespace {

// Fills a ResultStore through push_back, initializer lists or the put_ calls, then checks that its
// cells match what went in. expect_reads_as holds a CellView against the Value it came from, read
// by read, and leaves equality to same. The later tests cover reads of the wrong kind, uneven
// rows, changes in place and the reuse of buffers after clear.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal as the writers see them: NaN is NaN, and -0 keeps its sign.
bool same(const Value& a, const Value& b) {
  if (!a.is_decimal() || !b.is_decimal()) return a == b;
  if (std::isnan(a.decimal())) return std::isnan(b.decimal());
  // If only b is NaN, == is already false here; the sign bit is what tells 0.0 from -0.0.
  return a.decimal() == b.decimal() && std::signbit(a.decimal()) == std::signbit(b.decimal());
}

// Every read of the view answers as the Value's own read does.
void expect_reads_as(CellView cell, const Value& v) {
  EXPECT_TRUE(same(cell.to_value(), v)) << cell.as_text() << " for " << v.as_text();
  EXPECT_EQ(cell.is_null(), v.is_null());
  EXPECT_EQ(cell.is_integer(), v.is_integer());
  EXPECT_EQ(cell.is_decimal(), v.is_decimal());
  EXPECT_EQ(cell.is_number(), v.is_number());
  EXPECT_EQ(cell.is_text(), v.is_text());
  EXPECT_EQ(cell.is_date(), v.is_date());
  EXPECT_EQ(cell.as_text(), v.as_text());
  EXPECT_EQ(cell.as_integer(), v.as_integer());
  // NaN is unequal to itself, so EXPECT_EQ would fail even on a matching cell.
  if (!std::isnan(v.as_double())) {
    EXPECT_EQ(cell.as_double(), v.as_double());
  }
  // These reads throw on another kind, so just the matching one is called. Decimals need no
  // branch: same has compared them through to_value.
  if (v.is_integer()) {
    EXPECT_EQ(cell.integer(), v.integer());
  } else if (v.is_text()) {
    EXPECT_EQ(cell.text(), v.text());
  } else if (v.is_date()) {
    EXPECT_EQ(cell.date(), v.date());
  }
}

TEST(ResultStore, EveryColumnReadsBackAsItsValues) {
  const std::string long_text(100000, 'x');
  struct Case {
    const char* what;
    // Order matters, as later cells must not alter earlier ones. For example, 9007199254740993 is
    // 2^53 + 1, which a double rounds to 9007199254740992, so the 2.5 after it must not turn it
    // into a decimal.
    std::vector<Value> cells;
  } cases[] = {
      {"whole numbers widened as they grow", {1, 200, -70000, 5000000000LL, -1}},
      {"the 64-bit ends", {0, kMin, kMax, -1}},
      {"nulls before, among and after", {Null{}, 7, Null{}, Null{}}},
      {"only nulls", {Null{}, Null{}}},
      {"whole and decimal numbers", {1, 2.5, Null{}, -3}},
      {"a decimal first", {2.5, 1, kMax}},
      {"a whole number a double cannot hold", {1, 9007199254740993LL, 2.5}},
      {"all kinds", {1, 2.5, "x", Date{2024, 1, 2}, Null{}}},
      {"empty and long texts", {"", "a", long_text, Null{}, ""}},
      {"text after nulls", {Null{}, Null{}, "b"}},
      {"no finite numbers", {kNaN, kInf, -kInf, -0.0}},
      {"dates with and without a time", {Date{2024, 1, 2}, Date{2024, 1, 2, 13, 14, 15}, Null{}}},
      {"dates off the calendar", {Date{2009, 2, 31}, Date{1, 1, 1, 99, 99, 99}, Date{-5, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResultStore store;
    // The constant second column shows that the changing forms of the first leave its neighbour
    // intact.
    for (const Value& v : c.cells) store.push_back({v, "beside"});
    ASSERT_EQ(store.size(), c.cells.size());
    for (std::size_t r = 0; r < c.cells.size(); ++r) {
      ASSERT_EQ(store[r].size(), 2u);
      expect_reads_as(store[r][0], c.cells[r]);
      expect_reads_as(store[r][1], Value("beside"));
    }
  }
}

TEST(ResultStore, ReadsThatAreNotTheCellsKindFailAsValuesDo) {
  ResultStore store{{1, "t", Null{}}};
  EXPECT_THROW(store[0][0].text(), std::bad_variant_access);
  EXPECT_THROW(store[0][1].integer(), std::bad_variant_access);
  EXPECT_THROW(store[0][2].date(), std::bad_variant_access);
}

TEST(ResultStore, RowsOfAnotherWidthKeepTheirCells) {
  ResultStore store{{1, 2}, {3}, {4, 5, 6}};
  EXPECT_EQ(store.to_rows(), (std::vector<Row>{{1, 2}, {3}, {4, 5, 6}}));
  std::size_t cells = 0;
  for (auto row : store)
    for (auto cell : row) cells += !cell.is_null();
  // 2 + 1 + 3 cells, none of them null.
  EXPECT_EQ(cells, 6u);
}

TEST(ResultStore, ChangesAndTheTextOfAMixedColumn) {
  ResultStore store{{1, "a"}, {2.5, "b"}, {Date{2024, 1, 2}, Null{}}};
  // Row 1, column 1: a whole number replaces "b" in a column that so far held text and a null.
  store.set(1, 1, 7);
  EXPECT_EQ(store.to_rows(), (std::vector<Row>{{1, "a"}, {2.5, 7}, {Date{2024, 1, 2}, Null{}}}));
  auto kinds = store.kinds(0);
  EXPECT_TRUE(kinds.integer && kinds.decimal && kinds.date && !kinds.text);
  // Turns column 0 into the text forms of its cells; the 7 in column 1 stays a whole number.
  store.make_text(0);
  EXPECT_EQ(store.to_rows(), (std::vector<Row>{{"1", "a"}, {"2.5", 7}, {"2024-01-02", Null{}}}));
  // Rows run from 0 to 2, so row 3 is the first past the end, and set does not append it.
  EXPECT_THROW(store.set(3, 0, 1), std::out_of_range);
}

TEST(ResultStore, ARefillAfterClearTakesTheBuffersOfTheLastRows) {
  ResultStore store;
  auto fill = [&] {
    for (int r = 0; r < 20000; ++r) {
      store.put_integer(r);
      store.put_text(std::string(50, char('a' + r % 26)));
      store.put_null();
      store.end_row();
    }
  };
  fill();
  const std::size_t filled = store.memory_bytes();
  // Kept just to compare addresses after the refill; it is not read through once the store is
  // cleared.
  const char* arena = store[0][1].text().data();
  store.clear();
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(store.memory_bytes(), filled) << "the buffers wait for the next rows";
  fill();
  // Comes after the refill, so giving back spare memory must also leave the texts at their
  // address.
  store.release_spare();
  EXPECT_EQ(store[0][1].text().data(), arena) << "the texts went where the last ones were";
  EXPECT_EQ(store[19999][1].text(), std::string(50, char('a' + 19999 % 26)));
  EXPECT_TRUE(store[19999][2].is_null());
  // Whole numbers below 2^15 and texts of 50 bytes: about their own size.
  EXPECT_LT(filled, 20000u * (2 + 50 + 4) * 2);
  // The limit is 20000 * 56 * 2 = 2240000 bytes, and it holds after the second fill as after the
  // first.
  EXPECT_LT(store.memory_bytes(), 20000u * (2 + 50 + 4) * 2);
}

}  // namespace
}  // namespace kova
