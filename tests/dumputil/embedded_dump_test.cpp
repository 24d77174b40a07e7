// The dump utility on the embedded engine, where its database is a file of
// this machine: one file in two roles, the logon, the seal, what an import
// does to what exists, files private to their owner, the grammar's refusals,
// and runs killed or failing at each of their writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dumputil/dump_seal.h"
#include "runtime/data/text_case.h"
#include "tests/dumputil/dump_fixture.h"
#include "tests/support/process.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::vector<std::string> kChanges = {
    "Update Kova2k_Block Set BlkName = 'changed'", "Delete From Kova2k_Master Where SchCode Like '%1'",
    "Delete From Kova2k_Teacher", "Insert Into Kova2k_District (DistCd, DistName) Values ('99', 'added')"};

std::string bytes(const std::string& path) { return read_file(path); }

void write_bytes(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The rows the dump's manifest gives the table ("none" where it gives none).
std::string rows_of(const dumputil::SealedDump& dump, const std::string& table) {
  for (const auto& t : dump.manifest.tables)
    if (t.name == table && t.rows) return std::to_string(*t.rows);
  return "none";
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A statement in the engine's own words, past the session's dialect.
bool sql_as_it_stands(const std::string& url, const std::string& statement) {
  return run_process({"sqlite3", url.substr(url.find(':') + 1), statement}) == 0;
}

// A process number no process has now: that of a child that has ended.
long dead_process_id() {
  std::string out;
  run_process({"sh", "-c", "sh -c 'echo $$'"}, &out);
  return std::stol(out);
}

// The pages of the database file that differ from `before` and are in use
// now ("" when none): the engine does not journal a free page it reuses, so
// after a rollback a free page may hold what the undone work wrote there,
// while every page in use is as it was.
std::string pages_changed_in_use(const std::string& before, const std::string& path) {
  const std::string now = read_file(path);
  if (now == before) return "";
  std::string out, pages;
  if (now.size() != before.size()) return "the file's size changed";
  if (run_process({"sqlite3", path, "PRAGMA integrity_check; SELECT DISTINCT pageno FROM dbstat;"}, &out) != 0)
    return "cannot read the file";
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);
  if (line != "ok") return "damaged: " + line;
  const std::size_t page = 4096;
  for (long n; in >> n;)
    if (now.compare((n - 1) * page, page, before, (n - 1) * page, page) != 0) pages += " " + std::to_string(n);
  return pages;
}

class EmbeddedDump : public DumpFixture {
 protected:
  void SetUp() override {
    database_ = file("district.db");
    url_ = "sqlite:" + database_;
    create_small_demo(url_);
  }
  Args export_all(const std::string& dump = "full.dmp") {
    return {"export", "UserId=KOVA", "File=" + file(dump), "Log=" + file("export.log"), "Full=Y"};
  }
  Args import_of(const std::string& dump, std::vector<std::string> more = {}) {
    Args args{"import", "UserId=KOVA", "File=" + file(dump), "Log=" + file("import.log")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // full.dmp, the district's whole dump, and what its seal holds.
  void dump_the_district(dumputil::SealedDump& genuine) {
    std::string out, error;
    ASSERT_EQ(dump(export_all(), &out), 0) << out;
    ASSERT_TRUE(dumputil::open_sealed_dump(file("full.dmp"), genuine, &error)) << error;
  }
  // crafted.dmp: full.dmp's database changed by each statement (each on its
  // own connection) and sealed again with its manifest, as a forger could.
  void craft(const dumputil::SealedDump& genuine, const std::vector<std::string>& statements) {
    const std::string crafted = file("crafted.dmp");
    write_bytes(crafted, bytes(file("full.dmp")).substr(0, genuine.payload_size));
    for (const auto& statement : statements) ASSERT_TRUE(sql_as_it_stands("sqlite:" + crafted, statement)) << statement;
    std::string error;
    ASSERT_TRUE(dumputil::seal_dump(crafted, genuine.manifest, &error)) << error;
  }
  std::string database_;
};

// Any two of the database, the dump and the log that are one file, by
// whatever spelling or link, refuse the run before it opens anything.
TEST_F(EmbeddedDump, OneFileInTwoRolesIsRefusedBeforeAnyWork) {
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  fs::create_symlink(database_, file("link.db"));
  fs::create_hard_link(file("full.dmp"), file("hard.dmp"));
  const std::string dot = scratch_.path().string() + "/./";
  const struct {
    const char* what;
    Args args;
    os::Environment more = {};
  } cases[] = {
      {"log over the database", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + database_}},
      {"dump over the database", {"export", "UserId=KOVA", "File=" + dot + "district.db", "Full=Y"}},
      {"dump over a link to the database", {"export", "UserId=KOVA", "File=" + file("link.db")}},
      {"log over the journal", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + database_ + "-journal"}},
      {"dump and log one file", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + dot + "x.dmp"}},
      {"import of the database itself", {"import", "UserId=KOVA", "File=" + database_, "Ignore=Y"}},
      {"import logging over its dump",
       {"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("hard.dmp")}},
      {"import logging over the database", {"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + database_}},
      // Windows makes one file of the two spellings; so does its drive mapped here.
      {"dump and log one new file in another letter case",
       {"export", "UserId=KOVA", "File=C:\\Backup\\X.dmp", "Log=c:\\backup\\x.DMP"},
       {{"KOVA_DRIVE_C", scratch_.path().string()}}},
  };
  const std::string database = bytes(database_), full = bytes(file("full.dmp"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dump(c.args, &out, "", "kova", 0, c.more), 2) << out;
    EXPECT_TRUE(has(out, "are the same file")) << out;
  }
  // Outside a mapped drive, this system's names keep their letter case: two files.
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("y.dmp"), "Log=" + file("Y.DMP")}, &out), 0) << out;
  EXPECT_TRUE(fs::exists(file("y.dmp")) && fs::exists(file("Y.DMP")));
  // The database named by a URI is the same file.
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + database_}, &out,
                 "sqlite:file://localhost" + database_ + "?cache=private"),
            2)
      << out;
  EXPECT_TRUE(bytes(database_) == database);
  EXPECT_TRUE(bytes(file("full.dmp")) == full);
  EXPECT_FALSE(fs::exists(file("x.dmp")));
  EXPECT_FALSE(fs::exists(database_ + "-journal"));
}

