// The text save types (CSV, tab-separated text, HTML, SQL, DIF, SYLK), each
// read back by a real reader: Python's csv module and html.parser, the
// sqlite3 CLI, LibreOffice and gnumeric. text_readers.py prints what the
// reader saw in a canonical form that these tests build from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "runtime/saveas/saveas.h"
#include "runtime/saveas/writers.h"
#include "tests/support/process.h"
#include "tests/support/reader_tokens.h"
#include "tests/support/support.h"

namespace kova::saveas {
namespace {

namespace fs = std::filesystem;
using testing::number_token;
using testing::read_file;
using testing::text_token;

// A column of every type, an empty name and a name repeated in another case.
Table fixture() {
  Table t;
  t.title = "Śāstrī \"lists\"";
  t.columns = {{"Name", "Full name", ColumnType::Text}, {"", "", ColumnType::Integer},
               {"Amount", "", ColumnType::Decimal},     {"name", "", ColumnType::Text},
               {"When", "", ColumnType::Date},          {"Note", "", ColumnType::Text}};
  t.rows = {
      {"a,b \"q\"; semi\ttab", 42, -1234.5678, "Ramaṇa Śāstrī", Date{2024, 3, 1}, "<&> it's"},
      {"line1\r\nline2\nline3", -7, 0.25, "Müller", Date{1999, 12, 31, 23, 59, 58}, ""},
      {Null{}, 0, -0.5, Null{}, Null{}, "x"},
  };
  return t;
}
const std::vector<std::string> kFixtureHeadings = {"Name", "column_2", "Amount", "name_2", "When", "Note"};

// DIF and SYLK have no way to hold a line break that their readers take
// back; the same table with the breaks spelt out.
Table fixture_without_line_breaks() {
  Table t = fixture();
  t.rows.set(1, 0, "line1 / line2 / line3");
  return t;
}

// What gnumeric reads as it stands: it takes DIF and SYLK as Latin-1, keeps
// DIF's doubled quotes, does not decode SYLK escapes and parses texts as input.
Table plain_fixture() {
  Table t;
  t.title = "plain";
  t.columns = {{"Name"}, {"Count", "", ColumnType::Integer}, {"Amount", "", ColumnType::Decimal}, {"Note"}};
  t.rows = {{"alpha; beta", 3, -2.75, "one, two"}, {"gamma", Null{}, 1.5, "three"}};
  return t;
}
const std::vector<std::string> kPlainHeadings = {"Name", "Count", "Amount", "Note"};

// How a reader shows the cells it cannot type: a null where it has none, an
// empty text, numbers where everything is text.
// HTML reads every line break back as LF.
struct Flavor {
  std::string null_cell;
  std::string empty_text;
  bool numbers_as_text;
  bool line_breaks_as_lf;
};
const Flavor kSheet{"", "", false, false};
const Flavor kHtml{"", "", true, true};
const Flavor kSql{"~", "'", false, false};

std::string lf_line_breaks(std::string s) {
  for (std::size_t at; (at = s.find('\r')) != std::string::npos;) s.replace(at, s[at + 1] == '\n' ? 2 : 1, "\n");
  return s;
}

std::string cell_token(CellView v, const Flavor& f) {
  if (v.is_null()) return f.null_cell;
  if (v.is_number() && !f.numbers_as_text) return number_token(v.as_double());
  std::string s = f.line_breaks_as_lf ? lf_line_breaks(v.as_text()) : v.as_text();
  return s.empty() ? f.empty_text : text_token(s);
}

std::string expected_cells(const Table& t, const Flavor& f, const std::vector<std::string>* headings) {
  std::string out;
  auto line = [&](RowView row) {
    for (std::size_t c = 0; c < row.size(); ++c) out += (c ? "\t" : "") + cell_token(row[c], f);
    out += "\n";
  };
  if (headings) line(Row(headings->begin(), headings->end()));
  for (const auto& row : t.rows) line(row);
  return out;
}

struct ReaderResult {
  int status;
  std::string out, err;
};

ReaderResult read_back(const std::string& reader, const fs::path& file, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {testing::kPython, KOVA_SOURCE_DIR "/tests/saveas/text_readers.py", reader,
                                   file.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  ReaderResult r;
  r.status = testing::run_process(args, &r.out, &r.err);
  return r;
}

struct ReadCase {
  const char* label;
  SaveType type;
  const char* extension;
  const char* reader;
  Flavor flavor;
  Table (*table)();
  const std::vector<std::string>* headings;  // null: saved without headings
  const char* reader_option = nullptr;
};

const ReadCase kReadCases[] = {
    {"CSV", SaveType::CSV, "csv", "csv", kSheet, fixture, &kFixtureHeadings},
    {"CSV without headings", SaveType::CSV, "csv", "csv", kSheet, fixture, nullptr},
    {"tab-separated text", SaveType::Text, "txt", "txt", kSheet, fixture, &kFixtureHeadings},
    {"HTML", SaveType::HTMLTable, "htm", "html", kHtml, fixture, &kFixtureHeadings},
    {"HTML without headings", SaveType::HTMLTable, "htm", "html", kHtml, fixture, nullptr},
    {"SQL", SaveType::SQLInsert, "sql", "sql", kSql, fixture, &kFixtureHeadings},
    {"DIF in LibreOffice", SaveType::DIF, "dif", "soffice", kSheet, fixture_without_line_breaks, &kFixtureHeadings,
     "DIF:76"},
    {"DIF without headings", SaveType::DIF, "dif", "soffice", kSheet, fixture_without_line_breaks, nullptr, "DIF:76"},
    {"SYLK in LibreOffice", SaveType::SYLK, "slk", "soffice", kSheet, fixture_without_line_breaks, &kFixtureHeadings},
    {"SYLK without headings", SaveType::SYLK, "slk", "soffice", kSheet, fixture_without_line_breaks, nullptr},
    {"DIF in gnumeric", SaveType::DIF, "dif", "gnumeric", kSheet, plain_fixture, &kPlainHeadings},
    {"SYLK in gnumeric", SaveType::SYLK, "slk", "gnumeric", kSheet, plain_fixture, &kPlainHeadings},
};

TEST(TextWriters, EveryTypeReadsBackWithARealReader) {
  testing::ScratchFolder dir;
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.label);
    Table table = c.table();
    fs::path file = dir.path() / (std::string("saved.") + c.extension);
    std::string error;
    Options options;
    options.headings = c.headings != nullptr;
    ASSERT_EQ(save_as(file.string(), c.type, table, options, &error), 1) << error;

    std::vector<std::string> extra;
    if (c.reader_option) extra.push_back(c.reader_option);
    const std::vector<std::string>* headings = c.headings;
    std::string expected;
    if (c.type == SaveType::SQLInsert) {
      extra.push_back(table.title);
      extra.insert(extra.end(), c.headings->begin(), c.headings->end());
      headings = nullptr;  // the names are in the statements, not in a row
    }
    if (c.type == SaveType::HTMLTable) expected = text_token(table.title) + "\n";
    expected += expected_cells(table, c.flavor, headings);

    auto got = read_back(c.reader, file, extra);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected) << read_file(file);
  }
}

