// The Excel 97-2003 and dBASE III save types, read back by real readers:
// xlrd and LibreOffice for workbooks, dbfread and LibreOffice for tables.
// The reader scripts beside this file print what they saw in one canonical
// form (xls_read.py describes it) that these tests build from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>
#include <optional>
#include <sstream>

#include <sys/resource.h>

#include "runtime/saveas/cfb.h"
#include "runtime/saveas/saveas.h"
#include "tests/support/process.h"
#include "tests/support/reader_tokens.h"
#include "tests/support/support.h"

namespace kova::saveas {
namespace {

namespace fs = std::filesystem;

using testing::number_token;
using testing::read_file;

// "" when the table saved, else the error.
std::string save(const fs::path& file, SaveType type, const Table& t, bool headings = true) {
  Options options;
  options.headings = headings;
  std::string error;
  return save_as(file.string(), type, t, options, &error) == 1 ? "" : "save failed: " + error;
}

// Runs a reader script on file (and the further argument); fails the test when it does not exit 0.
std::string read_back(const std::string& script, const fs::path& file, const std::string& argument = "") {
  std::vector<std::string> args = {testing::kPython, KOVA_SOURCE_DIR "/tests/saveas/" + script, file.string()};
  if (!argument.empty()) args.push_back(argument);
  std::string out, err;
  EXPECT_EQ(testing::run_process(args, &out, &err), 0) << script << ": " << err;
  return out;
}

// A little-endian integer of the file's bytes.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The stream positions and extents that xlrd and LibreOffice skip but Excel
// relies on (INDEX, DBCELL, EXTSST, ROW, DIMENSIONS).
void expect_sound_structure(const fs::path& file) { EXPECT_EQ(read_back("xls_structure.py", file), "ok\n"); }

// The first line where two reader outputs differ, or "" when they agree;
// the outputs of large files are too long to print whole.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool more_e = bool(std::getline(e, le)), more_a = bool(std::getline(a, la));
    if (!more_e && !more_a) return "";
    auto shown = [](bool more, const std::string& s) { return more ? s.substr(0, 300) : "<end>"; };
    if (le != la || more_e != more_a)
      return "line " + std::to_string(line) + "\n  expected: " + shown(more_e, le) +
             "\n  actual:   " + shown(more_a, la);
  }
}

// ---- the canonical cell tokens ---------------------------------------------

// The text token of xls_tokens.py, which leaves ESC as it stands.
std::string text_token(const std::string& s) { return testing::text_token(s, false); }

// LibreOffice shows a CR LF inside a cell as LF.
std::string lf_line_breaks(std::string s) {
  for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// A cell as a spreadsheet reader shows it: numbers and dates typed, null and
// the empty text both empty.
std::string sheet_token(CellView v, bool libreoffice = false) {
  if (v.is_null() || (v.is_text() && v.text().empty())) return "~";
  if (v.is_number()) return number_token(v.as_double());
  if (v.is_date()) return "@" + v.date().iso();
  return text_token(libreoffice ? lf_line_breaks(std::string(v.text())) : std::string(v.text()));
}

std::string line_of(const std::vector<std::string>& tokens) {
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? "\t" : "") + tokens[i];
  return out + "\n";
}

std::string sheet_line(RowView row, bool libreoffice) {
  std::vector<std::string> tokens;
  for (const auto& v : row) tokens.push_back(sheet_token(v, libreoffice));
  return line_of(tokens);
}

// The heading row of every save type: the column names, made unique.
Row heading_row(const Table& t) {
  auto names = unique_column_names(t.columns);
  return Row(names.begin(), names.end());
}

// What a reader of the workbook shows: each sheet's name, its heading row
// when headings are on, then its share of the rows.
std::string expected_workbook(const Table& t, bool headings, const std::vector<std::string>& sheet_names,
                              bool libreoffice = false, std::size_t sheet_rows = 65536) {
  std::size_t per_sheet = sheet_rows - (headings ? 1 : 0);
  std::string out;
  for (std::size_t s = 0; s < sheet_names.size(); ++s) {
    out += "sheet\t" + sheet_names[s] + "\n";
    if (headings) out += sheet_line(heading_row(t), libreoffice);
    for (std::size_t r = s * per_sheet; r < std::min(t.rows.size(), (s + 1) * per_sheet); ++r)
      out += sheet_line(t.rows[r], libreoffice);
  }
  return out;
}