// Only the suite's administrator password opens the district, as at the
// host's logon; a database that holds no district is never dumped, and the
// older dump stays.
TEST_F(EmbeddedDump, TheLogonAndTheDatabaseAreCheckedBeforeAnyWork) {
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  const std::string older = bytes(file("full.dmp"));
  write_bytes(file("empty.db"), "");
  {
    sql::Transaction other;
    ASSERT_EQ(other.connect({"sqlite:" + file("other.db"), "", "", true}), sql::kSuccess) << other.error_text;
    run_statements(other, {"Create Table Other (A Number)"});
  }
  const struct {
    const char* what;
    std::string url, password, user_id;
    int status;
    const char* says;
  } cases[] = {
      {"a wrong password", url_, "wrong", "UserId=KOVA", 2, "password authentication failed"},
      {"the password in UserId= wrong", url_, "kova", "UserId=KOVA/wrong", 2, "password authentication failed"},
      {"no user", url_, "kova", "UserId=", 2, "no user"},
      {"no database file", "sqlite:" + file("none.db"), "kova", "UserId=KOVA", 1, "does not exist"},
      {"an empty file", "sqlite:" + file("empty.db"), "kova", "UserId=KOVA", 1, "is empty"},
      {"memory", "sqlite::memory:", "kova", "UserId=KOVA", 1, "held in memory"},
      {"a memory URI", "sqlite:file:x?mode=memory", "kova", "UserId=KOVA", 1, "held in memory"},
      {"not a district", "sqlite:" + file("other.db"), "kova", "UserId=KOVA", 1, "is not a district's database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* form : {"export", "import"}) {
      Args args{form, c.user_id, "File=" + file("full.dmp"), "Full=Y", "Ignore=Y"};
      if (std::string(form) == "export") args.pop_back();
      EXPECT_EQ(dump(args, &out, c.url, c.password), c.status) << out;
      EXPECT_TRUE(has(out, c.says)) << out;
    }
  }
  // No password at all: neither in UserId= nor the environment, and no terminal to ask at.
  std::string err;
  EXPECT_EQ(run_process({"env", "-u", "KOVA_PASSWORD", "KOVA_DB=" + url_, KOVA_BINARY_DIR "/bin/kova-dump", "export",
                         "UserId=KOVA", "File=" + file("full.dmp")},
                        &out, &err),
            2);
  EXPECT_TRUE(has(out + err, "no password")) << out << err;
  // A district without rows (made afresh, or emptied) never replaces a dump that holds rows.
  TestDatabase fresh("sqlite");
  create_empty_district(fresh.url());
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("full.dmp"), "Full=Y"}, &out, fresh.url()), 1) << out;
  EXPECT_TRUE(has(out, "holds no rows of the district")) << out;
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("fresh.dmp"), "Full=Y"}, &out, fresh.url()), 0) << out;
  EXPECT_TRUE(bytes(file("full.dmp")) == older);
  EXPECT_FALSE(fs::exists(file("none.db")));
  EXPECT_EQ(temporary_files(), Args{});
}

