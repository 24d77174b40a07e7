// One year of a small demo district exported in every save type through the
// export window. Every file written opens in a real reader with as many
// rows as the CSV file of the same table (the workbooks with the same cells;
// LibreOffice for the sheet types and,
// counting the cells it draws, for the picture; sqlite3 for SQL; the runtime's
// own reader for the report type), and every table a type refused has its
// line in lb_tbls: the files and the lines together are the CSV export's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fmtexport/export_lists.h"
#include "runtime/saveas/psr_reader.h"
#include "schema/schema.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// How open_exports.py opens each type's files: its reader group and, for
// LibreOffice, the import filter where the extension alone would not choose
// the right one ("-" for none). The report type has its own reader here.
const std::map<std::string, std::vector<std::string>> kReaderOf = {
    {"CSV", {"sheet", "Text - txt - csv (StarCalc):44,34,76"}},
    {"Dbf", {"dbf"}},
    {"DIF", {"sheet", "DIF:76"}},
    {"Xls", {"cells", "-"}},
    {"Xlsx", {"cells", "-"}},
    {"HTM", {"sheet", "HTML (StarCalc)"}},
    {"SQL", {"sql"}},
    {"SYL", {"sheet", "SYLK"}},
    {"Txt", {"sheet", "Text - txt - csv (StarCalc):9,34,76"}},
    {"WKS", {"sheet", "-"}},
    {"WK1", {"sheet", "-"}},
    {"WMF", {"picture"}},
};

// The types whose texts are eight-bit; the demo district has names that they cannot hold.
const Names kEightBitTypes = {"Dbf", "DIF", "WKS", "WK1", "WMF"};

// The items of a list as the script runner shows it: items=["a b", c, ...].
std::vector<std::string> shown_items(const std::string& line) {
  std::vector<std::string> items;
  std::size_t i = line.find("items=[");
  if (i == std::string::npos) return items;
  for (i += 7; i < line.size() && line[i] != ']';) {
    std::string item;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char c = line[++i];
          item += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
          item += line[i];
        }
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != ']') item += line[i++];
    }
    items.push_back(item);
    if (line.compare(i, 2, ", ") == 0) i += 2;
  }
  return items;
}

// The lb_tbls items after each run, in the order of the runs.
std::vector<std::vector<std::string>> listed_after_each_run(const std::string& out) {
  std::vector<std::vector<std::string>> lists;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("lb_tbls: ", 0) == 0) lists.push_back(shown_items(line));
  return lists;
}

