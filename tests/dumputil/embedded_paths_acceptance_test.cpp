// The embedded engine's files as a user names them: a database reached
// through a link, whose journal the engine names after the file the link
// leads to, and a log whose folder takes no line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dumputil/dump_fixture.h"
#include "tests/support/process.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class EmbeddedPaths : public DumpFixture {
 protected:
  void SetUp() override {
    database_ = file("district.db");
    url_ = "sqlite:" + database_;
    create_small_demo(url_);
  }
  std::string database_;
};

// The engine keeps the journal of a database opened through a link beside
// the file it leads to: a dump written there would be taken for the journal
// and removed (or rolled into the database) when the database closes.
TEST_F(EmbeddedPaths, ADumpOverTheJournalOfTheLinkedDatabaseIsRefused) {
  ASSERT_EQ(run_process({"sqlite3", database_, "PRAGMA journal_mode = WAL"}), 0);
  fs::create_directories(file("links"));
  fs::create_symlink(database_, file("links/district.db"));
  const std::string link_url = "sqlite:" + file("links/district.db");
  for (const char* companion : {"-wal", "-journal", "-shm"}) {
    SCOPED_TRACE(companion);
    std::string out;
    EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + database_ + companion, "Log=" + file("x.log"), "Full=Y"}, &out,
                   link_url),
              2)
        << out;
    EXPECT_TRUE(has(out, "are the same file")) << out;
  }
  // Through the link, to a file of its own, the export is as before.
  std::string out;
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("links/full.dmp"), "Log=" + file("x.log"), "Full=Y"}, &out,
                 link_url),
            0)
      << out;
  EXPECT_EQ(dump({"verify", "File=" + file("links/full.dmp")}, &out, "", ""), 0) << out;
}

// A log that takes no line from the start stops the run before it writes a
// dump or changes a row, so that a failed exit means nothing was done.
TEST_F(EmbeddedPaths, ALogThatCannotBeWrittenStopsTheRunBeforeAnyWork) {
  const std::string shim = file("io_fault_shim.so");
  std::string out, err;
  if (run_process({"cc", "-shared", "-fPIC", "-o", shim, KOVA_SOURCE_DIR "/tests/dumputil/io_fault_shim.c", "-ldl"},
                  &out, &err) != 0)
    GTEST_SKIP() << "cannot build the fault shim: " << out << err;
  fs::create_directories(file("logs"));
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("x.log"), "Full=Y"}, &out), 0)
      << out;
  change({"Delete From Kova2k_Teacher"});
  const auto before = contents(export_list());
  // Every write under logs/ fails, as in a folder that is full.
  const os::Environment full_logs{{"LD_PRELOAD", shim},
                                  {"KOVA_FAULT_DIR", file("logs") + "/"},
                                  {"KOVA_FAULT_KIND", "write"},
                                  {"KOVA_FAULT_AT", "1"}};
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("new.dmp"), "Log=" + file("logs/e.log"), "Full=Y"}, &out, "",
                 "kova", 0, full_logs),
            1)
      << out;
  EXPECT_FALSE(fs::exists(file("new.dmp"))) << out;
  EXPECT_TRUE(has(out, "nothing was done")) << out;
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("logs/i.log"), "Full=Y",
                  "Ignore=Y"},
                 &out, "", "kova", 0, full_logs),
            1)
      << out;
  EXPECT_TRUE(contents(export_list()) == before) << "a failed import changed the database";
  EXPECT_TRUE(fs::is_empty(file("logs")));
  // With a log that takes its lines, the same import brings the rows back.
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("logs/i.log"), "Full=Y",
                  "Ignore=Y"},
                 &out),
            0)
      << out;
  EXPECT_FALSE(contents({"Kova2k_Teacher"}).at("Kova2k_Teacher").empty());
}

// A dump or log path that names a folder or a pipe (or a device, such as
// /dev/null) is refused before any work: the file put in its place would
// have replaced it. A dump read by an import may be named as before.
TEST_F(EmbeddedPaths, ADumpOrLogOverAFolderOrAPipeIsRefusedAndLeftAsItIs) {
  fs::create_directories(file("folder"));
  ASSERT_EQ(run_process({"mkfifo", file("pipe")}), 0);
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("x.log"), "Full=Y"}, &out), 0)
      << out;
  const struct {
    const char* what;
    Args args;
  } cases[] = {
      {"log a folder", {"export", "UserId=KOVA", "File=" + file("a.dmp"), "Log=" + file("folder"), "Full=Y"}},
      {"log a pipe", {"export", "UserId=KOVA", "File=" + file("a.dmp"), "Log=" + file("pipe"), "Full=Y"}},
      {"dump a pipe", {"export", "UserId=KOVA", "File=" + file("pipe"), "Log=" + file("a.log"), "Full=Y"}},
      {"dump a folder", {"export", "UserId=KOVA", "File=" + file("folder"), "Log=" + file("a.log"), "Full=Y"}},
      {"import's log a pipe",
       {"import", "UserId=KOVA", "File=" + file("full.dmp"), "Log=" + file("pipe"), "Full=Y", "Ignore=Y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dump(c.args, &out), 2) << out;
    EXPECT_TRUE(has(out, "name a file")) << out;
    EXPECT_FALSE(fs::exists(file("a.dmp")));
    EXPECT_FALSE(fs::exists(file("a.log")));
    EXPECT_TRUE(fs::is_fifo(file("pipe")));
    EXPECT_TRUE(fs::is_directory(file("folder")));
  }
  // Read from a pipe, a dump would never end: verify and import refuse it.
  EXPECT_EQ(dump({"verify", "File=" + file("pipe")}, &out, "", ""), 1) << out;
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + file("pipe"), "Log=" + file("a.log"), "Full=Y"}, &out), 1) << out;
}

}  // namespace
}  // namespace kova