// The dump is checked whole before the database is touched: a byte changed
// anywhere, or a file cut short, is refused by import and verify alike; a
// whole dump verifies, names what it holds, and is read in place without
// being written.
TEST_F(EmbeddedDump, AnAlteredOrCutShortDumpIsRefusedAndTheDatabaseStaysAsItWas) {
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  const std::string good = bytes(file("full.dmp"));
  ASSERT_EQ(dump({"verify", "File=" + file("full.dmp")}, &out, "", ""), 0) << out;
  for (const char* says :
       {"District: Demo District", "Engine: sqlite", "table Kova2k_Teacher: ", "Made: 20", "whole by its own check"})
    EXPECT_TRUE(has(out, says)) << out;
  change(kChanges);
  const auto changed = checksums(contents(export_list()));
  const std::string database = bytes(database_);
  const std::size_t name_at = good.find("Kova2k_Teacher");
  ASSERT_NE(name_at, std::string::npos);
  const struct {
    const char* what;
    std::string dump;
  } cases[] = {
      {"a table's name edited", std::string(good).replace(name_at, 4, "KOVX")},
      {"the first byte", std::string(good).replace(0, 1, "T")},
      {"the manifest edited", std::string(good).replace(good.rfind("Kova2k_Auth"), 4, "KOVX")},
      {"cut after its database", good.substr(0, good.size() - 100)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut to its first page", good.substr(0, 4096)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(file("bad.dmp"), c.dump);
    EXPECT_EQ(dump(import_of("bad.dmp", {"Full=Y", "Ignore=Y"}), &out), 1) << out;
    EXPECT_TRUE(has(out, "nothing in the database was changed")) << out;
    EXPECT_EQ(dump({"verify", "File=" + file("bad.dmp")}, &out, "", ""), 1) << out;
    EXPECT_TRUE(bytes(database_) == database);
  }
  EXPECT_EQ(checksums(contents(export_list())), changed);
  ASSERT_EQ(dump(import_of("full.dmp", {"Full=Y", "Ignore=Y"}), &out), 0) << out;
  EXPECT_TRUE(bytes(file("full.dmp")) == good) << "the import wrote into its dump";
  EXPECT_FALSE(fs::exists(file("full.dmp-journal")));
}

// The administrator's restore, table by table: a full dump and a Rows=N dump
// of the district, then rows deleted, changed and added, then each import.
TEST_F(EmbeddedDump, WhatAnImportBringsBackAndWhatItKeeps) {
  std::string out;
  const Contents before = contents(export_list());
  ASSERT_EQ(dump(export_all("full.dmp"), &out), 0) << out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("rows-n.dmp"), "Full=Y", "Rows=N"}, &out), 0) << out;
  change(kChanges);
  const Contents changed = contents(export_list());
  fs::copy_file(database_, file("changed.db"));
  // Ignore=Y: what was deleted comes back, what was changed or added stays.
  Contents added_back = before;
  added_back["Kova2k_Block"] = changed.at("Kova2k_Block");
  added_back["Kova2k_District"] = changed.at("Kova2k_District");
  const struct {
    const char* what;
    std::string dump;
    Args options;
    const Contents& after;
    std::vector<std::string> says;
  } cases[] = {
      {"full, Ignore=N",
       "full.dmp",
       {"Ignore=N"},
       changed,
       {"Warning: table Kova2k_Teacher exists: left as it is", "terminated successfully with warnings"}},
      {"Rows=N, Ignore=Y",
       "rows-n.dmp",
       {"Ignore=Y"},
       changed,
       {"table Kova2k_Teacher: definition only (the dump holds no rows of it); its rows stay as they were"}},
      {"Rows=N, Replace=Y", "rows-n.dmp", {"Replace=Y"}, changed, {"table Kova2k_Block: definition only"}},
      {"full, Ignore=Y, Rows=N", "full.dmp", {"Ignore=Y", "Rows=N"}, changed, {"definition only (Rows=N)"}},
      {"full, Ignore=Y",
       "full.dmp",
       {"Ignore=Y"},
       added_back,
       {"table Kova2k_Block: 0 rows imported, 4 of the dump's 4 rejected (4 with a key the table holds already)",
        "terminated successfully without warnings"}},
      {"full, Replace=Y",
       "full.dmp",
       {"Replace=Y"},
       before,
       {"table Kova2k_District: 1 rows imported, after its 2 rows were deleted (Replace=Y)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(file("changed.db"), database_, fs::copy_options::overwrite_existing);
    ASSERT_EQ(checksums(contents(export_list())), checksums(changed));
    Args args = import_of(c.dump, c.options);
    args.push_back("Full=Y");
    ASSERT_EQ(dump(args, &out), 0) << out;
    EXPECT_EQ(checksums(contents(export_list())), checksums(c.after));
    const std::string log = read_file(file("import.log"));
    for (const auto& says : c.says) EXPECT_TRUE(has(log, says)) << says << "\n" << log;
  }
}

// The seal proves a dump whole, not where it came from: rows that break the
// table's checks, under the dump's own definition or (where the database's
// table stays, Replace=Y) under one the dump gives without checks, are
// refused and counted, and the tables keep their checks; so too where the
// database's table has a unique index of its own.
TEST_F(EmbeddedDump, RowsOfASealedDumpThatBreakTheTablesChecksAreRefused) {
  std::string out;
  dumputil::SealedDump genuine;
  ASSERT_NO_FATAL_FAILURE(dump_the_district(genuine));
  ASSERT_NO_FATAL_FAILURE(craft(
      genuine,
      {"PRAGMA ignore_check_constraints = 1;"
       "UPDATE Kova2k_Block SET BlkName = printf('%.60c', 'x') WHERE rowid = (SELECT min(rowid) FROM Kova2k_Block);"
       "ALTER TABLE Kova2k_Village RENAME TO Planted_Village;"
       "CREATE TABLE Kova2k_Village (VilCode, VilName, InitYear, Chk_Bit, Bcd, Vcd);"
       "INSERT INTO Kova2k_Village SELECT * FROM Planted_Village; DROP TABLE Planted_Village;"
       "UPDATE Kova2k_Village SET Chk_Bit = 12 WHERE rowid = (SELECT min(rowid) FROM Kova2k_Village);"}));
  TestDatabase fresh("sqlite");
  const struct {
    const char* what;
    std::string url;
    Args options;
    std::vector<std::string> refusing;  // the tables whose one broken row is refused
    std::vector<std::string> before;     // statements run on the database first
  } cases[] = {
      {"Replace=Y into the district", url_, {"Full=Y", "Replace=Y"}, {"Kova2k_Block", "Kova2k_Village"}, {}},
      {"Replace=Y into tables with a unique index of their own",
       url_,
       {"Full=Y", "Replace=Y"},
       {"Kova2k_Block", "Kova2k_Village"},
       {"Create Unique Index Kova2k_Block_Name On Kova2k_Block (BlkName)",
        "Create Unique Index Kova2k_Village_Name On Kova2k_Village (VilName)"}},
      {"Ignore=Y into a district without the table", fresh.url(), {"Full=Y", "Ignore=Y"}, {"Kova2k_Block"}, {}},
  };
  create_small_demo(fresh.url());
  change({"Drop Table Kova2k_Block"}, fresh.url());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    change(c.before, c.url);
    ASSERT_EQ(dump(import_of("crafted.dmp", c.options), &out, c.url), 0) << out;
    const std::string log = read_file(file("import.log"));
    for (const auto& table : c.refusing)
      EXPECT_TRUE(has(log, ". importing table " + table + ": " +
                               std::to_string(std::stoll(rows_of(genuine, table)) - 1) + " rows imported")) << log;
    EXPECT_TRUE(has(log, "1 refused by the table's checks")) << log;
    const std::string path = c.url.substr(c.url.find(':') + 1);
    ASSERT_EQ(run_process({"sqlite3", path, "PRAGMA quick_check"}, &out), 0);
    EXPECT_EQ(out, "ok\n") << "a row that breaks a check is in the database";
    ASSERT_EQ(run_process({"sqlite3", path,
                           "PRAGMA ignore_check_constraints = 0; SELECT count(*) FROM sqlite_schema WHERE name IN "
                           "('Kova2k_Block', 'Kova2k_Village') AND sql LIKE '%CHECK (length(%'"},
                          &out),
              0);
    EXPECT_EQ(out, "2\n") << "the tables lost their checks";
  }
}

