// The 1-2-3 worksheets (WKS, WK1), the metafile picture (WMF) and the report
// file (PSR). The worksheets are read back by gnumeric and LibreOffice
// (lotus_readers.py), the picture is rendered by libwmf and LibreOffice
// (wmf_texts.py), the report file by the runtime's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "runtime/saveas/psr_reader.h"
#include "runtime/saveas/saveas.h"
#include "runtime/saveas/writers.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace kova::saveas {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::ScratchFolder;

// Runs a reader script of this folder; its standard output, or a failure.
std::string run_script(const std::string& script, std::vector<std::string> args) {
  // The interpreter and the script's full path go in front, so a caller passes only the script's
  // own arguments. A nonzero exit is a nonfatal failure here: whatever was printed is still
  // returned and the caller's comparison goes on.
  args.insert(args.begin(), {testing::kPython, KOVA_SOURCE_DIR "/tests/saveas/" + script});
  std::string out, err;
  EXPECT_EQ(testing::run_process(args, &out, &err), 0) << script << "\n" << err;
  return out;
}

// Saves and hands back the file's bytes. The check is nonfatal and sits here, so a test that only
// needs the save to succeed can ignore the result.
std::string save(const fs::path& file, SaveType type, const Table& t, bool headings = true) {
  Options o;
  o.headings = headings;
  std::string error;
  EXPECT_EQ(save_as(file.string(), type, t, o, &error), 1) << error;
  return read_file(file);
}

