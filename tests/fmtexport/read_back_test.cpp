// Every file of the four text types, read back by a real reader, holds the
// rows and values the database holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <sstream>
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
    if (s[i] != '\r')
      out += s[i];
    else if (i + 1 >= s.size() || s[i + 1] != '\n')
      out += '\n';
  }
  return out;
}

enum class Reader { Csv, Txt, Html, Sql };

// What the reader gives for a cell: the delimited readers see only texts
// (a number-like text reads as a number), the HTML parser only texts with
// its line breaks as LF, the SQL load keeps types and nulls.
std::string token(CellView v, Reader reader) {
  if (v.is_null()) return reader == Reader::Sql ? "~" : "";
  if (v.is_number() && reader != Reader::Html) return number_token(v.as_double());
  std::string s = v.as_text();
  switch (reader) {
    case Reader::Sql:
      return text_token(s);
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

// The parts of text between the occurrences of separator outside quotes and
// parentheses, matched without regard to case.
std::vector<std::string> split_top_level(const std::string& text, const std::string& separator) {
  const std::string folded = lower_case(text), sep = lower_case(separator);
  std::vector<std::string> parts;
  std::size_t start = 0;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth == 0 && folded.compare(i, sep.size(), sep) == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + sep.size();
      i = start - 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The result columns (from 0) that a query's Order By sorts on: a key is a
// column's number or the expression of a select-list item. Keys after one
// that no column shows cannot be seen in a file and are left out.
std::vector<std::size_t> sort_columns(const std::string& sql) {
  const auto ordered = split_top_level(sql, " Order By ");
  if (ordered.size() != 2) return {};
  std::string list = split_top_level(ordered[0], " From ")[0];
  list = list.substr(list.find(' ') + 1);  // after Select
  std::vector<std::string> items;
  for (const auto& item : split_top_level(list, ",")) items.push_back(lower_case(trimmed(item)));
  std::vector<std::size_t> columns;
  for (const auto& part : split_top_level(ordered[1], ",")) {
    std::string key = lower_case(trimmed(part));
    for (const char* direction : {" nulls last", " nulls first", " asc", " desc"})
      if (key.size() > std::strlen(direction) && key.ends_with(direction))
        key.resize(key.size() - std::strlen(direction));
    std::size_t column = items.size();
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) column = std::stoul(key) - 1;
    for (std::size_t i = 0; i < items.size() && column == items.size(); ++i)
      if (items[i] == key || items[i].starts_with(key + " ")) column = i;
    if (column >= items.size()) break;
    columns.push_back(column);
  }
  return columns;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cells of each line (tab-separated tokens) in the given columns.
std::vector<std::string> projected(const std::vector<std::string>& lines, const std::vector<std::size_t>& columns) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    std::string picked;
    for (auto c : columns) picked += (c < cells.size() ? cells[c] : "(none)") + "\t";
    out.push_back(picked);
  }
  return out;
}

// A file's text against the expected one as its query defines the order:
// the same lines before the rows and the same rows, with the sort columns
// in the same sequence. Rows that tie on them, and all rows of a query
// without an Order By, may come in any order (the server's plan decides).
void expect_rows_in_query_order(const std::string& read, const std::string& expected, std::size_t head_lines,
                                const std::vector<std::size_t>& sort_columns) {
  if (read == expected) return;
  auto got = lines_of(read), want = lines_of(expected);
  const auto head_of = [&](const std::vector<std::string>& l) {
    return std::vector<std::string>(l.begin(), l.begin() + std::min(head_lines, l.size()));
  };
  EXPECT_EQ(head_of(got), head_of(want));
  got.erase(got.begin(), got.begin() + std::min(head_lines, got.size()));
  want.erase(want.begin(), want.begin() + std::min(head_lines, want.size()));
  EXPECT_EQ(projected(got, sort_columns), projected(want, sort_columns)) << "rows out of the query's order";
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << "other rows";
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
  // the query text with the year written out, the rest by stored object;
  // and the columns that query sorts on.
  std::pair<Table, std::vector<std::size_t>> rows_behind(const std::string& base) {
    static const std::regex per_value("(EnrAgeByCaste|Incentives09)_(Caste|Type)([0-9]+)");
    static const std::vector<std::string> by_introduction = {"District",     "Block",      "Village",   "Cluster",
                                                             "School",       "Habitation", "Panchayat", "Municipality",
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
    const std::string& sql = dw.definition().sql;
    const auto order = sort_columns(sql);
    EXPECT_EQ(order.empty(), split_top_level(sql, " Order By ").size() == 1) << "a key no column shows: " << sql;
    return {dw.table(), order};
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
  std::vector<std::vector<std::size_t>> orders;
  for (const auto& file : files) {
    const std::string suffix = std::string(".") + type.extension;
    ASSERT_TRUE(file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        << file;
    const auto [table, order] = rows_behind(file.substr(0, file.size() - suffix.size()));
    std::vector<std::string> arguments = {type.reader_name, (export_folder() / file).string()};
    if (type.reader == Reader::Sql) {
      arguments.push_back(table.title);
      for (const auto& n : unique_column_names(table.columns)) arguments.push_back(n);
    }
    readers.push_back(arguments);
    expected.push_back(expected_output(table, type.reader));
    orders.push_back(order);
  }
  auto read = read_back(readers);
  ASSERT_EQ(read.size(), expected.size());
  // The title and the headings come before the rows.
  const std::size_t head_lines = (type.reader == Reader::Html) + (type.reader != Reader::Sql);
  auto file = files.begin();
  for (std::size_t i = 0; i < read.size(); ++i, ++file) {
    SCOPED_TRACE(*file);
    expect_rows_in_query_order(read[i], expected[i], head_lines, orders[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(TextTypes, ReadBack,
                         ::testing::Combine(::testing::ValuesIn(testing::test_engines()), ::testing::ValuesIn(kTypes)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + std::get<1>(info.param).reader_name;
                         });

}  // namespace
}  // namespace kova
