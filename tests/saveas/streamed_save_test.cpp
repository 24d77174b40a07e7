// A save written as its rows come: the same file as the save of the whole
// table, the same refusals, and the older file kept when it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "runtime/saveas/saveas.h"
#include "tests/support/support.h"

namespace kova::saveas {
namespace {

namespace fs = std::filesystem;

// The rows of a table handed to the writer as a cursor hands them; stop_after
// ends the source there, as a retrieval that failed does.
RowSource cells_of(const Table& table, long stop_after = -1) {
  return [&table, stop_after](RowWriter& into) {
    Table columns;
    columns.title = table.title;
    columns.columns = table.columns;
    into.begin(columns);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      if (static_cast<long>(r) == stop_after) return false;
      for (const CellView v : table.rows[r]) put_value(into, v.to_value());
      into.end_row();
    }
    return true;
  };
}

struct Saved {
  int rc;
  std::string file, error;
};

Saved streamed(const fs::path& path, SaveType type, const Table& table, long stop_after = -1) {
  Saved s;
  std::unique_ptr<os::WrittenReplacement> written;
  s.rc = write_streamed(path.string(), type, {}, cells_of(table, stop_after), written, &s.error);
  if (s.rc == 1 && !written->commit(&s.error)) s.rc = -1;
  s.file = testing::read_file(path);
  return s;
}

Table table_of(std::vector<Row> rows) {
  Table t;
  t.title = "t";
  t.columns = {{"Name"}, {"Count", "", ColumnType::Integer}, {"Amount", "", ColumnType::Decimal}, {"When"}};
  t.rows = rows;
  return t;
}

TEST(StreamedSave, WritesTheFileOfTheWholeTable) {
  testing::ScratchFolder dir;
  // Texts that need quotes or checks, every kind of cell, nulls and empty texts.
  const Table t = table_of({{"a,b \"q\"", 42, -1234.5678, Date{2024, 3, 1}},
                            {"line1\r\nline2", -7, 0.25, Date{1999, 12, 31, 23, 59, 58}},
                            {Null{}, 0, Null{}, Null{}},
                            {"", 123456789012345678, 1e300, "Ramaṇa Śāstrī"},
                            {"plain text of more than eight bytes", Null{}, -0.5, "x"}});
  for (SaveType type : {SaveType::CSV, SaveType::Text}) {
    const fs::path whole = dir.path() / "whole.csv", as_they_come = dir.path() / "streamed.csv";
    ASSERT_EQ(save_as(whole.string(), type, t, {}), 1);
    const Saved s = streamed(as_they_come, type, t);
    EXPECT_EQ(s.rc, 1) << s.error;
    EXPECT_EQ(s.file, testing::read_file(whole));
  }
  // No rows: the headings alone, as the whole table's save writes them.
  ASSERT_EQ(save_as((dir.path() / "empty.csv").string(), SaveType::CSV, table_of({}), {}), 1);
  EXPECT_EQ(streamed(dir.path() / "empty-streamed.csv", SaveType::CSV, table_of({})).file,
            testing::read_file(dir.path() / "empty.csv"));
  EXPECT_FALSE(streams(SaveType::Excel));
  EXPECT_FALSE(streams(SaveType::Dbf));
}

TEST(StreamedSave, AFailureKeepsTheOlderFileAndSaysWhy) {
  testing::ScratchFolder dir;
  const fs::path target = dir.path() / "Master.CSV";
  std::vector<Row> rows;
  // Enough rows that blocks went to the file before the failure.
  for (int i = 0; i < 20000; ++i) rows.push_back({"row " + std::to_string(i), i, 0.5, Null{}});
  struct Case {
    const char* what;
    Row last;
    long stop_after;
    int rc;
    const char* reason;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"a text the type cannot hold", {std::string("a\0b", 3), 1, 1.0, Null{}}, -1, -1, "Name, row 20001: it has a NUL"},
      {"a number the type cannot hold", {"x", 1, inf, Null{}}, -1, -1, "row 20001: the number is not finite"},
      {"a row of fewer cells", {"x", 1}, -1, -1, "row 20001: it has 2 cells for 4 columns"},
      {"a row of more cells", {"x", 1, 1.0, Null{}, 5}, -1, -1, "row 20001: it has more cells than the 4 columns"},
      {"a source that ran dry", {"x", 1, 1.0, Null{}}, 15000, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target, std::ios::binary) << "older file";
    std::vector<Row> all = rows;
    all.push_back(c.last);
    const Table t = table_of(all);
    const Saved s = streamed(target, SaveType::CSV, t, c.stop_after);
    EXPECT_EQ(s.rc, c.rc);
    EXPECT_NE(s.error.find(c.reason), std::string::npos) << s.error;
    EXPECT_EQ(s.file, "older file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

// The file written first and put in place later, as a run commits it on a
// second thread: until the commit the older file stands, and a written file
// dropped uncommitted leaves nothing behind.
TEST(StreamedSave, AWrittenFileIsInPlaceOnlyOnceCommitted) {
  testing::ScratchFolder dir;
  const fs::path target = dir.path() / "Master.CSV";
  const Table t = table_of({{"a", 1, 0.5, Null{}}});
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    std::ofstream(target, std::ios::binary) << "older file";
    {
      std::unique_ptr<os::WrittenReplacement> written;
      std::string error;
      ASSERT_EQ(write_streamed(target.string(), SaveType::CSV, {}, cells_of(t), written, &error), 1) << error;
      EXPECT_EQ(testing::read_file(target), "older file");
      if (commit) {
        EXPECT_TRUE(written->commit(&error)) << error;
      }
    }
    EXPECT_EQ(testing::read_file(target) == "older file", !commit);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace kova::saveas