// The widths a spreadsheet reader finds: each column's widest cell in
// characters plus one, and the number format of each date cell in order.
std::string expected_layout(const Table& t, const std::string& sheet) {
  std::string out = "sheet\t" + sheet + "\nwidths";
  auto names = unique_column_names(t.columns);
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    std::size_t widest = names[c].size();
    for (const auto& row : t.rows) {
      CellView v = row[c];
      std::size_t n = v.is_null() ? 0 : v.is_date() ? v.date().iso().size() : 0;
      if (v.is_text())
        for (unsigned char ch : v.text()) n += (ch & 0xC0) != 0x80;
      if (v.is_number()) n = v.is_integer() ? std::to_string(v.integer()).size() : format_decimal(v.decimal()).size();
      widest = std::max(widest, n);
    }
    out += "\t" + std::to_string(std::min<std::size_t>(widest + 1, 255));
  }
  out += "\ndates";
  for (const auto& row : t.rows)
    for (const auto& v : row)
      if (v.is_date()) out += v.date().has_time() ? "\tyyyy-mm-dd hh:mm:ss" : "\tyyyy-mm-dd";
  return out + "\n";
}

// ---- fixtures ------------------------------------------------------------------

// Texts with quotes, commas and line breaks, names outside ASCII, nulls,
// integers (one past the RK range), negative decimals, dates with and
// without a time of day, an empty and a repeated column name, and a text
// longer than a BIFF record, so that the string table continues.
Table xls_fixture() {
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "Ramaṇa ";
  Table t;
  t.title = "Śāstrī: lists/2024";
  t.columns = {{"Name", "Full name", ColumnType::Text}, {"", "", ColumnType::Integer},
               {"Amount", "", ColumnType::Decimal},     {"name", "", ColumnType::Text},
               {"When", "", ColumnType::Date},          {"Stamp", "", ColumnType::Date},
               {"Nothing", "", ColumnType::Decimal},    {"Note", "", ColumnType::Text}};
  t.rows = {
      {"Müller, \"Hans\"", 42, -1234.5678, "Ramaṇa Śāstrī", Date{2024, 3, 1}, Date{2024, 3, 1, 8, 30, 0}, Null{},
       long_text},
      {"line1\r\nline2\nline3", -7, -0.25, "Ærø", Date{1999, 12, 31}, Date{1999, 12, 31, 23, 59, 58}, Null{}, ""},
      {Null{}, 0, Null{}, Null{}, Null{}, Null{}, Null{}, "x"},
      {"a, b; c", 1000000000000LL, 3.0, "'quoted'", Date{1900, 3, 1}, Null{}, Null{}, "tab\there"},
  };
  return t;
}

// The same for dBASE: Windows-1252 text only, the longest text at the
// 254-byte limit (258 bytes in UTF-8, so the width must count stored bytes).
Table dbf_fixture() {
  Table t = xls_fixture();
  t.title = "people";
  t.rows.set(0, 3, "Ramana Sastri");
  t.rows.set(0, 7, std::string(251, 'x') + "Ærø");
  return t;
}

TEST(XlsWriter, FixtureReadsBackInXlrdAndLibreOffice) {
  testing::ScratchFolder dir;
  Table t = xls_fixture();
  fs::path file = dir.file("people.xls");
  ASSERT_EQ(save(file, SaveType::Excel, t), "");

  expect_sound_structure(file);
  const std::vector<std::string> sheets = {"Śāstrī_ lists_2024"};
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets), read_back("xls_read.py", file)), "");
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets, true), read_back("xls_dbf_libreoffice.py", file)), "");
  EXPECT_EQ(read_back("xls_read.py", file, "layout"), expected_layout(t, sheets[0]));
}

TEST(XlsWriter, WithoutHeadingsTheFirstRowIsData) {
  testing::ScratchFolder dir;
  Table t = xls_fixture();
  fs::path file = dir.file("plain.xls");
  ASSERT_EQ(save(file, SaveType::Excel, t, false), "");
  EXPECT_EQ(first_difference(expected_workbook(t, false, {"Śāstrī_ lists_2024"}), read_back("xls_read.py", file)), "");
}