std::string written(SaveType type, const Table& table, bool headings = true) {
  std::ostringstream out;
  Options options;
  options.headings = headings;
  writer_for(type)(out, table, options);
  return out.str();
}

TEST(TextWriters, CsvIsRfc4180WithAByteOrderMark) {
  Table t;
  t.columns = {{"a"}, {"b", "", ColumnType::Decimal}};
  t.rows = {{"x,y", 1}, {"", Null{}}, {"say \"hi\"", 2.5}, {"two\nlines", -0.125}};
  EXPECT_EQ(written(SaveType::CSV, t),
            "\xEF\xBB\xBF"
            "a,b\r\n\"x,y\",1\r\n\"\",\r\n\"say \"\"hi\"\"\",2.5\r\n\"two\nlines\",-0.125\r\n");
}

// Plain texts are found eight bytes at a time (the last eight overlapping):
// a character that needs quotes or a check before, on and after those edges,
// and the numbers around the ones written without a call.
TEST(TextWriters, CsvQuotesTextsAtEveryPlaceInTheirBytes) {
  struct Case {
    Value cell;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"1234567", "1234567"},
      {"12345678", "12345678"},
      {"123456789abcdefgh", "123456789abcdefgh"},
      {"1234567,", "\"1234567,\""},
      {",2345678", "\",2345678\""},
      {"12345678,", "\"12345678,\""},
      {"1234567\"9", "\"1234567\"\"9\""},
      {"123456789abcdef\n", "\"123456789abcdef\n\""},
      {"123456789\x7f", "123456789\x7f"},
      {"12345678\tx", "12345678\tx"},
      {"1234567~ \xc3\xa9", "1234567~ \xc3\xa9"},
      {" ", " "},
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {-1, "-1"},
      {-99, "-99"},
      {static_cast<long long>(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    Table t;
    t.columns = {{"a", "", c.cell.is_text() ? ColumnType::Text : ColumnType::Integer}, {"b"}};
    t.rows = {{c.cell, "z"}};
    EXPECT_EQ(written(SaveType::CSV, t), "\xEF\xBB\xBF" "a,b\r\n" + c.field + ",z\r\n") << c.field;
  }
}

TEST(TextWriters, HtmlEscapesQuotesAndApostrophes) {
  std::string html = written(SaveType::HTMLTable, fixture());
  EXPECT_NE(html.find("&lt;&amp;&gt; it&#39;s"), std::string::npos);
  EXPECT_NE(html.find("a,b &quot;q&quot;"), std::string::npos);
  EXPECT_NE(html.find("<title>Śāstrī &quot;lists&quot;</title>"), std::string::npos);
}

TEST(TextWriters, RefuseWhatTheirFormatCannotHold) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Refusal {
    SaveType type;
    Value cell;
    const char* reason;
  };
  const Refusal cases[] = {
      {SaveType::DIF, "a\nb", "line break"},
      {SaveType::DIF, "a\rb", "line break"},
      {SaveType::SYLK, "a\nb", "line break"},
      {SaveType::SYLK, "a\rb", "line break"},
      {SaveType::SYLK,
       "a\x01"
       "b",
       "U+0001"},
      {SaveType::SYLK, "a\x1b :b", "U+001B"},
      {SaveType::HTMLTable,
       "a\x01"
       "b",
       "U+0001"},
      {SaveType::HTMLTable,
       "a\xC2\x85"
       "b",
       "U+0085"},
      {SaveType::HTMLTable, "\xEF\xBF\xBE", "noncharacter"},
      {SaveType::CSV, std::string("a\0b", 3), "NUL"},
      {SaveType::Text, std::string("a\0b", 3), "NUL"},
      {SaveType::SQLInsert, std::string("a\0b", 3), "NUL"},
      {SaveType::CSV, inf, "not finite"},
      {SaveType::SQLInsert, -inf, "not finite"},
      {SaveType::SYLK, std::nan(""), "not finite"},
  };
  for (const auto& c : cases) {
    Table t;
    t.title = "t";
    t.columns = {{"v"}};
    t.rows = {{c.cell}};
    SCOPED_TRACE(c.reason);
    try {
      written(c.type, t);
      ADD_FAILURE() << "no SaveError";
    } catch (const SaveError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(TextWriters, EveryTypeRefusesTextThatIsNotUtf8) {
  for (auto type :
       {SaveType::CSV, SaveType::Text, SaveType::HTMLTable, SaveType::SQLInsert, SaveType::DIF, SaveType::SYLK}) {
    Table t;
    t.title = "t";
    t.columns = {{"v"}, {"w"}};
    t.rows = {{"ok", "ok"}, {"ok", "caf\xE9"}};
    try {
      written(type, t);
      ADD_FAILURE() << "no SaveError for type " << static_cast<int>(type);
    } catch (const SaveError& e) {
      EXPECT_NE(std::string(e.what()).find("w, row 2: it has bytes that are not UTF-8"), std::string::npos) << e.what();
    }
  }
}

TEST(TextWriters, RefuseRowsThatDoNotMatchTheColumnsAndSqlWithoutATableName) {
  Table t;
  t.title = "t";
  t.columns = {{"a"}, {"b"}};
  t.rows = {{1, 2}, {3}};
  for (auto type : {SaveType::CSV, SaveType::HTMLTable, SaveType::SQLInsert, SaveType::DIF, SaveType::SYLK})
    EXPECT_THROW(written(type, t), SaveError);
  t.rows = {{1, 2}};
  t.title.clear();
  EXPECT_THROW(written(SaveType::SQLInsert, t), SaveError);
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TextWriters, AFailedSaveKeepsTheOlderFileAndLeavesNoTemporary) {
  testing::ScratchFolder dir;
  fs::path target = dir.path() / "Master.DIF";
  std::ofstream(target, std::ios::binary) << "older file";

  // Enough good rows that the writer has passed blocks to the file before it
  // meets the row DIF cannot hold.
  Table t;
  t.title = "Master";
  t.columns = {{"text"}};
  for (int i = 0; i < 20000; ++i) t.rows.push_back({"row " + std::to_string(i)});
  t.rows.push_back({"two\nlines"});
  std::string error;
  EXPECT_EQ(save_as(target.string(), SaveType::DIF, t, {}, &error), -1);
  EXPECT_NE(error.find("row 20001"), std::string::npos) << error;
  EXPECT_EQ(read_file(target), "older file");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"Master.DIF"});

  // A folder that does not exist, and a target that cannot be replaced.
  EXPECT_EQ(save_as((dir.path() / "missing" / "x.csv").string(), SaveType::CSV, fixture(), {}, &error), -1);
  fs::create_directories(dir.path() / "busy" / "inside");
  EXPECT_EQ(save_as((dir.path() / "busy").string(), SaveType::CSV, fixture(), {}, &error), -1);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Master.DIF", "busy"}));
  EXPECT_EQ(entries(dir.path() / "busy"), std::vector<std::string>{"inside"});
}

}  // namespace
}  // namespace kova::saveas
