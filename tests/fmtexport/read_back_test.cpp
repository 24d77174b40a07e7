// Every file of the four text types, read back by a real reader, holds the
// rows and values the database holds.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <tuple>

#include "fmtexport/catalogue.h"
#include "tests/fmtexport/export_session.h"
#include "tests/support/reader_tokens.h"

namespace kova {
namespace {

using testing::contains;

using testing::number_token;
using testing::text_token;

// A text that the delimited readers take for a number: -?[0-9]+(\.[0-9]+)?
bool looks_numeric(const std::string& s) {
  std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0, digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i++] != '.' || i == s.size()) return false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i == s.size();
}

// HTML reads every line break as LF.
std::string html_line_breaks(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') out += s[i];
    else if (i + 1 >= s.size() || s[i + 1] != '\n') out += '\n';
  }
  return out;
}

enum class Reader { Csv, Txt, Html, Sql };

// What the reader gives for a cell: the delimited readers see only texts
// (a number-like text reads as a number), the HTML parser only texts with
// its line breaks as LF, the SQL load keeps types and nulls.
std::string token(const Value& v, Reader reader) {
  if (v.is_null()) return reader == Reader::Sql ? "~" : "";
  if (v.is_number() && reader != Reader::Html) return number_token(v.as_double());
  std::string s = v.as_text();
  switch (reader) {
    case Reader::Sql: return text_token(s);
    case Reader::Html:
      return s.empty() ? "" : text_token(html_line_breaks(s));
    default:
      if (s.empty()) return "";
      return looks_numeric(s) ? number_token(std::stod(s)) : text_token(s);
  }
}

std::string expected_output(const Table& table, Reader reader) {
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
    out += "\n";
  };
  if (reader == Reader::Html) out += text_token(table.title) + "\n";
  if (reader != Reader::Sql) {
    std::vector<std::string> heads;
    for (const auto& n : unique_column_names(table.columns)) heads.push_back(token(Value(n), reader));
    line(heads);
  }
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (const auto& v : row) cells.push_back(token(v, reader));
    line(cells);
  }
  return out;
}

struct Type {
  const char* item;
  const char* extension;
  Reader reader;
  const char* reader_name;
};

const Type kTypes[] = {
    {"1 - Comma Seperated Value ( .CSV )", "CSV", Reader::Csv, "csv"},
    {"9 - Tab-separated columns ( .Txt )", "Txt", Reader::Txt, "txt"},
    {"5 - Text with HTML formatting ( .Htm )", "HTM", Reader::Html, "html"},
    {"7 - Structured Query Language ( .SQL )", "SQL", Reader::Sql, "sql"},
};

// Each text type on each engine.
class ReadBack : public testing::DemoExport, public ::testing::WithParamInterface<std::tuple<std::string, Type>> {
 protected:
  std::string engine() const override { return std::get<0>(GetParam()); }
  const Type& type() const { return std::get<1>(GetParam()); }

  // The rows behind a file, read here by its own query: the built tables by
  // the query text with the year written out, the rest by stored object.
  Table rows_behind(const std::string& base) {
    static const std::regex per_value("(EnrAgeByCaste|Incentives09)_(Caste|Type)([0-9]+)");
    static const std::vector<std::string> by_introduction = {"District", "Block", "Village", "Cluster", "School",
                                                             "Habitation", "Panchayat", "Municipality",
                                                             "Constituency", "City"};
    static const std::vector<std::string> by_year = {"ENRBYSUBJECTGRP", "TCHCASTEMEDIUM", "TCHCATMEDIUM"};
    datawindow::DataWindow dw(&fmtexport::catalogue());
    dw.set_trans_object(host_->tran());
    std::smatch m;
    auto built = [&](const std::string& filter) {
      std::string error;
      dw.create(datawindow::syntax_from_sql(host_->tran(), "Select * From Kova2k_" + base + filter, "", error));
      EXPECT_EQ(error, "");
      dw.retrieve();
    };
    if (std::find(by_introduction.begin(), by_introduction.end(), base) != by_introduction.end()) {
      built(" Where InitYear <= '2009-10'");
    } else if (std::find(by_year.begin(), by_year.end(), base) != by_year.end()) {
      built(" Where Ac_Year = '2009-10'");
    } else if (std::regex_match(base, m, per_value)) {
      dw.set_data_object("d2_kova2k_" + std::string(m[1] == "Incentives09" ? "incentives09" : "enragebycaste"));
      dw.retrieve({"2009-10", Value(), std::stoi(m[3])});
    } else {
      dw.set_data_object("d2_kova2k_" + base);
      dw.retrieve({"2009-10", Value(), 0});
    }
    EXPECT_GT(dw.row_count(), 0) << base << ": " << dw.error_text();
    return dw.table();
  }
};

// One type a test, so that they can run side by side.
TEST_P(ReadBack, EveryFileHoldsTheDatabaseRows) {
  const Type& type = this->type();
  std::string out = run_export(type.item);
  ASSERT_TRUE(contains(out, "items=[]")) << out;
  auto files = exported_files();
  EXPECT_EQ(files.size(), 13u + 19u + 1u + 3u);
  std::vector<std::vector<std::string>> readers;
  std::vector<std::string> expected;
  for (const auto& file : files) {
    const std::string suffix = std::string(".") + type.extension;
    ASSERT_TRUE(file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        << file;
    const Table table = rows_behind(file.substr(0, file.size() - suffix.size()));
    std::vector<std::string> arguments = {type.reader_name, (export_folder() / file).string()};
    if (type.reader == Reader::Sql) {
      arguments.push_back(table.title);
      for (const auto& n : unique_column_names(table.columns)) arguments.push_back(n);
    }
    readers.push_back(arguments);
    expected.push_back(expected_output(table, type.reader));
  }
  auto read = read_back(readers);
  ASSERT_EQ(read.size(), expected.size());
  auto file = files.begin();
  for (std::size_t i = 0; i < read.size(); ++i, ++file) EXPECT_EQ(read[i], expected[i]) << *file;
}

INSTANTIATE_TEST_SUITE_P(TextTypes, ReadBack,
                         ::testing::Combine(::testing::ValuesIn(testing::test_engines()), ::testing::ValuesIn(kTypes)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + std::get<1>(info.param).reader_name;
                         });

}  // namespace
}  // namespace kova
