// The demo district exported on the server writes the files the embedded
// engine writes, in every save type.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "fmtexport/export_lists.h"
#include "tests/fmtexport/export_session.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// The stored queries that leave the order of some rows open (no Order By, or
// one by school code over several rows of a school): there each engine, as
// Oracle, gives the rows in an order of its own. (A null key, as in the rows
// of an unknown caste, sorts last on every engine, as on Oracle.)
const std::set<std::string> kOpenOrder = {"Disability09", "EnrCasteMedium", "EnrCasteMedium_1",
                                          "NewAdmGrd1",   "RTEInfo",        "TxtBkTleSports"};
// The types that write one row a line, so rows in another order are the same lines in another order.
const std::set<std::string> kRowPerLine = {"CSV", "Txt", "SQL"};

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Each file the run writes, by name, on a copy of the demo district of the engine.
std::map<std::string, std::string> exported(const std::string& engine, const fmtexport::ExportFormat& format) {
  testing::TestDatabase db(engine, testing::shared_database("the demo district", engine, testing::make_demo_district));
  testing::HostSession host(db.url());
  int rc = -1;
  std::string out = host.run("today 2011-03-05\n" + testing::export_script(format.item), &rc);
  EXPECT_EQ(rc, 0) << out;
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(host.drive_c() / "Kova2001" / "KovaAsst" / "Export", ec))
    files[e.path().filename().string()] = testing::read_file(e.path());
  return files;
}

class ServerExport : public ::testing::TestWithParam<fmtexport::ExportFormat> {};

TEST_P(ServerExport, WritesTheFilesOfTheEmbeddedEngine) {
  KOVA_SKIP_WITHOUT_ENGINE("postgresql");
  const auto& format = GetParam();
  const auto embedded = exported("sqlite", format), server = exported("postgresql", format);
  ASSERT_FALSE(embedded.empty());
  std::set<std::string> names, server_names;
  for (const auto& [name, bytes] : embedded) names.insert(name);
  for (const auto& [name, bytes] : server) server_names.insert(name);
  ASSERT_EQ(names, server_names);
  for (const auto& [name, bytes] : embedded) {
    const std::string& other = server.at(name);
    const std::string base = name.substr(0, name.rfind('.'));
    if (!kOpenOrder.count(base)) {
      EXPECT_TRUE(bytes == other) << name << " differs byte for byte";
    } else if (kRowPerLine.count(format.extension)) {
      EXPECT_EQ(sorted_lines(bytes), sorted_lines(other)) << name << ": the same rows in some order";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SaveTypes, ServerExport, ::testing::ValuesIn(fmtexport::export_formats()),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
}  // namespace kova
