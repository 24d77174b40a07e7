// The dump utility on each engine: export and import round trips, failures
// that write and change nothing, and the logon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "tests/support/export_table_list.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

using testing::kExportTables;

// The Tables= clause as the dump window writes it, one argument a word.
Args tables_clause(const std::vector<std::string>& names) {
  Args args{"Tables=("};
  for (std::size_t i = 0; i < names.size(); ++i) args.push_back(names[i] + (i + 1 < names.size() ? "," : ""));
  args.push_back(")");
  return args;
}

std::vector<std::string> export_list() { return {std::begin(kExportTables), std::end(kExportTables)}; }

using Contents = testing::TableRows;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DumpUtility : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    testing::create_small_demo(db_->url());
  }

  // Runs kova-dump with the password in its environment, as the window starts
  // it; with a size limit no file it writes may grow past that many bytes, as
  // on a full disk (the write fails instead of ending the program).
  int dump(Args args, std::string* output = nullptr, const std::string& url = "", const std::string& password = "kova",
           long size_limit = 0) {
    args.insert(args.begin(), KOVA_BINARY_DIR "/bin/kova-dump");
    if (size_limit)
      args.insert(
          args.begin(),
          {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(size_limit) + " -- \"$0\" \"$@\""});
    std::string out, err;
    int rc =
        os::run_and_wait(args, {{"KOVA_DB", url.empty() ? db_->url() : url}, {"KOVA_PASSWORD", password}}, &out, &err);
    if (output) *output = out + err;
    return rc;
  }

  // Every table of the list that the database has, with its rows.
  Contents contents(const std::vector<std::string>& tables, const std::string& url = "") {
    return testing::table_rows(url.empty() ? db_->url() : url, tables);
  }

  void change(const std::vector<std::string>& statements) {
    sql::Transaction t;
    ASSERT_EQ(t.connect({db_->url()}), sql::kSuccess) << t.error_text;
    testing::run_statements(t, statements);
    ASSERT_EQ(t.commit(), sql::kSuccess) << t.error_text;
  }

  std::string file(const std::string& name) const { return scratch_.file(name); }

  // What a run left under a temporary name.
  Args temporary_files() const {
    Args names;
    for (const auto& entry : fs::directory_iterator(scratch_.path()))
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
  }

  testing::ScratchFolder scratch_{"kova-dumputil"};
  std::unique_ptr<testing::TestDatabase> db_;
};

INSTANTIATE_TEST_SUITE_P(Engines, DumpUtility, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

const std::vector<std::string> kChanges = {
    "Update Kova2k_Block Set BlkName = 'changed'", "Delete From Kova2k_Master Where SchCode Like '%1'",
    "Delete From Kova2k_Teacher", "Insert Into Kova2k_District (DistCd, DistName) Values ('99', 'added')"};

// The window's export list with rows, then changes, then an import with
// Ignore=Y: every table holds its rows as before, and both logs name every
// table the database has with its row count.
TEST_P(DumpUtility, TheExportListComesBackAsItWasAfterChangesAndDeletes) {
  const Contents before = contents(export_list());
  ASSERT_GT(before.size(), 5u);
  Args options = {"UserId=KOVA", "File=" + file("list.dmp"), "Log=" + file("export.log"), "Rows=Y", "Full=N"};
  for (const auto& a : tables_clause(export_list())) options.push_back(a);
  std::string out;
  options.insert(options.begin(), "export");
  ASSERT_EQ(dump(options, &out), 0) << out;
  change(kChanges);
  ASSERT_NE(contents(export_list()), before);
  ASSERT_EQ(dump({"import", "UserId=KOVA", "File=" + file("list.dmp"), "Log=" + file("import.log"), "Ignore=Y"}, &out),
            0)
      << out;
  EXPECT_EQ(contents(export_list()), before);
  for (const char* log : {"export.log", "import.log"}) {
    const std::string text = lower_case(testing::read_file(file(log)));
    SCOPED_TRACE(text);
    for (const auto& [table, rows] : before)
      EXPECT_TRUE(has(text, "table " + lower_case(table) + ": " + std::to_string(rows.size()) + " rows")) << table;
    EXPECT_TRUE(has(text, "terminated successfully"));
  }
  EXPECT_TRUE(has(testing::read_file(file("export.log")), "Warning: table Kova2k_GenBDict does not exist"));
}

// Rows=N carries the definitions only, Full=Y the whole database: each
// dump read into a fresh database of the same engine.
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
    ASSERT_EQ(
        dump({"import", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("i.log"), "Ignore=N"}, &out, fresh.url()),
        0)
        << out;
    Contents copied = contents(export_list(), fresh.url());
    if (rows) {
      EXPECT_EQ(copied, source);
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

// An import that fails at its last table has already replaced the rows of
// the earlier ones: all of it is undone. On the embedded engine the table
// lacks a column of the dump; on the server a view stops the table's replacement.
TEST_P(DumpUtility, AFailedImportChangesNothing) {
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("e.log"), "Full=N", "Tables=(",
                  "Kova2k_District,", "Kova2k_Block,", "Kova2k_Teacher", ")"},
                 &out),
            0)
      << out;
  change(kChanges);
  const Contents changed = contents(export_list());
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("n.log"), "Ignore=N"}, &out), 1);
  EXPECT_TRUE(has(testing::read_file(file("n.log")), "Error: ")) << out;
  EXPECT_EQ(contents(export_list()), changed);
  if (GetParam() == "sqlite")
    change({"Drop Table Kova2k_Teacher", "Create Table Kova2k_Teacher (SchCode Varchar(11))"});
  else
    change({"Create View Kova2k_TeacherView As Select * From Kova2k_Teacher"});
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