// A failed save: -1, a message naming what does not fit, and nothing left in
// the folder (neither the file nor a temporary one).
void expect_save_fails(SaveType type, const Table& t, std::initializer_list<std::string> message_parts,
                       bool headings = true) {
  // A folder of its own for each call: the emptiness check at the end would otherwise see files
  // that other saves left.
  ScratchFolder dir;
  Options o;
  o.headings = headings;
  std::string error;
  EXPECT_EQ(save_as((dir.path() / "out").string(), type, t, o, &error), -1);
  for (const std::string& part : message_parts) EXPECT_NE(error.find(part), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Every type and the characters a quoting or an 8-bit code page could trip
// over; the texts stay within what both 1-2-3 readers decode alike.
Table fixture() {
  Table t;
  t.title = "Schools";
  t.columns = {{"code", "Code", ColumnType::Text},
               {"name", "School name", ColumnType::Text},
               {"pupils", "Pupils", ColumnType::Integer, 0, 0, Alignment::Right},
               {"ratio", "", ColumnType::Decimal, 8, 2, Alignment::Right},
               {"opened", "Opened", ColumnType::Date, 0, 0, Alignment::Center},
               {"", "", ColumnType::Text},
               {"Name", "Note", ColumnType::Text}};
  // Some texts begin with the label prefixes ' and ^ themselves. 40000 is beyond a signed 16-bit
  // integer, 2^53 is at the end of the range in which a double holds every whole number, and the
  // two 1900 dates lie on either side of the February 29 that 1-2-3 counts although that year had
  // none.
  t.rows = {
      {"S1", "Café \"Élan\", Zürich; ÄÖÜ ß ñ £", 42, -1.25, Date{2024, 1, 2}, "'quoted", "a,b;c"},
      {"S2", Null{}, 40000, -1234.5678, Date{1999, 12, 31, 8, 30, 15}, "^caret", Null{}},
      {"S3", "  two  spaces ", -32767, 0.1, Date{1900, 3, 1}, "x", "<&> it's"},
      {"S4", "plain", std::int64_t{1} << 53, -0.001, Date{1900, 2, 28}, Null{}, "last"},
      {"S5", Null{}, -7, Null{}, Null{}, Null{}, Null{}},
  };
  return t;
}
// The sheets are headed by the column names, not by the heading texts. The nameless sixth column
// is named by its position, and "Name" gets a suffix because it differs from "name" only in case.
const std::vector<std::string> kFixtureNames = {"code", "name", "pupils", "ratio", "opened", "column_6", "Name_2"};

// ---------------------------------------------------------------- WKS, WK1 --

std::string text_token(const std::string& s) {
  // The leading apostrophe keeps a text apart from a number, a date or a null: the text "~"
  // becomes "'~". Tabs and line feeds are escaped because they separate cells and rows in the
  // listing, and the backslash is doubled so that a written-out \t does not look like a tab.
  std::string out = "'";
  for (char c : s) out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// How a reader shows the fixture: LibreOffice's default import of these files
// (libwps) keeps 8 significant digits of a number and rounds a date-time to
// the nearest day (the fixture's times are before noon).
struct Reader {
  const char* name;
  int digits;
  bool keeps_time;
};
// 17 significant digits tell any two doubles apart, so gnumeric has to return the very number
// saved. With 8 digits, 2^53 is expected as 9.0071993e+15 instead of 9007199254740992.
const Reader kGnumeric{"gnumeric", 17, true};
const Reader kLibreOffice{"soffice", 8, false};

std::string lotus_token(CellView v, const Reader& reader) {
  char buf[64];
  if (v.is_null()) return "~";
  if (v.is_number()) {
    std::snprintf(buf, sizeof buf, "#%.*g", reader.digits, v.as_double());
    return buf;
  }
  if (v.is_date()) {
    const Date& d = v.date();
    // The fixture's 1900-02-28 is therefore expected as a label, its 1900-03-01 as a date.
    if (d.year == 1900 && d.month < 3) return text_token(d.iso());  // before the readers' day numbers agree
    // Leaving the time out sets it to midnight, so 1999-12-31 08:30:15 is expected from
    // LibreOffice as 1999-12-31 00:00:00.
    Date shown = reader.keeps_time ? d : Date{d.year, d.month, d.day};
    std::snprintf(buf, sizeof buf, "@%04d-%02d-%02d %02d:%02d:%02d", shown.year, shown.month, shown.day, shown.hour,
                  shown.minute, shown.second);
    return buf;
  }
  return text_token(std::string(v.text()));
}

std::string expected_sheet(const std::string& file, const Table& t, const Reader& reader) {
  std::string out = "== " + file + "\n";
  auto line = [&](RowView row) {
    for (std::size_t c = 0; c < row.size(); ++c) out += (c ? "\t" : "") + lotus_token(row[c], reader);
    out += "\n";
  };
  // The names pass through the same token function as the cells, so they are expected as text.
  // They are the fixture's, which ties this function to tables with the fixture's columns.
  line(Row(kFixtureNames.begin(), kFixtureNames.end()));
  for (RowView row : t.rows) line(row);
  return out;
}

TEST(LotusWriter, GnumericAndLibreOfficeReadBothReleasesBack) {
  ScratchFolder dir;
  const Table t = fixture();
  const fs::path wks = dir.path() / "fixture_r1.wks", wk1 = dir.path() / "fixture_r2.wk1";
  save(wks, SaveType::WKS, t);
  save(wk1, SaveType::WK1, t);
  for (const fs::path& f : {wks, wk1}) {
    SCOPED_TRACE(f.filename().string());
    EXPECT_EQ(run_script("lotus_readers.py", {"gnumeric", f.string()}),
              expected_sheet(f.filename().string(), t, kGnumeric));
  }
  // One run reads both files, and its output has to list them in the order of the arguments.
  EXPECT_EQ(run_script("lotus_readers.py", {"soffice", wks.string(), wk1.string()}),
            expected_sheet(wks.filename().string(), t, kLibreOffice) +
                expected_sheet(wk1.filename().string(), t, kLibreOffice));
}

// One record of a worksheet file, without the four bytes of type and length that precede its body.
struct Record {
  std::uint16_t type;
  std::string body;
};

// Low byte first. The casts matter where char is signed: a low byte of 0xFF would otherwise widen
// to -1 and set every bit of the high byte. Both bytes must lie within the string.
std::uint16_t u16(const std::string& s, std::size_t at) {
  return std::uint16_t((unsigned char)s[at] | ((unsigned char)s[at + 1] << 8));
}

std::vector<Record> lotus_records(const std::string& file) {
  std::vector<Record> out;
  // Each step passes a four-byte header and the body it announces. Fewer than four bytes at the
  // end are left out, and a body that claims more than the file holds is cut short by substr and
  // ends the walk.
  for (std::size_t at = 0; at + 4 <= file.size();) {
    std::uint16_t type = u16(file, at), length = u16(file, at + 2);
    out.push_back({type, file.substr(at + 4, length)});
    at += 4 + length;
  }
  return out;
}

// What the readers do not show: the version words, the record of each kind
// of number, the alignment prefixes, the sheet's range and its end.
TEST(LotusWriter, RecordsAreThoseThePublishedFormatFixes) {
  ScratchFolder dir;
  Table t;
  t.columns = {{"l", "", ColumnType::Text, 0, 0, Alignment::Left},
               {"r", "", ColumnType::Integer, 0, 0, Alignment::Right},
               {"c", "", ColumnType::Text, 0, 0, Alignment::Center}};
  // 32767 is the largest signed 16-bit integer and 32768 the first number past it, so the two rows
  // need different number records. The null checks that an empty cell gets no record.
  t.rows = {{"x", 32767, Null{}}, {"y", 32768, "z"}};
  for (auto [type, version] : {std::pair{SaveType::WKS, 0x0404}, std::pair{SaveType::WK1, 0x0406}}) {
    SCOPED_TRACE(version);
    auto records = lotus_records(save(dir.path() / "records", type, t));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().type, 0x00);
    EXPECT_EQ(u16(records.front().body, 0), version);
    EXPECT_EQ(records.back().type, 0x01);
    EXPECT_TRUE(records.back().body.empty());
    std::string range = records[1].body;
    ASSERT_EQ(records[1].type, 0x06);
    // Three columns and three rows, the headings being one of them, so both directions run from 0
    // to 2.
    EXPECT_EQ(std::vector<int>({u16(range, 0), u16(range, 2), u16(range, 4), u16(range, 6)}),
              std::vector<int>({0, 0, 2, 2}));

    std::vector<std::string> cells;  // "type col,row payload"
    for (const Record& r : records) {
      // Only integers (0x0D), floating-point numbers (0x0E) and labels (0x0F) are cells. In each,
      // the column is at byte 1, the row at byte 3 and the content from byte 5; byte 0 is not
      // compared.
      if (r.type < 0x0D || r.type > 0x0F) continue;
      std::string cell =
          std::to_string(r.type) + " " + std::to_string(u16(r.body, 1)) + "," + std::to_string(u16(r.body, 3)) + " ";
      if (r.type == 0x0D) cell += std::to_string(std::int16_t(u16(r.body, 5)));
      if (r.type == 0x0E) {
        double v;
        // The number starts at an odd offset, so it is copied out rather than read through a
        // pointer. This takes the host's doubles to be eight bytes, low byte first, as in the
        // file. The cast below drops a fraction, which is enough for the whole numbers used here.
        std::memcpy(&v, r.body.data() + 5, 8);
        cell += std::to_string(std::int64_t(v));
      }
      if (r.type == 0x0F) cell += r.body.substr(5);
      cells.push_back(cell);
    }
    using namespace std::string_literals;
    // Labels carry their prefix (' left, " right, ^ centered) and their closing NUL. The s suffix
    // keeps that NUL, which a plain literal would lose on becoming a string. No cell 2,1 is
    // listed, since the null wrote nothing.
    EXPECT_EQ(cells, std::vector<std::string>({"15 0,0 'l\0"s, "15 1,0 \"r\0"s, "15 2,0 ^c\0"s, "15 0,1 'x\0"s,
                                               "13 1,1 32767", "15 0,2 'y\0"s, "14 1,2 32768", "15 2,2 ^z\0"s}));
  }
}

// Columns are named c0, c1 and so on, which the expected messages rely on, and every cell holds
// the same run of x.
Table sized(std::size_t rows, std::size_t columns, std::size_t label_length = 1) {
  Table t;
  for (std::size_t c = 0; c < columns; ++c) t.columns.push_back({"c" + std::to_string(c)});
  t.rows = std::vector<Row>(rows, Row(columns, Value(std::string(label_length, 'x'))));
  return t;
}

// A serial of 2009-02-31 would be 2009-03-03: a date off the calendar is
// the label of its text, never another day.
TEST(LotusWriter, DatesOffTheCalendarAreLabelsOfTheirText) {
  ScratchFolder dir;
  Table t;
  t.columns = {{"d", "", ColumnType::Date}};
  // A time off the clock counts as well: hour 24 of January 1 would have the serial of January 2
  // at midnight. The last row is a real date and shows that the column still takes numbers.
  t.rows = {{Date{2009, 2, 31}},
            {Date{2009, 4, 31}},
            {Date{2009, 1, 1, 24, 0, 0}},
            {Date{2009, 1, 1, 99, 99, 99}},
            {Date{2009, 3, 1}}};
  for (auto type : {SaveType::WKS, SaveType::WK1}) {
    std::vector<std::string> cells;
    // Cuts the five bytes before the content, the prefix and the closing NUL from a label. The ten
    // characters of 2009-02-31 make a body of 17 bytes, and 17 - 7 leaves those ten.
    for (const Record& r : lotus_records(save(dir.path() / "dates", type, t)))
      if (r.type == 0x0E || r.type == 0x0F)
        cells.push_back(r.type == 0x0E ? "number" : r.body.substr(6, r.body.size() - 7));
    EXPECT_EQ(cells, (std::vector<std::string>{"d", "2009-02-31", "2009-04-31", "2009-01-01 24:00:00",
                                               "2009-01-01 99:99:99", "number"}));
  }
}

TEST(LotusWriter, ResultsBeyondTheSheetOrALabelFailTheSave) {
  struct Case {
    const char* label;
    SaveType type;
    Table table;
    bool headings;
    const char* failure;  // null: the save succeeds
  };
  // The cases come in pairs around each limit. The heading row uses up one sheet row, so a WKS of
  // 2048 rows takes 2047 rows of data with headings and 2048 without. The row in a message counts
  // data rows only: the label that is too long is in row 1 although the headings stand above it.
  const Case cases[] = {
      {"WKS full with headings", SaveType::WKS, sized(2047, 1), true, nullptr},
      {"WKS one row over", SaveType::WKS, sized(2048, 1), true, "at most 2048 rows"},
      {"WKS full without headings", SaveType::WKS, sized(2048, 1), false, nullptr},
      {"WK1 full with headings", SaveType::WK1, sized(8191, 1), true, nullptr},
      {"WK1 one row over", SaveType::WK1, sized(8192, 1), true, "at most 8192 rows"},
      {"256 columns", SaveType::WKS, sized(1, 256), true, nullptr},
      {"257 columns", SaveType::WK1, sized(1, 257), true, "at most 256 columns"},
      {"longest label", SaveType::WKS, sized(1, 1, 238), true, nullptr},
      {"label one over", SaveType::WK1, sized(1, 1, 239), true, "c0, row 1: the text is 239 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.failure) {
      expect_save_fails(c.type, c.table, {c.failure}, c.headings);
    } else {
      ScratchFolder dir;
      save(dir.path() / "ok", c.type, c.table, c.headings);
    }
  }
}

TEST(LotusWriter, ValuesWithoutAnExactFormFailTheSave) {
  struct Case {
    Value value;
    const char* failure;
  };
  // 2^53 + 1 is 9007199254740993, the first positive whole number that a double cannot hold; the
  // fixture's 2^53 still goes through.
  const Case cases[] = {
      {"euro €", "'€' (U+20AC) is not in code page 437"},  // in neither code page
      {"Søren", "U+00F8"},                                 // code page 850 only
      {"cents ¢", "U+00A2"},                               // code page 437 only
      {"Жуков", "U+0416"},
      {"tab\there", "U+0009"},
      {"two\nlines", "U+000A"},
      {(std::int64_t{1} << 53) + 1, "no exact 1-2-3 number"},
      {std::numeric_limits<double>::infinity(), "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Table t;
    // The value sits in the last cell, with good ones before it, so the message must find the
    // right column and row rather than name the first.
    t.columns = {{"a"}, {"b"}};
    t.rows = {{"fine", "fine"}, {"fine", c.value}};
    for (SaveType type : {SaveType::WKS, SaveType::WK1}) expect_save_fails(type, t, {"b, row 2: ", c.failure});
  }
}

// --------------------------------------------------------------------- WMF --

std::vector<std::string> lines_of(const std::string& s) {
  // A last line without a line feed still counts, empty output gives no lines, and a blank line
  // stays as an empty string that makes a comparison fail.
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Every text the picture must show: the headings once per band of rows (none
// without headings), then the cells that are not null or empty, as the grid
// shows them.
std::vector<std::string> drawn_texts(const Table& t, std::size_t bands = 1) {
  // Sorted at the end, because the readers' order of drawing is not under test. Repeated texts
  // stay in the list, so a text drawn twice or left out once still shows as a difference.
  std::vector<std::string> out;
  const auto headings = unique_column_names(t.columns);
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    for (std::size_t b = 0; b < bands; ++b) out.push_back(headings[c]);
    for (RowView row : t.rows)
      if (!row[c].is_null() && !row[c].as_text().empty()) out.push_back(row[c].as_text());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

Table wmf_fixture() {
  Table t = fixture();
  t.rows.set(0, 5, "€ 5 – “quoted”");  // Windows-1252 holds what the 1-2-3 labels cannot
  // This replaces an x, so the picture also has a cell that is empty without being null.
  t.rows.set(2, 5, "");
  return t;
}

TEST(WmfWriter, LibwmfAndLibreOfficeDrawEveryHeadingAndCell) {
  ScratchFolder dir;
  const Table t = wmf_fixture();
  const fs::path file = dir.path() / "grid.wmf";
  save(file, SaveType::WMF, t);
  EXPECT_EQ(sorted(lines_of(run_script("wmf_texts.py", {"wmf2svg", file.string()}))), drawn_texts(t));
  EXPECT_EQ(sorted(lines_of(run_script("wmf_texts.py", {"soffice", file.string()}))), drawn_texts(t));
  // The same file is written over. Zero bands makes drawn_texts expect the cells alone.
  save(file, SaveType::WMF, t, false);
  EXPECT_EQ(sorted(lines_of(run_script("wmf_texts.py", {"wmf2svg", file.string()}))), drawn_texts(t, 0));
}

// What the tests need from the placeable header (the box, the units per inch, the checksum), from
// the standard header after it, and from a walk over the records.
struct Metafile {
  std::int16_t left, top, right, bottom;
  std::uint16_t inch;
  bool checksum_ok;
  std::uint32_t header_words, max_record;
  std::vector<std::uint16_t> functions;
  bool records_fill_the_file;
};

// The layout is 22 bytes of placeable header, 18 bytes of standard header, then the records. The
// headers are read without a look at the length, so the input must be long enough to hold them.
Metafile parse_metafile(const std::string& f) {
  Metafile m{};
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(f, at)) | std::uint32_t(u16(f, at + 2)) << 16; };
  EXPECT_EQ(u32(0), 0x9AC6CDD7u);
  m.left = std::int16_t(u16(f, 6)), m.top = std::int16_t(u16(f, 8));
  m.right = std::int16_t(u16(f, 10)), m.bottom = std::int16_t(u16(f, 12));
  m.inch = u16(f, 14);
  std::uint16_t x = 0;
  // The checksum is the exclusive or of the ten words before it, bytes 0 to 19, and is stored at
  // byte 20.
  for (std::size_t at = 0; at < 20; at += 2) x ^= u16(f, at);
  m.checksum_ok = x == u16(f, 20);
  const std::size_t meta = 22;
  // The standard header gives its own size in 16-bit words: 9 words are the 18 bytes skipped
  // below.
  EXPECT_EQ(u16(f, meta + 2), 9);
  m.header_words = u32(meta + 6);
  m.max_record = u32(meta + 12);
  std::size_t at = meta + 18;
  std::uint32_t largest = 0;
  while (at + 6 <= f.size()) {
    std::uint32_t words = u32(at);
    // A record's size is in words and includes its own size (two words) and function (one), so
    // less than 3 cannot be right. A size of 0 would also keep the loop in place forever.
    if (words < 3) break;
    largest = std::max(largest, words);
    m.functions.push_back(u16(f, at + 4));
    at += 2 * std::size_t(words);
    // Function 0 ends the picture. Bytes after it leave the position short of the file's end,
    // which the check below then reports.
    if (m.functions.back() == 0) break;
  }
  m.records_fill_the_file = at == f.size() && largest == m.max_record;
  return m;
}

TEST(WmfWriter, HeadersDescribeTheRecordsThatFollow) {
  ScratchFolder dir;
  const std::string f = save(dir.path() / "grid.wmf", SaveType::WMF, wmf_fixture());
  Metafile m = parse_metafile(f);
  EXPECT_TRUE(m.checksum_ok);
  // The size in the standard header leaves out the 22 bytes of the placeable header.
  EXPECT_EQ(m.header_words * 2, f.size() - 22);
  EXPECT_TRUE(m.records_fill_the_file);
  EXPECT_EQ(m.functions.back(), 0x0000);                                     // META_EOF
  EXPECT_EQ(std::count(m.functions.begin(), m.functions.end(), 0x02FB), 2);  // data and heading fonts
  EXPECT_EQ(m.inch, 96);
  EXPECT_GT(m.right, 0);
  EXPECT_GT(m.bottom, 0);
}

TEST(WmfWriter, LongResultsGoOnInBandsSideBySide) {
  ScratchFolder dir;
  Table t;
  t.columns = {{"n", "Number", ColumnType::Integer, 0, 0, Alignment::Right}, {"t", "Text"}};
  for (int i = 0; i < 3000; ++i) t.rows.push_back({i, "row " + std::to_string(i)});
  const fs::path file = dir.path() / "long.wmf";
  Metafile m = parse_metafile(save(file, SaveType::WMF, t));
  EXPECT_LE(std::max(m.right, m.bottom), 2 * std::min(m.right, m.bottom));  // about square
  auto drawn = sorted(lines_of(run_script("wmf_texts.py", {"wmf2svg", file.string()})));
  // Neither a number, nor a "row ..." text, nor the other heading "t" can equal "n", so its count
  // is the number of bands. The count is taken from the picture, and the texts are then checked
  // against it.
  auto bands = std::size_t(std::count(drawn.begin(), drawn.end(), "n"));
  EXPECT_GT(bands, 1u);
  EXPECT_EQ(drawn, drawn_texts(t, bands));
}

TEST(WmfWriter, PicturesPastTheCoordinateLimitsOrTheCodePageFailTheSave) {
  // Coordinates in a metafile are signed 16-bit numbers. One cell of 6000 letters is too wide for
  // them, and 100000 rows of 12 columns are too many even when split into bands.
  Table wide = sized(1, 1, 6000);
  Table tall = sized(100000, 12, 20);
  Table cyrillic = sized(2, 2);
  cyrillic.rows.set(1, 1, "Жуков");
  Table broken = sized(2, 2);
  broken.rows.set(1, 1, "two\nlines");
  expect_save_fails(SaveType::WMF, wide, {"units wide"});
  expect_save_fails(SaveType::WMF, tall, {"holds at most"});
  expect_save_fails(SaveType::WMF, cyrillic, {"c1, row 2: 'Ж' (U+0416) is not in code page 1252"});
  expect_save_fails(SaveType::WMF, broken, {"c1, row 2: ", "U+000A"});
  // Of two such cells, the first column's is named, though the other's row comes first.
  Table two = sized(2, 2);
  two.rows.set(1, 0, "Жуков");
  two.rows.set(0, 1, "two\nlines");
  expect_save_fails(SaveType::WMF, two, {"c0, row 2: ", "U+0416"});
}

// A row that is short of cells would shift or lose cells in any of them.
TEST(LotusWmfPsr, ARowWithTheWrongNumberOfCellsFailsTheSave) {
  Table t = sized(3, 2);
  // The middle row keeps one of its two cells while its neighbours stay whole, so the message has
  // to name row 2.
  t.rows = {t.rows[0].to_row(), {t.rows[1][0].to_value()}, t.rows[2].to_row()};
  for (SaveType type : {SaveType::WKS, SaveType::WK1, SaveType::WMF, SaveType::PSReport})
    expect_save_fails(type, t, {"row 2: it has 1 cells for 2 columns"});
}

// --------------------------------------------------------------------- PSR --

// Values at the edges of their types, texts with every kind of byte.
Table report_fixture() {
  Table t;
  t.title = "Enrolment\n2024 \"final\"";
  // Two columns share a name and one has none. The report must return them as they are, unlike the
  // worksheets, which make the names unique.
  t.columns = {{"id", "Id", ColumnType::Integer, 6, 0, Alignment::Right},
               {"amount", "Amount (₹)", ColumnType::Decimal, 12, 2, Alignment::Right},
               {"name", "", ColumnType::Text, 30, 0, Alignment::Left},
               {"", "When", ColumnType::Date, 0, 0, Alignment::Center},
               {"name", "name again", ColumnType::Text}};
  // The length 19 carries the NUL inside the text, where a plain literal would stop, and takes in
  // the literal's closing NUL as the last character. The bytes that are not UTF-8 must come back
  // unchanged, and the empty text in the first row must stay distinct from the null in the second.
  t.rows = {
      {std::numeric_limits<std::int64_t>::min(), -0.1, "Ramaṇa Śāstrī", Date{2024, 2, 29}, ""},
      {std::numeric_limits<std::int64_t>::max(), 1e-300, std::string("nul\0byte\n\ttab 12:x", 19),
       Date{1899, 12, 31, 23, 59, 59}, Null{}},
      {Null{}, -1234.5678, "N", Date{}, "I42 D1 T3:abc"},
      {0, -std::numeric_limits<double>::infinity(), "\xff\xfe not UTF-8", Null{}, "end 00000000\n"},
  };
  return t;
}

TEST(PsrFile, EveryValueAndThePresentationComeBackExactly) {
  ScratchFolder dir;
  const Table t = report_fixture();
  for (bool headings : {true, false}) {
    SCOPED_TRACE(headings);
    const fs::path file = dir.path() / "report.psr";
    save(file, SaveType::PSReport, t, headings);
    std::string error;
    auto report = read_psr(file.string(), &error);
    ASSERT_TRUE(report) << error;
    EXPECT_EQ(report->table.title, t.title);
    EXPECT_EQ(report->table.rows, t.rows);
    // Fatal, because the loop below indexes the columns read back by the count of those saved.
    ASSERT_EQ(report->table.columns.size(), t.columns.size());
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      const Column &got = report->table.columns[c], &want = t.columns[c];
      EXPECT_EQ(std::tie(got.name, got.heading, got.type, got.width, got.decimals, got.alignment),
                std::tie(want.name, want.heading, want.type, want.width, want.decimals, want.alignment));
    }
    EXPECT_EQ(report->presentation.headings, headings);
    // The fonts are expected alike in both passes: a report without headings differs in the flag,
    // not in its heading font.
    EXPECT_EQ(report->presentation.title_font, (PsrFont{"Arial", 12, 700}));
    EXPECT_EQ(report->presentation.heading_font, (PsrFont{"Arial", 10, 700}));
    EXPECT_EQ(report->presentation.data_font, (PsrFont{"Arial", 10, 400}));
  }
}

TEST(PsrFile, DecimalsKeepTheirSignAndNaNSurvives) {
  Table t;
  t.columns = {{"d", "", ColumnType::Decimal}};
  t.rows = {{-0.0}, {std::numeric_limits<double>::quiet_NaN()}};
  std::ostringstream out;
  write_psr(out, t, Options{});
  auto report = parse_psr(out.str());
  ASSERT_TRUE(report);
  // Equality could not judge these two values, since -0.0 equals 0.0 and NaN equals nothing,
  // itself included. The sign bit and isnan are asked instead.
  EXPECT_TRUE(std::signbit(report->table.rows[0][0].decimal()));
  EXPECT_TRUE(std::isnan(report->table.rows[1][0].decimal()));
}

TEST(PsrFile, AnythingButAWholeUndamagedFileIsRefused) {
  std::ostringstream out;
  write_psr(out, report_fixture(), Options{});
  const std::string good = out.str();
  ASSERT_TRUE(parse_psr(good));

  auto refused = [](const std::string& bytes, const std::string& why) {
    std::string error;
    EXPECT_FALSE(parse_psr(bytes, &error));
    EXPECT_NE(error.find(why), std::string::npos) << error;
  };
  refused("", "truncated");
  refused("PK\3\4 a zip file", "not a PSR file");
  // Only the first line is exchanged and the rest is that of a good file, so the version must be
  // what the message names.
  refused("KOVA-PSR 2\n" + good.substr(good.find('\n') + 1), "PSR version 2 is not supported");
  // Tries every proper beginning of the file, and the whole file with one bit changed at each byte
  // in turn. What a changed byte breaks depends on where it falls, so there only the refusal and
  // some message are required.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    refused(good.substr(0, n), "truncated");
    std::string damaged = good;
    damaged[n] = char(damaged[n] ^ 0x20);
    std::string error;
    EXPECT_FALSE(parse_psr(damaged, &error));
    EXPECT_FALSE(error.empty());
  }
  // One byte too many is refused with the same word as a file that is too short.
  refused(good + "x", "truncated");
}

TEST(PsrFile, AFileThatCannotBeReadIsAnError) {
  ScratchFolder dir;
  // The second path is the folder itself, which exists but has no bytes to read as a file.
  for (const fs::path& p : {dir.path() / "missing.psr", dir.path()}) {
    std::string error;
    EXPECT_FALSE(read_psr(p.string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << p;
  }
}

TEST(PsrFile, TextGridShowsTitleHeadingsAndAlignedCells) {
  Table t;
  t.title = "Schools";
  t.columns = {{"code", "Code"},
               {"name", ""},
               {"n", "Pupils", ColumnType::Integer, 0, 0, Alignment::Right},
               {"o", "Open", ColumnType::Date, 0, 0, Alignment::Center}};
  t.rows = {{"S1", "Müller", 42, Date{2024, 1, 2}}, {"S22", "a\tb", Null{}, Null{}}};
  // A column is as wide as its longest text, heading included, and the rule adds a dash for the
  // space on each side: "Pupils" makes 6 + 2 = 8. Width counts characters, not bytes, so "Müller"
  // is 6, and a tab is shown as the two characters \t. A column without a heading shows its name.
  EXPECT_EQ(render_text_grid(t),
            "Schools\n"
            "+------+--------+--------+------------+\n"
            "| Code | name   | Pupils |    Open    |\n"
            "+------+--------+--------+------------+\n"
            "| S1   | Müller |     42 | 2024-01-02 |\n"
            "| S22  | a\\tb   |        |            |\n"
            "+------+--------+--------+------------+\n");
  // Without headings the cells alone set the widths: the first column shrinks from 4 to 3 for
  // "S22" and the third from 6 to 2 for "42". The title stays.
  EXPECT_EQ(render_text_grid(t, false),
            "Schools\n"
            "+-----+--------+----+------------+\n"
            "| S1  | Müller | 42 | 2024-01-02 |\n"
            "| S22 | a\\tb   |    |            |\n"
            "+-----+--------+----+------------+\n");
}

}  // namespace
}  // namespace kova::saveas