// Values at the edges of what a cell holds, and texts that cross the string
// table's record boundaries in 8-bit and UTF-16 form, with surrogate pairs in
// several alignments.
TEST(XlsWriter, EdgeValuesKeepEveryDigitAndCharacter) {
  std::string emoji;
  for (int i = 0; i < 3000; ++i) emoji += "😀";
  Table t;
  t.title = "'a/b:c*?[x]\\'";
  t.columns = {{"value"}};
  std::vector<std::pair<Value, std::string>> cases = {
      {9007199254740993LL, "'9007199254740993"},  // 2^53 + 1: no double holds it
      {9007199254740992LL, "#9007199254740992"},
      {-536870912, "#-536870912"},  // the RK range's ends
      {536870912, "#536870912"},
      {std::numeric_limits<std::int64_t>::min(), "'-9223372036854775808"},
      {Date{1900, 2, 28}, "'1900-02-28"},  // before the 1900 leap-year quirk: as text
      {Date{1900, 3, 1}, "@1900-03-01"},
      {Date{2023, 2, 29}, "'2023-02-29"},  // not on the calendar
      {Date{9999, 12, 31, 23, 59, 59}, "@9999-12-31 23:59:59"},
      {"", "~"},
      {std::string(20000, 'x'), text_token(std::string(20000, 'x'))},
      // The text of a value above, a value's text again, the heading: each
      // the one string of the table it is.
      {"9007199254740993", "'9007199254740993"},
      {Date{1900, 2, 28}, "'1900-02-28"},
      {"value", "'value"},
  };
  std::string e_acute;
  for (int i = 0; i < 9000; ++i) e_acute += "é";
  cases.push_back({e_acute, text_token(e_acute)});
  for (std::string lead : {"", "a", "ab", "abc"}) cases.push_back({lead + emoji, text_token(lead + emoji)});
  // Whole row blocks without a cell between blocks with cells.
  for (int i = 0; i < 70; ++i) cases.push_back({Null{}, "~"});
  cases.push_back({"after the gap", "'after the gap"});

  std::string expected = "sheet\t_a_b_c___x___\n'value\n";
  for (const auto& [value, token] : cases) {
    t.rows.push_back({value});
    expected += token + "\n";
  }
  // Empty rows at the end of a sheet are nothing to a spreadsheet reader.
  for (int i = 0; i < 40; ++i) t.rows.push_back({Null{}});
  testing::ScratchFolder dir;
  fs::path file = dir.file("edges.xls");
  ASSERT_EQ(save(file, SaveType::Excel, t), "");
  expect_sound_structure(file);
  EXPECT_EQ(first_difference(expected, read_back("xls_read.py", file)), "");
}

struct SplitCase {
  std::size_t rows;
  bool headings;
  std::vector<std::string> sheets;
  std::string title = "counts";
};

// A worksheet holds 65,536 rows, the repeated heading row included.
TEST(XlsWriter, RowsPastASheetContinueOnTheNext) {
  const SplitCase cases[] = {
      {0, true, {"counts"}},
      {0, false, {"counts"}},
      {65535, true, {"counts"}},
      {65536, true, {"counts", "counts2"}},
      {65536, false, {"counts"}},
      {65537, false, {"counts", "counts2"}},
      {65536, true, {"Sheet1", "Sheet2"}, ""},
  };
  testing::ScratchFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + (c.headings ? " rows with headings" : " rows"));
    Table t;
    t.title = c.title;
    t.columns = {{"n", "", ColumnType::Integer}};
    for (std::size_t r = 0; r < c.rows; ++r) t.rows.push_back({long(r)});
    fs::path file = dir.file("split.xls");
    ASSERT_EQ(save(file, SaveType::Excel, t, c.headings), "");
    EXPECT_EQ(first_difference(expected_workbook(t, c.headings, c.sheets), read_back("xls_read.py", file)), "");
  }
}

// 70,000 rows of ten columns: two sheets, a file past the 109 FAT sectors the
// compound file header lists (so DIFAT sectors), and a string table of
// 70,000 distinct texts. The title, cut to 31 characters, meets the second
// sheet's name and is cut further.
TEST(XlsWriter, LargeResultSpansSheetsAndDifatSectors) {
  Table t;
  t.title = std::string(30, 'T') + "2 more";
  for (int c = 0; c < 10; ++c)
    t.columns.push_back({"c" + std::to_string(c), "", c % 2 ? ColumnType::Decimal : ColumnType::Text});
  for (long r = 0; r < 70000; ++r) {
    Row row;
    for (int c = 0; c < 10; ++c) {
      switch (c % 5) {
        case 0:
          row.push_back("row " + std::to_string(r) + " ā");
          break;
        case 1:
          row.push_back(r * 10 + c);
          break;
        case 2:
          row.push_back(r * 0.125 - 3);
          break;
        case 3:
          row.push_back(Date{1990 + int(r % 30), 1 + int(r % 12), 1 + int(r % 28)});
          break;
        default:
          row.emplace_back(r % 7 ? std::optional<std::string>("group " + std::to_string(r % 50)) : std::nullopt);
      }
    }
    t.rows.push_back(std::move(row));
  }
  testing::ScratchFolder dir;
  fs::path file = dir.file("large.xls");
  ASSERT_EQ(save(file, SaveType::Excel, t), "");

  std::string bytes = read_file(file);
  ASSERT_GT(bytes.size(), 109u * 128 * 512);
  EXPECT_GT(le(bytes, 72, 4), 0u);  // DIFAT sectors
  expect_sound_structure(file);

  const std::vector<std::string> sheets = {std::string(30, 'T') + "2", std::string(29, 'T') + "2"};
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets), read_back("xls_read.py", file)), "");
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets, true), read_back("xls_dbf_libreoffice.py", file)), "");
}