class AllTypes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const std::string db = scratch_.file("demo.db");
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({"sqlite:" + db, "", "", true}), sql::kSuccess) << setup.error_text;
    schema::DemoOptions options;
    options.schools = 12;
    options.eight_bit_texts = GetParam();
    std::string error;
    ASSERT_EQ(schema::create_demo(setup, options, &error), 1) << error;
    setup.disconnect();
    host_ = std::make_unique<testing::HostSession>("sqlite:" + db);
  }

  fs::path export_folder() const { return host_->drive_c() / "Kova2001" / "KovaAsst" / "Export"; }

  // The base names of the files written, by extension.
  std::map<std::string, Names> written() const {
    std::map<std::string, Names> files;
    for (const auto& e : fs::directory_iterator(export_folder()))
      files[e.path().extension().string().substr(1)].insert(e.path().stem().string());
    return files;
  }

  // What open_exports.py read of each file, by "EXTENSION BASE".
  std::map<std::string, std::string> open_all(const std::map<std::string, Names>& files) {
    std::vector<std::string> args = {testing::kPython, KOVA_SOURCE_DIR "/tests/fmtexport/open_exports.py",
                                     scratch_.file("readers")};
    auto group = [&](const std::vector<std::string>& reader, const std::string& extension) {
      args.push_back("--");
      args.insert(args.end(), reader.begin(), reader.end());
      for (const auto& base : files.at(extension)) args.push_back((export_folder() / base).string() + "." + extension);
    };
    group({"csv"}, "CSV");
    for (const auto& [extension, reader] : kReaderOf)
      if (files.count(extension)) group(reader, extension);
    std::string out, err;
    EXPECT_EQ(testing::run_process(args, &out, &err), 0) << err;
    std::map<std::string, std::string> read;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      auto second_space = line.find(' ', line.find(' ') + 1);
      read[line.substr(0, second_space)] = line.substr(second_space + 1);
    }
    return read;
  }

  // Every table of the CSV export (CSV holds every one) has its file of the
  // type or its line in lb_tbls, never both.
  void check_written_or_listed(const std::string& extension, const std::vector<std::string>& listed,
                               const std::map<std::string, Names>& files) {
    // The writer's reason follows: the cell (column and row) and why, or the
    // size past the format's.
    static const std::regex refusal(R"(Error in exporting (?:.*\\)?(\S+) table into \.(\w+): (.+))");
    static const std::regex reason(R"(.+, (?:heading row|row \d+): .+|.*(?:holds at most|cannot draw the result).*)");
    Names refused;
    for (const auto& line : listed) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, refusal) && m[2] == extension) << extension << ": " << line;
      if (m.empty()) continue;
      refused.insert(m[1]);
      EXPECT_TRUE(std::regex_match(m[3].str(), reason)) << extension << ": " << line;
    }
    Names both = files.count(extension) ? files.at(extension) : Names{};
    for (const auto& base : refused) EXPECT_TRUE(both.insert(base).second) << extension << ": " << base << " twice";
    EXPECT_EQ(both, files.at("CSV")) << extension;
    if (GetParam()) {
      EXPECT_TRUE(refused.empty()) << extension;
    } else if (kEightBitTypes.count(extension)) {
      EXPECT_TRUE(refused.count("School")) << extension;  // its names with letters and line breaks they lack
    }
  }

  // Each file shows the rows (the heading included) that Python's csv module
  // reads in the CSV file of the same table; a picture and a report the cells
  // that are not empty.
  void check_every_file_opens(const std::map<std::string, Names>& files) {
    const auto read = open_all(files);
    for (const auto& [extension, bases] : files) {
      for (const auto& base : bases) {
        const std::string reference = read.count("reference " + base) ? read.at("reference " + base) : "";
        std::smatch m;
        if (!std::regex_match(reference, m, std::regex(R"(rows (\d+) (cells \d+))"))) {
          ADD_FAILURE() << base << ": no CSV file to compare with: " << reference;
          continue;
        }
        const std::string rows = "rows " + m[1].str(), cells = m[2];
        const std::string key = extension + " " + base;
        if (extension == "PSR") {
          EXPECT_EQ(report_rows_and_cells(export_folder() / (base + ".PSR")), rows + " " + cells) << key;
        } else {
          const std::string expected = extension == "WMF"                      ? cells
                                       : kReaderOf.at(extension)[0] == "cells" ? "cells same"
                                                                               : rows;
          EXPECT_EQ(read.count(key) ? read.at(key) : "(not read)", expected) << key;
        }
      }
    }
  }

  // Every column of a workbook has its width, at least its name's and a margin.
  void check_widths(const std::string& name) {
    const std::string reader = name.substr(name.rfind('.')) == ".Xls" ? "xls_read.py" : "xlsx_read.py";
    std::string out, err;
    ASSERT_EQ(testing::run_process({testing::kPython, KOVA_SOURCE_DIR "/tests/saveas/" + reader,
                                    (export_folder() / name).string(), "layout"},
                                   &out, &err),
              0)
        << err;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line) && line.rfind("widths\t", 0) != 0) {
    }
    std::istringstream widths(line.substr(7));
    std::size_t columns = 0;
    for (std::string w; std::getline(widths, w, '\t'); ++columns)
      EXPECT_TRUE(w != "-" && std::stoi(w) >= 3) << name << " column " << columns + 1 << ": " << w;
    EXPECT_GT(columns, 90u) << name << ": " << out;
  }

  // What the runtime's own reader finds in a report file.
  static std::string report_rows_and_cells(const fs::path& file) {
    std::string error;
    auto report = saveas::read_psr(file.string(), &error);
    if (!report) return "unreadable: " + error;
    std::size_t filled = 0;
    for (const auto& row : report->table.rows)
      for (const auto& v : row) filled += !v.is_null() && !(v.is_text() && v.text().empty());
    return "rows " + std::to_string(report->table.rows.size() + 1) + " cells " + std::to_string(filled);
  }

  testing::ScratchFolder scratch_;
  std::unique_ptr<testing::HostSession> host_;
};

