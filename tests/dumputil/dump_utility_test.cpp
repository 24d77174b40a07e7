// The dump utility on each engine: export and import round trips, failures
// that write and change nothing, and the logon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "runtime/data/text_case.h"
#include "tests/dumputil/dump_fixture.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The first line of the log that holds `part`, empty when none does.
std::string line_of(const std::string& log, const std::string& part) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (has(line, part)) return line;
  return {};
}

class DumpUtility : public DumpFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    make_demo(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, DumpUtility, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

const std::vector<std::string> kChanges = {
    "Update Kova2k_Block Set BlkName = 'changed'", "Delete From Kova2k_Master Where SchCode Like '%1'",
    "Delete From Kova2k_Teacher", "Insert Into Kova2k_District (DistCd, DistName) Values ('99', 'added')"};

// The window's export list with rows, then rows changed, deleted and added,
// then an import with Ignore=Y: each table keeps what it holds and gets back
// the rows deleted since; a changed row stays as changed (its key is there,
// so the dump's row is rejected and counted) and an added row stays. Both
// logs name every table with its rows.
TEST_P(DumpUtility, IgnoreYBringsBackDeletedRowsAndKeepsWhatTheTablesHold) {
  const Contents before = contents(export_list());
  ASSERT_GT(before.size(), 5u);
  Args options = {"UserId=KOVA", "File=" + file("list.dmp"), "Log=" + file("export.log"), "Rows=Y", "Full=N"};
  for (const auto& a : tables_clause(export_list())) options.push_back(a);
  std::string out;
  options.insert(options.begin(), "export");
  ASSERT_EQ(dump(options, &out), 0) << out;
  change(kChanges);
  const Contents changed = contents(export_list());
  ASSERT_EQ(dump({"import", "UserId=KOVA", "File=" + file("list.dmp"), "Log=" + file("import.log"), "Ignore=Y"}, &out),
            0)
      << out;
  Contents expected = before;
  expected["Kova2k_Block"] = changed.at("Kova2k_Block");
  expected["Kova2k_District"] = changed.at("Kova2k_District");
  EXPECT_EQ(checksums(contents(export_list())), checksums(expected));
  EXPECT_EQ(
      contents({"Kova2k_Block", "Kova2k_District"}),
      (Contents{{"Kova2k_Block", changed.at("Kova2k_Block")}, {"Kova2k_District", changed.at("Kova2k_District")}}));
  const std::string export_log = lower_case(testing::read_file(file("export.log")));
  const std::string import_log = lower_case(testing::read_file(file("import.log")));
  for (const auto& [table, rows] : before)
    EXPECT_TRUE(has(export_log, "table " + lower_case(table) + ": " + std::to_string(rows.size()) + " rows")) << table;
  const std::string blocks = std::to_string(before.at("Kova2k_Block").size());
  const std::string block_line = line_of(import_log, "table kova2k_block");
  EXPECT_TRUE(has(block_line, blocks + " ") && has(block_line, "rejected")) << import_log;
  EXPECT_TRUE(has(line_of(import_log, "table kova2k_teacher"),
                  std::to_string(before.at("Kova2k_Teacher").size()) + " rows imported"))
      << import_log;
  for (const char* log : {"export.log", "import.log"})
    EXPECT_TRUE(has(testing::read_file(file(log)), "terminated successfully")) << log;
  EXPECT_TRUE(has(export_log, "warning: table kova2k_genbdict does not exist"));
}

// A district made afresh (its tables empty, its administrator password set)
// restored from a Rows=N dump and from a full one with Ignore=Y: the first
// brings no rows and removes none, the second every row of every table.
TEST_P(DumpUtility, RowsNCarriesDefinitionsOnlyAndFullTheWholeDatabase) {
  const Contents source = contents(export_list());
  for (const bool rows : {false, true}) {
    SCOPED_TRACE(rows ? "Full=Y" : "Rows=N");
    std::string out;
    ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("d.log"),
                    rows ? "Full=Y" : "Rows=N", rows ? "Rows=Y" : "Full=Y"},
                   &out),
              0)
        << out;
    testing::TestDatabase fresh(GetParam());
    create_empty_district(fresh.url());
    ASSERT_EQ(
        dump({"import", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("i.log"), "Ignore=Y"}, &out, fresh.url()),
        0)
        << out;
    Contents copied = contents(export_list(), fresh.url());
    if (rows) {
      EXPECT_EQ(checksums(copied), checksums(source));
      EXPECT_EQ(contents({"Kova2k_Auth"}, fresh.url()), contents({"Kova2k_Auth"})) << "outside the list, in Full";
    } else {
      ASSERT_EQ(copied.size(), source.size());
      for (const auto& [table, got] : copied) EXPECT_TRUE(got.empty()) << table;
    }
  }
}