// ---- Excel 2007 ------------------------------------------------------------------

// The XLS fixture in the 2007 workbook: the same cells, read back by
// LibreOffice and by Python's zipfile and XML parsers, columns as wide as
// their cells and the dates in date cells.
TEST(XlsxWriter, FixtureReadsBackInLibreOfficeAndTheXmlParsers) {
  testing::ScratchFolder dir;
  Table t = xls_fixture();
  fs::path file = dir.file("people.xlsx");
  ASSERT_EQ(save(file, SaveType::XLSX, t), "");
  const std::vector<std::string> sheets = {"Śāstrī_ lists_2024"};
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets), read_back("xlsx_read.py", file)), "");
  EXPECT_EQ(first_difference(expected_workbook(t, true, sheets, true), read_back("xls_dbf_libreoffice.py", file)), "");
  EXPECT_EQ(read_back("xlsx_read.py", file, "layout"), expected_layout(t, sheets[0]));
  EXPECT_EQ(first_difference(expected_workbook(t, false, sheets),
                             [&] {
                               EXPECT_EQ(save(file, SaveType::XLSX, t, false), "");
                               return read_back("xlsx_read.py", file);
                             }()),
            "");
}

// Both workbooks make each column as wide as its widest whole number, counted
// without writing it: at the powers of ten, with a sign, and at the ends of
// 64 bits (written as text).
TEST(Workbooks, ColumnsAreAsWideAsTheirWidestWholeNumber) {
  const std::vector<std::int64_t> widest = {0,
                                            9,
                                            10,
                                            -1,
                                            -9,
                                            9999,
                                            10000,
                                            -10000,
                                            99999999,
                                            100000000,
                                            -999999999,
                                            123456789012,
                                            std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max()};
  Table t;
  t.title = "widths";
  for (std::size_t c = 0; c < widest.size(); ++c)
    t.columns.push_back({std::string(1, char('a' + c)), "", ColumnType::Integer});
  Row small(widest.size(), Value(1)), row;
  for (std::int64_t v : widest) row.push_back(Value(static_cast<long long>(v)));
  t.rows = {small, row, small};
  for (const auto& [type, name, reader] : {std::tuple{SaveType::Excel, "widths.xls", "xls_read.py"},
                                           std::tuple{SaveType::XLSX, "widths.xlsx", "xlsx_read.py"}}) {
    SCOPED_TRACE(name);
    testing::ScratchFolder dir;
    fs::path file = dir.file(name);
    ASSERT_EQ(save(file, type, t), "");
    // The widths, not the dates' formats: there are none.
    auto widths = [](const std::string& layout) { return layout.substr(0, layout.find("\ndates")); };
    EXPECT_EQ(widths(read_back(reader, file, "layout")), widths(expected_layout(t, "widths")));
  }
}

TEST(XlsxWriter, EdgeValuesKeepEveryDigitAndCharacter) {
  Table t;
  t.title = "edges";
  t.columns = {{"value"}};
  const std::vector<std::pair<Value, std::string>> cases = {
      {9007199254740993LL, "'9007199254740993"},
      {9007199254740992LL, "#9007199254740992"},
      {0.1 + 0.2, "'0.30000000000000004"},  // 17 digits
      {-1234.5678, "#-1234.5678"},
      {1e-300, number_token(1e-300)},
      {Date{1900, 2, 28}, "'1900-02-28"},
      {Date{1900, 3, 1}, "@1900-03-01"},
      {Date{2023, 2, 29}, "'2023-02-29"},
      {Date{9999, 12, 31, 23, 59, 59}, "@9999-12-31 23:59:59"},
      {"_x0041_ stays", "'_x0041_ stays"},
      {"_x000D_ and a\r\nbreak", "'_x000D_ and a\\r\\nbreak"},  // the escape of a carriage return
      {" <b>&amp;</b> ", "' <b>&amp;</b> "},                    // spaces at the ends, markup as text
      {"0042", "'0042"},                                        // a code keeps its leading zeros
      {std::string(32767, 'x'), text_token(std::string(32767, 'x'))},
      {"😀 and Ωμέγα", "'😀 and Ωμέγα"},
      {Null{}, "~"},
      {"after the gap", "'after the gap"},
  };
  std::string expected = "sheet\tedges\n'value\n";
  for (const auto& [value, token] : cases) {
    t.rows.push_back({value});
    expected += token + "\n";
  }
  testing::ScratchFolder dir;
  fs::path file = dir.file("edges.xlsx");
  ASSERT_EQ(save(file, SaveType::XLSX, t), "");
  EXPECT_EQ(first_difference(expected, read_back("xlsx_read.py", file)), "");
}

