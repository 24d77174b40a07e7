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

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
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
  } cases[] = {
      {"log over the database", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + database_}},
      {"dump over the database", {"export", "UserId=KOVA", "File=" + dot + "district.db", "Full=Y"}},
      {"dump over a link to the database", {"export", "UserId=KOVA", "File=" + file("link.db")}},
      {"log over the journal", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + database_ + "-journal"}},
      {"dump and log one file", {"export", "UserId=KOVA", "File=" + file("x.dmp"), "Log=" + dot + "x.dmp"}},
      {"import of the database itself", {"import", "UserId=KOVA", "File=" + database_, "Ignore=Y"}},
      {"import logging over its dump", {"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("hard.dmp")}},
      {"import logging over the database", {"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + database_}},
  };
  const std::string database = bytes(database_), full = bytes(file("full.dmp"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dump(c.args, &out), 2) << out;
    EXPECT_TRUE(has(out, "are the same file")) << out;
  }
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
  const Args to_older = {"UserId=KOVA", "File=" + file("full.dmp"), "Full=Y"};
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
  for (const char* says : {"District: Demo District", "Engine: sqlite", "table Kova2k_Teacher: ", "Made: 20",
                           "whole by its own check"})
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
      {"full, Ignore=N", "full.dmp", {"Ignore=N"}, changed,
       {"Warning: table Kova2k_Teacher exists: left as it is", "terminated successfully with warnings"}},
      {"Rows=N, Ignore=Y", "rows-n.dmp", {"Ignore=Y"}, changed,
       {"table Kova2k_Teacher: definition only (the dump holds no rows of it); its rows stay as they were"}},
      {"Rows=N, Replace=Y", "rows-n.dmp", {"Replace=Y"}, changed, {"table Kova2k_Block: definition only"}},
      {"full, Ignore=Y, Rows=N", "full.dmp", {"Ignore=Y", "Rows=N"}, changed, {"definition only (Rows=N)"}},
      {"full, Ignore=Y", "full.dmp", {"Ignore=Y"}, added_back,
       {"table Kova2k_Block: 0 rows imported, 4 of the dump's 4 rejected (4 with a key the table holds already)",
        "terminated successfully without warnings"}},
      {"full, Replace=Y", "full.dmp", {"Replace=Y"}, before,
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

}  // namespace
}  // namespace kova
