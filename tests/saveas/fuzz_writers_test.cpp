// Every save writer on tables of random hostile cells from a fixed seed: each
// file is read back (fuzz_readback.py; the report type by the runtime's own
// reader) and must give the table's cells exactly, as its format carries
// them, or its save must have been refused with a reason. Refusals are listed
// in the test's output; the files that read back different must be none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "runtime/saveas/psr_reader.h"
#include "runtime/saveas/saveas.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace kova::saveas {
namespace {

namespace fs = std::filesystem;

// One engine seeded with this makes the whole run repeatable, so a table number in a failure names
// the same table next time. Adding, dropping or reordering a single random draw changes every
// table after it.
constexpr std::uint64_t kSeed = 20091031;
// Levels rotate with i % kLevels, so 80 tables give 20 at each level; with 13 types that is 1040
// saves.
constexpr int kTables = 80;
constexpr int kRealReaderSample = 8;  // files per type that LibreOffice and gnumeric read too

// The name serves as file extension, manifest type and key of the counters. Two entries sharing
// one would overwrite each other's files before the script reads them.
struct TypeName {
  SaveType type;
  const char* name;  // the manifest's name, which is the extension
};
const TypeName kTypes[] = {
    {SaveType::Excel, "XLS"},     {SaveType::CSV, "CSV"},      {SaveType::Dbf, "DBF"},       {SaveType::DIF, "DIF"},
    {SaveType::HTMLTable, "HTM"}, {SaveType::PSReport, "PSR"}, {SaveType::SQLInsert, "SQL"}, {SaveType::SYLK, "SLK"},
    {SaveType::Text, "TXT"},      {SaveType::WKS, "WKS"},      {SaveType::WK1, "WK1"},       {SaveType::WMF, "WMF"},
    {SaveType::XLSX, "XLSX"},
};

// How hostile a table's texts are; each level draws from its pool and those
// before it, so that the eight-bit types meet tables they can hold as well
// as ones they must refuse.
const std::vector<std::string> kTextPools[] = {
    // printable ASCII that trips quoting, separators and type guessing
    {"",    " ",           "plain",      "a,b",          "say \"hi\"", "it's", "semi;colon",
     ";;",  "tab\there",   "  padded  ", "<b>&amp;</b>", "=1+2",       "123",  "-0.5",
     "1e5", "2009-02-31",  "TRUE",       "NULL",         "'quoted'",   "\"",   "\"\"",
     ",",   "back\\slash", "C;Y1;X1;K1", "BOT",          "-1,0",       "EOD",  "V",
     "--",  "/* x */",     "%s%n",       "^caret",       "\"right",    "'",    "x'); --"},
    // Latin letters that the eight-bit code pages hold
    {"Café", "Müller", "Ñandú", "Straße", "£5", "Ærø", "Élan", "ÄÖÜäöü", "½ ± °", "Ç ñ ÿ"},
    // many scripts, and characters outside the Basic Multilingual Plane
    {"हिन्दी", "தமிழ்", "Привет", "Ελληνικά", "العربية", "עברית", "漢字かな", "ภาษาไทย", "한국어", "Śāstrī", "e\xCC\x81",
     "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "\xEF\xBB\xBF", "€‰™"},
    // line breaks, NUL, controls, noncharacters, bytes that are not UTF-8
    {"\r", "\n", "\r\n", "a\r\nb", "a\rb", "a\nb", std::string("a\0b", 3), "\x1B :", "\x01", "\x7F", "\f", "\xC2\x85",
     "\xEF\xBF\xBE", "caf\xE9", "line\n.read x", "x');\nDROP TABLE t;--", "\t\r\n\t"},
};
// Must equal the number of pools above: text() indexes them with 0 to level, and level reaches
// kLevels - 1.
constexpr int kLevels = 4;

// 2^53, up to which a double holds every integer. kExact + 1 is 9007199254740993 and turns into
// 9007199254740992 if a writer passes it through a double.
constexpr std::int64_t kExact = std::int64_t{1} << 53;
// The edges of 16 bits, of a double's exact integers and of 64 bits, each with neighbours or both
// signs.
const std::int64_t kIntegers[] = {0,
                                  1,
                                  -1,
                                  32767,
                                  -32767,
                                  32768,
                                  -32768,
                                  kExact,
                                  kExact + 1,
                                  -kExact - 1,
                                  123456789012345678,
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
// Includes both zeros, subnormals such as 5e-324, the largest finite double, and values like 1.0 /
// 3 that 15 significant digits cannot bring back.
const double kDecimals[] = {0.0,
                            -0.0,
                            0.1,
                            -1234.5678,
                            1.0 / 3,
                            1e308,
                            -1e308,
                            1e-300,
                            5e-324,
                            -5e-324,
                            1e15,
                            1e16 + 2,
                            1e20,
                            1e-7,
                            0.5,
                            9007199254740993.0,
                            123456789.12345679,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            -std::numeric_limits<double>::min() / 3};
// Days at the calendar's ends and the spreadsheets' first days, then dates
// that are not days of the calendar at all.
const Date kDates[] = {{1, 1, 1},
                       {9999, 12, 31, 23, 59, 59},
                       {1900, 1, 1},
                       {1900, 2, 28},
                       {1900, 3, 1},
                       {1899, 12, 31},
                       {2000, 2, 29},
                       {2009, 10, 1, 0, 0, 1},
                       {2009, 2, 31},
                       {2009, 4, 31},
                       {2009, 1, 1, 24, 0, 0},
                       {2009, 1, 1, 99, 99, 99},
                       {1900, 2, 29},
                       {2009, 13, 1},
                       {0, 1, 1},
                       {10000, 1, 1},
                       {2009, 0, 10}};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // The level must lie in 0 to kLevels - 1. Each row gets one cell per column, in column order, so
  // a row is always as wide as the table.
  Table table(int level) {
    Table t;
    t.title = text(level, 0.1);
    int columns = int(between(1, 6));
    for (int c = 0; c < columns; ++c) {
      Column col;
      // Columns after the first sometimes repeat an earlier name, which gives unique_column_names
      // collisions to settle. The test on c also keeps between() from being asked for 0 to -1.
      col.name = chance(0.15) && c ? t.columns[std::size_t(between(0, c - 1))].name : text(level, 0.1);
      if (chance(0.3)) col.heading = text(level, 0);
      // The number is cast straight to the enum, so the range has to match ColumnType's values; a
      // kind added beyond 3 would never be drawn.
      col.type = ColumnType(between(0, 3));
      col.width = chance(0.5) ? 0 : int(between(1, 40));
      col.alignment = Alignment(between(0, 2));
      t.columns.push_back(col);
    }
    // Zero is allowed, so writers also meet tables that have columns but no rows.
    int rows = int(between(0, 20));
    for (int r = 0; r < rows; ++r) {
      Row row;
      for (const auto& col : t.columns) row.push_back(cell(col.type, level));
      t.rows.push_back(std::move(row));
    }
    return t;
  }

  // Public because the test draws its save options from the same engine, which keeps them under
  // the seed too.
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

 private:
  // Both ends are included, and lo must not exceed hi.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[between(0, N - 1)];
  }

  // The second argument is the chance of returning an empty text at once. Otherwise one to three
  // pieces of a single pool are joined, so "a,b" and a lone quote can meet in one cell. The result
  // may still be empty, since the first pool holds an empty piece.
  std::string text(int level, double empty) {
    if (chance(empty)) return {};
    const auto& pool = kTextPools[between(0, level)];
    std::string s;
    for (int n = int(between(1, 3)); n > 0; --n) s += pool[std::size_t(between(0, int(pool.size()) - 1))];
    // Doubling overshoots the target: 7 bytes aimed at 250 go 14, 28, 56, 112, 224, 448. An empty
    // text is left alone, as doubling it would never end.
    if (chance(0.04)) {
      // long texts: past a 1-2-3 label, a dBASE field, a wide picture
      std::size_t length = chance(0.7) ? std::size_t(between(200, 300)) : std::size_t(between(5000, 9000));
      while (!s.empty() && s.size() < length) s += s;
    }
    return s;
  }

  Value cell(ColumnType type, int level) {
    if (chance(0.12)) return Null{};
    // Puts some values in a column of another declared type. The new draw may hit the same type
    // again, so about 6% of the non-null cells really differ.
    if (chance(0.08)) type = ColumnType(between(0, 3));
    switch (type) {
      case ColumnType::Integer:
        if (chance(0.4)) return pick(kIntegers);
        // A random shift spreads the values over all sizes; unshifted bits would nearly always
        // give huge numbers. A shift of 63 leaves only 0 or -1.
        return std::int64_t(rng_()) >> between(0, 63);
      case ColumnType::Decimal: {
        // Only the last level gets NaN or infinity. The level is tested first, so lower levels
        // spend no draw here.
        if (level == kLevels - 1 && chance(0.03))
          return chance(0.5) ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
        if (chance(0.4)) return pick(kDecimals);
        if (chance(0.5)) return double(between(-1000000, 1000000)) / 100;
        double d;
        // Random bit patterns reach every exponent, which a uniform range would not. Patterns that
        // spell NaN or infinity are drawn again.
        do {
          std::uint64_t bits = rng_();
          std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        return d;
      }
      case ColumnType::Date:
        if (chance(0.4)) return pick(kDates);
        // Days stop at 28 so that every month has them. Braces evaluate their items left to right,
        // which fixes the order of the draws; a parenthesised call would not.
        return Date{int(between(1, 9999)), int(between(1, 12)),
                    int(between(1, 28)),   chance(0.5) ? 0 : int(between(0, 23)),
                    int(between(0, 59)),   int(between(0, 59))};
      default:
        return text(level, 0.1);
    }
  }

  std::mt19937_64 rng_;
};

// The manifest's form of a text: the hex of its bytes, whatever they are.
std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\"";
  // The byte must be unsigned: 0xE9 gives 14 and 9, hence "e9", while a negative char would index
  // before the digits.
  for (unsigned char c : s) out += digits[c >> 4], out += digits[c & 15];
  return out + "\"";
}

// Each kind gets its own key, so the integer 1, the decimal 1 and the text "1" stay apart.
// Integers are written as strings because a JSON reader that uses doubles would round the large
// ones.
std::string cell_json(CellView v) {
  if (v.is_null()) return "null";
  if (v.is_integer()) return "{\"i\": \"" + std::to_string(v.integer()) + "\"}";
  if (v.is_text()) return "{\"s\": " + hex(v.text()) + "}";
  if (v.is_date()) {
    const Date& d = v.date();
    std::ostringstream o;
    o << "{\"t\": [" << d.year << ", " << d.month << ", " << d.day << ", " << d.hour << ", " << d.minute << ", "
      << d.second << "]}";
    return o.str();
  }
  // %a writes the double's exact bits in hex, so 0.1 comes out as 0x1.999999999999ap-4. The
  // longest finite result takes 24 characters. The quotes let nan and inf through, which JSON
  // numbers cannot express.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v.decimal());
  return std::string("{\"d\": \"") + buf + "\", \"x\": \"" + format_decimal(v.decimal()) + "\"}";
}

std::string manifest_line(const char* type, const fs::path& file, const Table& t, bool headings) {
  std::string line = std::string("{\"type\": \"") + type + "\", \"file\": " + "\"" + file.string() + "\"" +
                     ", \"title\": " + hex(t.title) + ", \"headings\": " + (headings ? "true" : "false") +
                     ", \"names\": [";
  // The manifest carries the names after duplicates are resolved, not the table's raw ones.
  auto names = unique_column_names(t.columns);
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + hex(names[i]);
  line += "], \"rows\": [";
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    line += r ? ", [" : "[";
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) line += (c ? ", " : "") + cell_json(t.rows[r][c]);
    line += "]";
  }
  return line + "]}\n";
}