TEST(XlsxWriter, CellsXmlCannotHoldFailTheSaveNamingThem) {
  const std::pair<Value, const char*> cases[] = {
      {std::string("nul\0inside", 10), "value, row 2: the control character U+0000"},
      {"bell\a", "value, row 2: the control character U+0007"},
      {std::string(32768, 'x'), "value, row 2: text of 32768 characters"},
      {std::string("\xC3\x28"), "value, row 2: text is not valid UTF-8"},
      {std::numeric_limits<double>::infinity(), "value, row 2: not a finite number"},
      {"end\xEF\xBF\xBF", "value, row 2: the noncharacter U+FFFF"},
  };
  testing::ScratchFolder dir;
  for (const auto& [value, message] : cases) {
    Table t;
    t.columns = {{"value"}};
    t.rows = {{"fine"}, {value}};
    std::string why = save(dir.file("bad.xlsx"), SaveType::XLSX, t);
    EXPECT_NE(why.find(message), std::string::npos) << why;
  }
  Table titled;
  titled.title = "bell\a";
  titled.columns = {{"value"}};
  std::string why = save(dir.file("bad.xlsx"), SaveType::XLSX, titled);
  EXPECT_NE(why.find("table title: the control character U+0007"), std::string::npos) << why;
}

// Past 1,048,576 rows, the heading row included, the rows go on on a second
// sheet led by the heading row again.
TEST(XlsxWriter, RowsPastASheetContinueOnTheNext) {
  Table t;
  t.title = "counts";
  t.columns = {{"n", "", ColumnType::Integer}};
  for (long r = 0; r < 1048576; ++r) t.rows.push_back({r});
  testing::ScratchFolder dir;
  fs::path file = dir.file("split.xlsx");
  ASSERT_EQ(save(file, SaveType::XLSX, t), "");
  EXPECT_EQ(first_difference(expected_workbook(t, true, {"counts", "counts2"}, false, 1048576),
                             read_back("xlsx_read.py", file)),
            "");
}