// A dump of the database's own objects goes in by its pages only where each
// row is as the import would store it: a row that breaks a table's check, or
// a real without a fraction in a column of numbers (which the import stores
// as an integer), sends the import table by table, which refuses the one and
// stores the other as an integer, and leaves the other rows as the dump has them.
TEST_F(EmbeddedDump, ADumpOfTheSameObjectsGoesInByPagesOnlyWhereEveryRowHolds) {
  std::string out;
  dumputil::SealedDump genuine;
  ASSERT_NO_FATAL_FAILURE(dump_the_district(genuine));
  const std::string first_village = " WHERE rowid = (SELECT min(rowid) FROM Kova2k_Village)";
  auto retyped = [](const std::string& from, const std::string& to) {
    return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'Chk_Bit " + from +
           "', 'Chk_Bit " + to + "') WHERE name = 'Kova2k_Village'";
  };
  const struct {
    const char* what;
    std::vector<std::string> crafting;  // each statement on its own connection to the dump
    std::string says;                    // in the log
    std::string asked, answer;           // of the database afterwards
  } cases[] = {
      {"a row that breaks a check",
       {"PRAGMA ignore_check_constraints = 1; UPDATE Kova2k_Block SET BlkName = printf('%.60c', 'x') "
        "WHERE rowid = (SELECT min(rowid) FROM Kova2k_Block)"},
       "1 refused by the table's checks",
       "SELECT count(*) FROM Kova2k_Block WHERE length(BlkName) > 50",
       "0\n"},
      {"a whole real in a column of numbers",
       {retyped("NUMBER(1)", "BLOB"), "UPDATE Kova2k_Village SET Chk_Bit = 1.0" + first_village,
        retyped("BLOB", "NUMBER(1)")},
       ". importing table Kova2k_Village: ",
       "SELECT typeof(Chk_Bit), Chk_Bit FROM Kova2k_Village" + first_village,
       "integer|1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(craft(genuine, c.crafting));
    change(kChanges);
    ASSERT_EQ(dump(import_of("crafted.dmp", {"Full=Y", "Replace=Y"}), &out), 0) << out;
    EXPECT_TRUE(has(read_file(file("import.log")), c.says)) << read_file(file("import.log"));
    ASSERT_EQ(run_process({"sqlite3", database_, c.asked}, &out), 0);
    EXPECT_EQ(out, c.answer);
    ASSERT_EQ(run_process({"sqlite3", database_, "PRAGMA integrity_check; SELECT count(*) FROM Kova2k_Teacher"}, &out),
              0);
    EXPECT_EQ(out, "ok\n" + rows_of(genuine, "Kova2k_Teacher") + "\n") << "the other rows are not the dump's";
  }
}

// A whole database is dumped as it is when it has no free page, compacted
// when it has: either way the dump holds every table, index and view, no
// free page, and brings the district back; a table list is still copied by
// tables.
TEST_F(EmbeddedDump, AWholeDatabaseDumpHoldsEverythingAndNoFreePage) {
  auto engine_says = [](const std::string& path, const std::string& statement) {
    std::string out;
    EXPECT_EQ(run_process({"sqlite3", path, statement}, &out), 0) << statement;
    return out;
  };
  const std::string objects = "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY 1, 2";
  const struct {
    const char* what;
    std::vector<std::string> before;
    const char* free_pages;
  } cases[] = {
      {"as made", {}, "0\n"},
      {"with free pages", {"Delete From Kova2k_Teacher", "Delete From Kova2k_Master"}, "not 0"},
  };
  change({"Create Index Kova2k_Block_Name On Kova2k_Block (BlkName)"});
  std::string out;
  // In turn on the one database: the district as made, then with rows deleted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    change(c.before);
    const Contents at_export = contents(export_list());
    const std::string free_pages = engine_says(database_, "PRAGMA freelist_count");
    ASSERT_EQ(free_pages == "0\n", std::string(c.free_pages) == "0\n") << free_pages;
    ASSERT_EQ(dump(export_all(), &out), 0) << out;
    EXPECT_EQ(engine_says(file("full.dmp"), "PRAGMA freelist_count"), "0\n");
    EXPECT_EQ(engine_says(file("full.dmp"), objects), engine_says(database_, objects));
    EXPECT_EQ(dump({"verify", "File=" + file("full.dmp")}, &out, "", ""), 0) << out;
    change(kChanges);
    ASSERT_EQ(dump(import_of("full.dmp", {"Full=Y", "Replace=Y"}), &out), 0) << out;
    EXPECT_EQ(checksums(contents(export_list())), checksums(at_export));
  }
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("two.dmp"), "Tables=(Kova2k_Block, Kova2k_District)"}, &out),
            0)
      << out;
  EXPECT_EQ(engine_says(file("two.dmp"), objects),
            "index|Kova2k_Block_Name\ntable|Kova2k_Block\ntable|Kova2k_District\n");
}