// NaN is unequal to itself, so a NaN that came back properly would otherwise count as a
// difference.
bool same_value(const Value& a, const Value& b) {
  if (a.is_decimal() && b.is_decimal() && std::isnan(a.decimal())) return std::isnan(b.decimal());
  return a == b;
}

// The report type is read by the runtime's own reader: everything comes back.
std::string psr_difference(const fs::path& file, const Table& t) {
  std::string error;
  auto report = read_psr(file.string(), &error);
  if (!report) return error;
  // A date off the calendar is kept as its text, as every type keeps it.
  auto saved = [](CellView v) { return v.is_date() && !is_calendar_date(v.date()) ? Value(v.as_text()) : v.to_value(); };
  const Table& got = report->table;
  // Sizes are compared first because the loops below index the read table with the original's
  // counts.
  if (got.title != t.title || got.columns.size() != t.columns.size() || got.rows.size() != t.rows.size())
    return "title, columns or rows differ";
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    const Column &a = t.columns[c], &b = got.columns[c];
    if (a.name != b.name || a.heading != b.heading || a.type != b.type || a.width != b.width ||
        a.alignment != b.alignment)
      return "column " + std::to_string(c + 1) + " differs";
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r)
    for (std::size_t c = 0; c < t.columns.size(); ++c)
      if (!same_value(saved(t.rows[r][c]), got.rows[r][c].to_value()))
        return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " + got.rows[r][c].as_text();
  return {};
}