// The workbook is made in the save's own temporary file beside its target,
// never in the system's temporary folder (a TMPDIR that is no folder stops
// nothing), with the mode of every other saved file or of the older
// workbook it replaces; a folder
// that takes no file says why once, in the system's words.
TEST(XlsxWriter, TheWorkbookIsMadeBesideItsTargetOnly) {
  testing::ScratchFolder dir;
  const fs::path not_a_folder = dir.file("tmp-is-a-file");
  std::ofstream(not_a_folder) << "no folder";
  const char* const was = std::getenv("TMPDIR");
  const std::string tmpdir = was ? was : "";
  ::setenv("TMPDIR", not_a_folder.c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore{was != nullptr, tmpdir};

  const fs::path folder = dir.file("export");
  fs::create_directories(folder);
  Table t = xls_fixture();
  std::ofstream(folder / "book.xlsx") << "an older file";
  ASSERT_EQ(save(folder / "book.xlsx", SaveType::XLSX, t), "");
  ASSERT_EQ(save(folder / "book.csv", SaveType::CSV, t), "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"book.csv", "book.xlsx"})) << "no temporary file stays";
  EXPECT_EQ(fs::status(folder / "book.xlsx").permissions(), fs::status(folder / "book.csv").permissions());
  EXPECT_EQ(read_file(folder / "book.xlsx").substr(0, 2), "PK");
  // A private older workbook stays private: its mode is the new file's from the start.
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(folder / "book.xlsx", owner_only);
  ASSERT_EQ(save(folder / "book.xlsx", SaveType::XLSX, t), "");
  EXPECT_EQ(fs::status(folder / "book.xlsx").permissions(), owner_only);

  const std::string why = save(not_a_folder / "book.xlsx", SaveType::XLSX, t);
  EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
  EXPECT_EQ(why.find("Not a directory"), why.rfind("Not a directory")) << why;
  EXPECT_EQ(why.find("zip error"), std::string::npos) << why;
}

// A file that cannot grow (here a file size limit, as a full disk) fails
// the save with the system's words, the older file kept.
TEST(XlsxWriter, AWriteThatFailsSaysWhyInWords) {
  testing::ScratchFolder dir;
  const fs::path file = dir.file("big.xlsx");
  std::ofstream(file) << "an older file";
  Table t;
  t.columns = {{"n", "", ColumnType::Integer}, {"text"}};
  for (long r = 0; r < 200000; ++r) t.rows.push_back({r, "row " + std::to_string(r * 7919)});
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 256 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string why = save(file, SaveType::XLSX, t);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(why, "save failed: cannot write the workbook: File too large");
  EXPECT_EQ(read_file(file), "an older file");
  std::size_t in_folder = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++in_folder;
  EXPECT_EQ(in_folder, 1u) << "the temporary file is gone";
}

// The compound file around the stream, at the sizes where its layout
// changes: the mini stream below 4096 bytes, and past 109 FAT sectors (the
// header's list) DIFAT sectors, one and then a chain of two.
TEST(CompoundFile, StreamsOfEverySizeReadBack) {
  const std::size_t sizes[] = {1, 63, 64, 4095, 4096, 4097, 13842 * 512, 13842 * 512 + 1, 16000 * 512 + 7, 31000 * 512};
  testing::ScratchFolder dir;
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 131 + i / 509);
    fs::path expected = dir.file("expected.bin"), file = dir.file("stream.cfb");
    std::ofstream(expected, std::ios::binary) << bytes;
    {
      std::ofstream out(file, std::ios::binary);
      // Split in two parts, as a workbook hands them over.
      write_compound_file(out, u"Workbook",
                          {std::string_view(bytes).substr(0, size / 3), std::string_view(bytes).substr(size / 3)});
    }
    std::string cfb = read_file(file);
    EXPECT_EQ(cfb.size() % 512, 0u);
    EXPECT_EQ(le(cfb, 72, 4) > 0, size > 13842 * 512) << "DIFAT sectors";
    EXPECT_EQ(read_back("xls_compound.py", file, expected.string()), "same\n");
  }
}

// ---- dBASE -------------------------------------------------------------------

std::vector<std::string> field_names_in(const std::string& file_bytes) {
  std::vector<std::string> names;
  for (std::size_t at = 32; file_bytes[at] != '\x0D'; at += 32) names.emplace_back(file_bytes.c_str() + at);
  return names;
}

// dbfread shows a blank C field as the empty text and a blank N or D field as
// null; LibreOffice shows both empty and heads the sheet with the field
// descriptions. A date with a time of day is stored as its ISO text.
std::string dbf_token(CellView v, char field_type, bool libreoffice) {
  if (field_type == 'C' && !v.is_null() && !v.is_text()) return text_token(v.as_text());
  if (field_type == 'C' && !libreoffice && (v.is_null() || v.text().empty())) return "'";
  return sheet_token(v, libreoffice);
}