// A run that fails leaves a log with the error, exits non-zero and changes
// nothing: no half dump file, an older dump intact, the database as it was.
TEST_P(DumpUtility, AFailedExportWritesNoFileAndKeepsTheOlderDump) {
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("old.dmp"), "Full=Y"}, &out), 0) << out;
  const std::string old_dump = testing::read_file(file("old.dmp"));
  struct Case {
    Args args;
    std::string log;
    std::string error;
  } cases[] = {
      {{"export", "UserId=KOVA@sqlite:" + file("none.db"), "File=" + file("old.dmp"), "Log=" + file("n.log")},
       file("n.log"),
       "Error: Cannot open the database file"},
      {{"export", "UserId=KOVA", "File=" + file("missing/a.dmp"), "Log=" + file("a.log"), "Full=Y"},
       file("a.log"),
       "Error: "},
      {{"export", "UserId=KOVA", "File=" + file("old.dmp"), "Log=" + file("b.log"), "Tables=(Kova2k_Nope)"},
       file("b.log"),
       "Error: none of the tables exists"},
      {{"import", "UserId=KOVA", "File=" + file("missing.dmp"), "Log=" + file("c.log")},
       file("c.log"),
       "does not exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump(c.args, &out), 1) << out;
    const std::string log = testing::read_file(c.log);
    EXPECT_TRUE(has(log, c.error)) << log;
    EXPECT_TRUE(has(log, "terminated unsuccessfully")) << log;
  }
  EXPECT_FALSE(has(testing::read_file(file("n.log")), "Connected to")) << "the log said so of a file that never opened";
  EXPECT_FALSE(fs::exists(file("missing")));
  EXPECT_TRUE(testing::read_file(file("old.dmp")) == old_dump) << "the older dump was changed";
  EXPECT_EQ(temporary_files(), Args{}) << "a partial file stayed";
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + file("missing/x.log")}, &out), 1);
  EXPECT_TRUE(has(out, "Cannot write the log file")) << out;
  EXPECT_FALSE(fs::exists(file("x.dmp")));
}