TEST(SaveWritersFuzz, EverySaveReadsBackExactlyOrIsRefused) {
  testing::ScratchFolder dir("kova-fuzz");
  Generator gen(kSeed);
  std::ofstream manifest(dir.path() / "manifest.jsonl", std::ios::binary);
  std::map<std::string, int> saved, refused;
  // Differences from both readers gather here and are reported at the end, so one bad file does
  // not hide the rest.
  std::vector<std::string> differ;

  for (int i = 0; i < kTables; ++i) {
    const Table table = gen.table(i % kLevels);
    Options options;
    options.headings = !gen.chance(0.25);
    for (const auto& type : kTypes) {
      fs::path file = dir.path() / ("t" + std::to_string(i) + "." + type.name);
      std::string error;
      // Only 1 counts as saved. Anything else is a refusal, which is printed and counted but does
      // not fail the test.
      if (save_as(file.string(), type.type, table, options, &error) != 1) {
        ++refused[type.name];
        std::cout << "refused: " << type.name << " table " << i << ": " << error.substr(0, 200) << "\n";
        continue;
      }
      ++saved[type.name];
      if (type.type == SaveType::PSReport) {
        if (auto why = psr_difference(file, table); !why.empty())
          differ.push_back(std::string("PSR ") + file.string() + ": " + why);
      } else {
        manifest << manifest_line(type.name, file, table, options.headings);
      }
    }
  }
  // Closing flushes the last lines to disk before the script opens the manifest.
  manifest.close();

  std::string out, err;
  int status =
      testing::run_process({testing::kPython, KOVA_SOURCE_DIR "/tests/saveas/fuzz_readback.py",
                            (dir.path() / "manifest.jsonl").string(), "--sample", std::to_string(kRealReaderSample)},
                           &out, &err);
  // Stops here on failure, since the output of a script that broke off says nothing about the
  // files it did not reach.
  ASSERT_EQ(status, 0) << err;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("DIFF ", 0) == 0) differ.push_back(line.substr(5));
  for (const auto& type : kTypes)
    std::cout << type.name << ": " << saved[type.name] << " saved, " << refused[type.name] << " refused\n";
  // Prints the script's closing summary, from the last "checked" on. That word has to be in the
  // output, or substr throws.
  std::cout << out.substr(out.rfind("checked")) << "\n";
  for (const auto& d : differ) ADD_FAILURE() << "reads back different: " << d;
  EXPECT_EQ(differ.size(), 0u);
}

}  // namespace
}  // namespace kova::saveas