TEST(DbfWriter, FixtureReadsBackInDbfreadAndLibreOffice) {
  testing::ScratchFolder dir;
  Table t = dbf_fixture();
  fs::path file = dir.file("people.dbf");
  ASSERT_EQ(save(file, SaveType::Dbf, t), "");

  struct Field {
    const char* name;
    char type;
    int width, decimals;
  };
  const Field fields[] = {{"NAME", 'C', 18, 0},   {"COLUMN_2", 'N', 13, 0}, {"AMOUNT", 'N', 10, 4},
                          {"NAME_2", 'C', 13, 0}, {"WHEN", 'D', 8, 0},      {"STAMP", 'C', 19, 0},
                          {"NOTHING", 'N', 1, 0}, {"NOTE", 'C', 254, 0}};

  std::time_t now = std::time(nullptr);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  std::string dbfread = std::string("header\t0x03\t0x03\t") + today + "\n";
  std::string libreoffice = "sheet\tSheet1\n";
  std::vector<std::string> descriptions;
  for (const auto& f : fields) {
    dbfread += "field\t" + std::string(f.name) + "\t" + f.type + "\t" + std::to_string(f.width) + "\t" +
               std::to_string(f.decimals) + "\n";
    std::string d = std::string(f.name) + "," + f.type;
    if (f.type != 'D') d += "," + std::to_string(f.width);
    if (f.type == 'N') d += "," + std::to_string(f.decimals);
    descriptions.push_back(text_token(d));
  }
  libreoffice += line_of(descriptions);
  for (const auto& row : t.rows) {
    std::vector<std::string> a, b;
    for (std::size_t c = 0; c < row.size(); ++c) {
      a.push_back(dbf_token(row[c], fields[c].type, false));
      b.push_back(dbf_token(row[c], fields[c].type, true));
    }
    dbfread += line_of(a);
    libreoffice += line_of(b);
  }
  EXPECT_EQ(first_difference(dbfread, read_back("dbf_read.py", file)), "");
  // LibreOffice asks which character set to read a dBASE file in; 1 is Windows-1252.
  EXPECT_EQ(first_difference(libreoffice, read_back("xls_dbf_libreoffice.py", file, "dBase:1")), "");

  // The layout readers are lenient about.
  std::string bytes = read_file(file);
  std::uint32_t header_length = le(bytes, 8, 2), record_length = le(bytes, 10, 2);
  EXPECT_EQ(le(bytes, 4, 4), t.rows.size());
  EXPECT_EQ(header_length, 32u + 32 * std::size(fields) + 1);
  EXPECT_EQ(bytes[header_length - 1], '\x0D');
  int widths = 0;
  for (const auto& f : fields) widths += f.width;
  EXPECT_EQ(record_length, 1u + widths);
  ASSERT_EQ(bytes.size(), header_length + t.rows.size() * record_length + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  for (std::size_t r = 0; r < t.rows.size(); ++r) EXPECT_EQ(bytes[header_length + r * record_length], ' ');
}

TEST(DbfWriter, FieldNamesAreShortUniqueAndAscii) {
  const std::pair<const char*, const char*> cases[] = {
      {"Name", "NAME"},
      {"name", "NAME_2"},
      {"", "COLUMN_3"},
      {"a very long column name", "A_VERY_LON"},
      {"a very long column name too", "A_VERY_L_2"},
      {"2010 total", "F2010_TOTA"},
      {"Müller", "M_LLER"},
      {"x-y z", "X_Y_Z"},
      {"NAME_2", "NAME_2_2"},
  };
  Table t;
  Row row;
  for (const auto& c : cases) {
    t.columns.push_back({c.first});
    row.push_back("v");
  }
  t.rows.push_back(row);
  testing::ScratchFolder dir;
  fs::path file = dir.file("names.dbf");
  ASSERT_EQ(save(file, SaveType::Dbf, t), "");
  auto names = field_names_in(read_file(file));
  ASSERT_EQ(names.size(), std::size(cases));
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], cases[i].second) << cases[i].first;
}

struct FieldCase {
  const char* name;
  Row values;
  const char* field;  // type, width, decimals as dbf_read.py prints them
  const char* tokens[2];
};

// A field type follows the column's cells: what N or D cannot hold goes to
// a C field as text, every digit kept.
TEST(DbfWriter, FieldTypesFollowTheCells) {
  const FieldCase cases[] = {
      {"STAMP", {Date{2024, 3, 1, 8, 30, 0}, Date{2024, 3, 2}}, "C\t19\t0", {"'2024-03-01 08:30:00", "'2024-03-02"}},
      {"OFFCAL", {Date{2023, 2, 29}, Date{2024, 2, 29}}, "C\t10\t0", {"'2023-02-29", "'2024-02-29"}},
      {"MIXED", {"a", 1e20}, "C\t21\t0", {"'a", "'100000000000000000000"}},
      {"NUMDATE", {5, Date{2024, 1, 1}}, "C\t10\t0", {"'5", "'2024-01-01"}},
      {"INTS", {5, -123}, "N\t4\t0", {"#5", "#-123"}},
      {"HALVES", {2.0, -0.5}, "N\t4\t1", {"#2", "#-0.5"}},
      {"DAYS", {Date{2024, 2, 29}, Null{}}, "D\t8\t0", {"@2024-02-29", "~"}},
  };
  Table t;
  std::vector<Row> rows(2);
  std::string expected;
  for (const auto& c : cases) {
    t.columns.push_back({c.name});
    for (int r = 0; r < 2; ++r) rows[r].push_back(c.values[r]);
    expected += std::string("field\t") + c.name + "\t" + c.field + "\n";
  }
  for (int r = 0; r < 2; ++r) {
    std::vector<std::string> tokens;
    for (const auto& c : cases) tokens.push_back(c.tokens[r]);
    expected += line_of(tokens);
  }
  t.rows = rows;
  testing::ScratchFolder dir;
  fs::path file = dir.file("types.dbf");
  ASSERT_EQ(save(file, SaveType::Dbf, t), "");
  std::string read = read_back("dbf_read.py", file);
  EXPECT_EQ(first_difference(expected, read.substr(read.find('\n') + 1)), "");
}