// A folder that takes only a few bytes a file: the export fails and the
// older dump stays whole; the log of the failed run replaces the older log
// where it fits, and where it does not the older log stays as it was.
TEST_P(DumpUtility, AFullFolderKeepsTheOlderDumpAndLog) {
  std::string out;
  const Args export_all = {"export", "UserId=KOVA", "File=" + file("old.dmp"), "Log=" + file("old.log"), "Full=Y"};
  ASSERT_EQ(dump(export_all, &out), 0) << out;
  const std::string old_dump = testing::read_file(file("old.dmp"));
  ASSERT_GT(old_dump.size(), 16384u);
  const struct {
    const char* what;
    long size_limit;
    bool log_fits;
  } cases[] = {{"the dump does not fit", 16384, true}, {"nothing fits", 64, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old_log = testing::read_file(file("old.log"));
    ASSERT_GT(old_log.size(), 64u);
    EXPECT_EQ(dump(export_all, &out, "", "kova", c.size_limit), 1) << out;
    EXPECT_TRUE(testing::read_file(file("old.dmp")) == old_dump) << "the older dump was changed";
    const std::string log = testing::read_file(file("old.log"));
    if (c.log_fits) {
      EXPECT_TRUE(has(log, "Error: ")) << log;
      EXPECT_TRUE(has(log, "terminated unsuccessfully")) << log;
    } else {
      EXPECT_EQ(log, old_log);
      EXPECT_TRUE(has(out, "the log file " + file("old.log") + " was not written")) << out;
    }
    EXPECT_EQ(temporary_files(), Args{}) << "a partial file stayed";
  }
}

// With Ignore=N every table that exists is named and left as it is: the
// run ends with warnings and changes nothing. An import that fails at its
// last table has already added the rows of the earlier ones: all of it is
// undone (on the embedded engine the table lacks a column of the dump).
TEST_P(DumpUtility, IgnoreNLeavesWhatExistsAndAFailedImportChangesNothing) {
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("e.log"), "Full=N", "Tables=(",
                  "Kova2k_District,", "Kova2k_Block,", "Kova2k_Teacher", ")"},
                 &out),
            0)
      << out;
  change(kChanges);
  const Contents changed = contents(export_list());
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("n.log"), "Ignore=N"}, &out), 0)
      << out;
  const std::string kept = testing::read_file(file("n.log"));
  for (const char* table : {"Kova2k_District", "Kova2k_Block", "Kova2k_Teacher"})
    EXPECT_TRUE(has(line_of(kept, std::string("table ") + table), "exists")) << kept;
  EXPECT_TRUE(has(kept, "terminated successfully with warnings")) << kept;
  EXPECT_EQ(contents(export_list()), changed);
  if (GetParam() != "sqlite") return;
  change({"Drop Table Kova2k_Teacher", "Create Table Kova2k_Teacher (SchCode Varchar(11))"});
  const Contents blocked = contents(export_list());
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("y.log"), "Ignore=Y"}, &out), 1);
  const std::string log = testing::read_file(file("y.log"));
  EXPECT_TRUE(has(log, "Error: ")) << log;
  EXPECT_TRUE(has(log, "nothing in the database was changed")) << log;
  EXPECT_EQ(contents(export_list()), blocked);
}

// On the server the password is checked: a wrong one fails the logon; one
// with a blank, a quote and a semicolon works, from the environment or
// from UserId= as one argument, and is never written out.
TEST_P(DumpUtility, TheServerChecksThePasswordAndNeverShowsIt) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "the embedded engine has no accounts";
  const std::string password = "p w\"d;x";
  testing::create_server_login("kova_dump_pw", password);
  const std::string url = testing::server_network_url(db_->server_database(), "kova_dump_pw");
  std::string out;
  EXPECT_EQ(dump({"export", "UserId=kova_dump_pw", "File=" + file("w.dmp"), "Log=" + file("w.log"), "Full=Y"}, &out,
                 url, "wrong"),
            1);
  EXPECT_TRUE(has(testing::read_file(file("w.log")), "Error: cannot log on")) << out;
  EXPECT_FALSE(fs::exists(file("w.dmp")));
  struct Case {
    std::string user_id, environment;
  } cases[] = {{"UserId=kova_dump_pw", password}, {"UserId=kova_dump_pw/" + password, "wrong"}};
  for (const auto& c : cases) {
    EXPECT_EQ(dump({"export", c.user_id, "File=" + file("p.dmp"), "Log=" + file("p.log"), "Full=Y"}, &out, url,
                   c.environment),
              0)
        << out;
    EXPECT_EQ(dump({"import", c.user_id, "File=" + file("p.dmp"), "Log=" + file("q.log"), "Ignore=Y"}, &out, url,
                   c.environment),
              0)
        << out;
    for (const auto& text : {out, testing::read_file(file("p.log")), testing::read_file(file("q.log"))})
      EXPECT_FALSE(has(text, password)) << text;
  }
}

}  // namespace
}  // namespace kova