// Every object an import creates is named; one of a kind the district's
// schema has not (a trigger set to change the administrator password on the
// next insert, a table the schema does not declare) is left out and named.
TEST_F(EmbeddedDump, AnImportNamesWhatItCreatesAndLeavesOutWhatTheDistrictHasNot) {
  change({"Create Index Kova2k_Block_Name On Kova2k_Block (BlkName)",
          "Create View Kova2k_V_Blocks As Select BlkCd, BlkName From Kova2k_Block", "Create Table Planted (A Number)"});
  // The session's own dialect has no trigger statement: the engine's text as it stands.
  ASSERT_TRUE(sql_as_it_stands(url_,
                               "CREATE TRIGGER Kova2k_Planted AFTER INSERT ON Kova2k_Block BEGIN UPDATE "
                               "Kova2k_Auth SET AValue = 'taken'; END"));
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  TestDatabase fresh("sqlite");
  create_empty_district(fresh.url());
  ASSERT_EQ(dump(import_of("full.dmp", {"Full=Y", "Ignore=Y"}), &out, fresh.url()), 0) << out;
  const std::string log = read_file(file("import.log"));
  for (const char* says :
       {"Warning: trigger Kova2k_Planted of the dump left out: the district's schema has no triggers",
        "Warning: table Planted of the dump left out: it is not a table of the district's schema",
        ". created index Kova2k_Block_Name on Kova2k_Block", ". created view Kova2k_V_Blocks",
        "terminated successfully with warnings"})
    EXPECT_TRUE(has(log, says)) << says << "\n" << log;
  change({"Insert Into Kova2k_Block (BlkCd, BlkName) Values ('77', 'new')"}, fresh.url());
  EXPECT_EQ(contents({"Kova2k_Auth"}, fresh.url()), contents({"Kova2k_Auth"}));
  EXPECT_EQ(contents({"Planted"}, fresh.url()), Contents{});
}