INSTANTIATE_TEST_SUITE_P(Districts, AllTypes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "EightBitTexts" : "Demo"; });

TEST_P(AllTypes, EveryFileOpensAndEveryRefusedTableIsListed) {
  std::string script = "open w_cnvrtdb\nselect ddlb_year 2009-10\nselect ddlb_blk \"00 - All Blocks\"\n";
  for (const auto& f : fmtexport::export_formats())
    script += "select ddlb_1 \"" + std::string(f.item) + "\"\nanswer yes\nanswer ok\nclick cb_ok\nshow lb_tbls\n";
  int exit_code = -1;
  const std::string out = host_->run(script, &exit_code);
  ASSERT_EQ(exit_code, 0) << out;
  const auto lists = listed_after_each_run(out);
  ASSERT_EQ(lists.size(), fmtexport::export_formats().size()) << out;

  const auto files = written();
  ASSERT_TRUE(files.count("CSV"));
  ASSERT_GT(files.at("CSV").size(), 30u);
  for (const auto& [extension, bases] : files)  // a refused save leaves no partial file under another name
    EXPECT_TRUE(kReaderOf.count(extension) || extension == "PSR") << *bases.begin() << "." << extension;
  for (std::size_t i = 0; i < lists.size(); ++i)
    check_written_or_listed(fmtexport::export_formats()[i].extension, lists[i], files);
  check_every_file_opens(files);
  for (const char* workbook : {"Master.Xls", "Master.Xlsx"}) check_widths(workbook);
}

// A table without rows for the year is saved all the same, as the empty
// table of its type (its headings where the type has them), so that no file
// of an earlier run stays under its name: every type's empty file opens in
// its reader as the heading row alone, and the run lists nothing.
TEST_P(AllTypes, ATableWithoutRowsIsAnEmptyTableInEveryType) {
  if (!GetParam()) GTEST_SKIP() << "one district is enough: the empty files hold no names";
  const Names empty = {"Teacher", "TCHCASTEMEDIUM", "Habitation"};
  testing::run_statements(host_->tran(), {"Delete From Kova2k_Teacher", "Delete From Kova2k_TCHCASTEMEDIUM",
                                          "Delete From Kova2k_Habitation"});
  std::string script = "open w_cnvrtdb\nselect ddlb_year 2009-10\nselect ddlb_blk \"00 - All Blocks\"\n";
  for (const auto& f : fmtexport::export_formats())
    script += "select ddlb_1 \"" + std::string(f.item) + "\"\nanswer yes\nanswer ok\nclick cb_ok\nshow lb_tbls\n";
  int exit_code = -1;
  const std::string out = host_->run(script, &exit_code);
  ASSERT_EQ(exit_code, 0) << out;
  for (const auto& listed : listed_after_each_run(out)) EXPECT_TRUE(listed.empty()) << listed.front();
  const auto files = written();
  for (const auto& [extension, bases] : files)
    for (const auto& base : empty) EXPECT_TRUE(bases.count(base)) << base << "." << extension;
  std::map<std::string, Names> empty_files;
  for (const auto& [extension, bases] : files)
    for (const auto& base : bases)
      if (empty.count(base)) empty_files[extension].insert(base);
  const auto read = open_all(empty_files);
  for (const auto& base : empty) EXPECT_EQ(read.at("reference " + base), "rows 1 cells 0") << base;
  check_every_file_opens(empty_files);
}

}  // namespace
}  // namespace kova