// Each table in the first code page that holds its texts, with that code
// page's mark, which dbfread follows; LibreOffice reads it given the code page
// (its dBASE import takes the one it is told, whatever the mark says).
TEST(DbfWriter, EachTableInTheFirstCodePageThatHoldsItsTexts) {
  struct Case {
    const char* text;
    const char* mark;
    const char* libreoffice_charset;  // the text encoding's number in LibreOffice's filter options
  } cases[] = {
      {"Müller, Ærø", "0x03", "1"}, {"Łódź, Śląsk", "0xc8", "33"},  {"Жуков", "0xc9", "34"},
      {"Αθήνα", "0xcb", "35"},      {"İstanbul, ğş", "0xca", "36"},
  };
  testing::ScratchFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Table t{"t", {{"Note"}}, {{"plain"}, {c.text}}};
    fs::path file = dir.file("t.dbf");
    ASSERT_EQ(save(file, SaveType::Dbf, t), "");
    const std::string read = read_back("dbf_read.py", file);
    EXPECT_NE(read.find("\t" + std::string(c.mark) + "\t"), std::string::npos) << read;
    EXPECT_NE(read.find("\n" + text_token(c.text) + "\n"), std::string::npos) << read;
    const std::string sheet = read_back("xls_dbf_libreoffice.py", file, std::string("dBase:") + c.libreoffice_charset);
    EXPECT_NE(sheet.find(text_token(c.text)), std::string::npos) << sheet;
  }
}

// ---- what the formats cannot hold ------------------------------------------------

struct Refusal {
  const char* label;
  SaveType type;
  Table table;
  const char* message;  // a part of the error text
};

// The value in row 2, under a row of its own type.
Table one_cell(Value v) {
  Table t;
  t.title = "t";
  t.columns = {{"Note"}};
  t.rows = {{v.is_text() ? Value("first") : Value(1)}, {std::move(v)}};
  return t;
}

Table wide_table(std::size_t columns) {
  Table t;
  for (std::size_t c = 0; c < columns; ++c) t.columns.push_back({"c" + std::to_string(c)});
  t.rows.push_back(Row(columns, Value(1)));
  return t;
}

TEST(BinaryWriters, FailWhereTheFormatCannotHoldTheData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Refusal cases[] = {
      {"257 columns", SaveType::Excel, wide_table(257), "at most 256 columns"},
      {"a text past a cell's limit", SaveType::Excel, one_cell(std::string(32768, 'x')),
       "Note, row 2: text of 32768 characters is longer than a cell's 32767"},
      {"NaN in a workbook", SaveType::Excel, one_cell(nan), "not a finite number"},
      {"malformed UTF-8 in a workbook", SaveType::Excel, one_cell("bad \xC3("), "not valid UTF-8"},
      {"a text of 255 bytes", SaveType::Dbf, one_cell(std::string(255, 'x')),
       "NOTE, row 2: text of 255 bytes is longer than a character field's 254"},
      {"a name that no code page holds", SaveType::Dbf, one_cell("Ramaṇa Śāstrī"),
       "NOTE, row 2: 'ṇ' (U+1E47) is in none of the code pages 1252, 1250, 1251, 1253 and 1254"},
      {"names that no one code page holds", SaveType::Dbf, Table{"t", {{"Note"}}, {{"Łódź"}, {"Жуков"}}},
       "NOTE, row 2: 'Ж' (U+0416) is not in code page 1250, the only one that holds the texts before it"},
      {"a number of 21 digits", SaveType::Dbf, one_cell(1e20), "does not fit a numeric field of 19"},
      {"the lowest 64-bit integer", SaveType::Dbf, one_cell(std::numeric_limits<std::int64_t>::min()),
       "does not fit a numeric field"},
      {"NaN in a table", SaveType::Dbf, one_cell(nan), "not a finite number"},
      {"NaN among texts", SaveType::Dbf, Table{"t", {{"Note"}}, {{"first"}, {nan}}}, "row 2: not a finite number"},
      {"no columns", SaveType::Dbf, Table{}, "at least one column"},
  };
  testing::ScratchFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path file = dir.file(std::string("refused ") + c.label);
    std::string error;
    EXPECT_EQ(save_as(file.string(), c.type, c.table, {}, &error), -1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
  }
  // The limit itself still saves.
  EXPECT_EQ(save(dir.file("256.xls"), SaveType::Excel, wide_table(256)), "");
}

}  // namespace
}  // namespace kova::saveas