// Dumps and logs hold the district: they are made readable by their owner
// only, and a file replaced keeps the permissions its owner gave it.
TEST_F(EmbeddedDump, DumpsAndLogsAreTheOwnersAndAReplacedFileKeepsItsPermissions) {
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  EXPECT_EQ(mode_of(file("full.dmp")), 0600u);
  EXPECT_EQ(mode_of(file("export.log")), 0600u);
  ASSERT_EQ(::chmod(file("full.dmp").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(file("export.log").c_str(), 0644), 0);
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  EXPECT_EQ(mode_of(file("full.dmp")), 0640u);
  EXPECT_EQ(mode_of(file("export.log")), 0644u);
}

// What the grammar cannot read stops the run before it writes anything; a
// path beginning with "-" is a file like any other.
TEST_F(EmbeddedDump, TheCommandLineRefusesWhatItCannotRead) {
  std::string out;
  const struct {
    const char* what;
    Args args;
    const char* says;
  } cases[] = {
      {"an unclosed table list",
       {"export", "UserId=KOVA", "Tables=(", "Kova2k_Block,", "File=" + file("t.dmp")},
       "Tables=( is not closed"},
      {"an empty File=", {"export", "UserId=KOVA", "File=", "Log=" + file("t.log")}, "File= names no file"},
      {"an empty Log=", {"import", "UserId=KOVA", "File=" + file("t.dmp"), "Log="}, "Log= names no file"},
      {"Replace= of another word", {"import", "UserId=KOVA", "Replace=maybe"}, "Replace= takes Y or N"},
  };
  const std::string database = bytes(database_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dump(c.args, &out), 2) << out;
    EXPECT_TRUE(has(out, c.says)) << out;
  }
  EXPECT_FALSE(fs::exists(file("t.dmp")));
  EXPECT_FALSE(fs::exists(file("t.log")));
  EXPECT_FALSE(fs::exists("expdat.dmp"));
  // Relative to the folder the run starts in, as the window's names are.
  ASSERT_EQ(run_process({"sh", "-c",
                         "cd \"$0\" && KOVA_DB=" + url_ +
                             " KOVA_PASSWORD=kova \"$1\" export UserId=KOVA File=-c "
                             "Log=-x.log Full=Y && \"$1\" verify File=-c",
                         scratch_.path().string(), KOVA_BINARY_DIR "/bin/kova-dump"},
                        &out),
            0)
      << out;
  EXPECT_TRUE(fs::exists(file("-c")));
  EXPECT_TRUE(fs::exists(file("-x.log")));
  // A log that cannot be made is found before the import changes anything.
  change(kChanges);
  const auto changed = checksums(contents(export_list()));
  EXPECT_EQ(dump(import_of("-c", {"Full=Y", "Replace=Y", "Log=" + file("missing/i.log")}), &out), 1) << out;
  EXPECT_TRUE(has(out, "Cannot write the log file")) << out;
  EXPECT_EQ(checksums(contents(export_list())), changed);
  EXPECT_TRUE(bytes(database_) != database);
}

// --help prints the options, the environment and the exit codes; no
// arguments print the same on standard error and fail.
TEST_F(EmbeddedDump, HelpSaysEveryOptionAndItsDefault) {
  std::string out, err;
  ASSERT_EQ(run_process({KOVA_BINARY_DIR "/bin/kova-dump", "--help"}, &out, &err), 0);
  for (const char* says :
       {"Usage:",       "UserId=",       "File=FILE",    "(default: expdat.dmp)",
        "Log=FILE",     "Full=Y|N",      "Tables=(",     "Owner=",
        "Rows=Y|N",     "Grants=Y|N",    "Indexes=Y|N",  "Constraints=Y|N",
        "Compress=Y|N", "Ignore=Y|N",    "Replace=Y|N",  "What an import does to a table that exists",
        "KOVA_DB",      "KOVA_PASSWORD", "KOVA_DRIVE_C", "Exit status:"})
    EXPECT_TRUE(has(out, says)) << says;
  std::string none_out, none_err;
  EXPECT_EQ(run_process({KOVA_BINARY_DIR "/bin/kova-dump"}, &none_out, &none_err), 2);
  EXPECT_EQ(none_err, out);
  EXPECT_EQ(none_out, "");
}

// The temporaries of a run that was killed are removed by the next run of
// the same target; those of a run still going stay.
TEST_F(EmbeddedDump, TheNextRunRemovesWhatAKilledRunLeft) {
  std::string out;
  ASSERT_EQ(run_process({"sh", "-c", "exit 0"}), 0);
  const std::string gone = std::to_string(dead_process_id());
  const Args stale = {".full.dmp.kova-" + gone + "-1.tmp", ".full.dmp.kova-" + gone + "-1.tmp-journal",
                      ".export.log.kova-" + gone + "-2.tmp"};
  const std::string running = ".full.dmp.kova-" + std::to_string(::getpid()) + "-3.tmp";
  for (const auto& name : stale) write_bytes(file(name), "a copy of the district");
  write_bytes(file(running), "a run still going");
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  for (const auto& name : stale) {
    EXPECT_FALSE(fs::exists(file(name))) << name;
    EXPECT_TRUE(has(out, "Removed " + file(name))) << out;
  }
  EXPECT_EQ(temporary_files(), Args{running});
}

// ---- faults -----------------------------------------------------------------

// Runs of kova-dump under the preloaded shim that fails (or kills the run
// at) one write, sync, rename or file creation on the test's files.
class FaultedDump : public EmbeddedDump {
 protected:
  void SetUp() override {
    EmbeddedDump::SetUp();
    shim_ = file("io_fault_shim.so");
    std::string out, err;
    if (run_process({"cc", "-shared", "-fPIC", "-o", shim_, KOVA_SOURCE_DIR "/tests/dumputil/io_fault_shim.c", "-ldl"},
                    &out, &err) != 0)
      GTEST_SKIP() << "cannot build the fault shim: " << out << err;
    fs::create_directories(file("tmp"));
  }

  os::Environment fault_env(const std::string& kind, long at, bool kill) const {
    os::Environment env{{"LD_PRELOAD", shim_},
                        {"KOVA_FAULT_DIR", scratch_.path().string() + "/"},
                        {"TMPDIR", file("tmp")},
                        {"KOVA_FAULT_KIND", kind},
                        {"KOVA_FAULT_AT", std::to_string(at)}};
    if (kill) env.push_back({"KOVA_FAULT_KILL", "1"});
    return env;
  }

  // The calls of each kind a run makes on the test's files.
  std::map<std::string, long> counts(const Args& args) {
    std::string out;
    EXPECT_EQ(dump(args, &out, "", "kova", 0,
                   {{"LD_PRELOAD", shim_},
                    {"KOVA_FAULT_DIR", scratch_.path().string() + "/"},
                    {"KOVA_FAULT_COUNTS", file("counts")}}),
              0)
        << out;
    std::map<std::string, long> found;
    std::istringstream in(read_file(file("counts")));
    for (std::string kind; in >> kind;) in >> found[kind];
    return found;
  }

  // Up to `most` of 1..n, the first and the last among them.
  static std::vector<long> calls(long n, long most) {
    std::vector<long> out;
    for (long i = 0; i < std::min(n, most); ++i) out.push_back(1 + (n <= most ? i : i * (n - 1) / (most - 1)));
    return out;
  }

  // The database's content, once a journal that a run left is rolled back.
  std::map<std::string, std::pair<std::size_t, std::uint64_t>> state() { return checksums(contents(export_list())); }

  std::string shim_;
};

// An export whose write, sync, rename or file creation fails, or that is
// killed there, never harms the database nor the older dump: a failure says
// so with a non-zero exit; a fault after the new dump is in place (its
// folder's sync, the log) fails the run, which then says the dump was
// written. A killed run leaves temporaries that the next run removes, and
// no run leaves a copy of the district in the temporary folder.
TEST_F(FaultedDump, AnExportFailingOrKilledAtEachStepKeepsTheDatabaseAndTheOlderDump) {
  if (shim_.empty()) return;
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  const std::string older = bytes(file("full.dmp"));
  change(kChanges);
  const std::string changed_database = bytes(database_);
  const auto found = counts(export_all());
  for (const bool kill : {false, true})
    for (const auto& [kind, n] : found)
      for (long at : calls(n, kill ? 12 : kind == "write" ? 60 : n)) {
        SCOPED_TRACE(std::string(kill ? "killed at " : "failed ") + kind + " " + std::to_string(at) + " of " +
                     std::to_string(n));
        write_bytes(file("full.dmp"), older);
        const int rc = dump(export_all(), &out, "", "kova", 0, fault_env(kind, at, kill));
        EXPECT_NE(rc, 0) << out;
        EXPECT_TRUE(bytes(database_) == changed_database) << "the export changed the database";
        if (bytes(file("full.dmp")) != older) {
          EXPECT_TRUE(has(out, "Export terminated successfully")) << out;
          EXPECT_EQ(dump({"verify", "File=" + file("full.dmp")}, &out, "", ""), 0) << out;
        }
        if (kill) {
          ASSERT_EQ(dump(export_all(), &out), 0) << out;
        }
        EXPECT_EQ(temporary_files(), Args{});
        EXPECT_TRUE(fs::is_empty(file("tmp")));
      }
}

// An import whose write, sync, rename or file creation fails, or that is
// killed there, leaves the database as it was, or (a fault after its commit,
// in the log) as committed, and then says it was imported; the dump it reads
// is never written.
TEST_F(FaultedDump, AnImportFailingOrKilledAtEachStepLeavesTheDatabaseAsItWasOrAsCommitted) {
  if (shim_.empty()) return;
  std::string out;
  ASSERT_EQ(dump(export_all(), &out), 0) << out;
  const std::string dump_bytes = bytes(file("full.dmp"));
  const auto restored = state();
  change(kChanges);
  const auto changed = state();
  const std::string changed_database = bytes(database_);
  fs::copy_file(database_, file("changed.db"));
  const Args import = import_of("full.dmp", {"Full=Y", "Replace=Y"});
  const auto found = counts(import);
  for (const bool kill : {false, true})
    for (const auto& [kind, n] : found)
      for (long at : calls(n, kill ? 12 : n)) {
        SCOPED_TRACE(std::string(kill ? "killed at " : "failed ") + kind + " " + std::to_string(at) + " of " +
                     std::to_string(n));
        fs::copy_file(file("changed.db"), database_, fs::copy_options::overwrite_existing);
        fs::remove(database_ + "-journal");
        const int rc = dump(import, &out, "", "kova", 0, fault_env(kind, at, kill));
        EXPECT_NE(rc, 0) << out;
        const bool journal_left = fs::exists(database_ + "-journal");
        const auto now = state();
        if (now == changed) {
          if (!journal_left && !kill) {
            EXPECT_EQ(pages_changed_in_use(changed_database, database_), "");
          }
        } else {
          EXPECT_EQ(now, restored) << "neither as it was nor as imported";
          EXPECT_TRUE(kill || has(out, "Import terminated successfully")) << out;
        }
        EXPECT_TRUE(bytes(file("full.dmp")) == dump_bytes) << "the import wrote into its dump";
        if (kill) {
          ASSERT_EQ(dump(import, &out), 0) << out;
        }
        EXPECT_EQ(temporary_files(), Args{});
        EXPECT_TRUE(fs::is_empty(file("tmp")));
      }
}

}  // namespace
}  // namespace kova
