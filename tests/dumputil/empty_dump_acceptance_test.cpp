// A dump that holds no table of the district, on each engine: never made,
// never checked as one that can be imported, never imported as a success.
#include <gtest/gtest.h>

#include <filesystem>

#include "dumputil/dump_seal.h"
#include "tests/dumputil/dump_fixture.h"
#include "tests/support/process.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class EmptyDump : public DumpFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    make_demo(GetParam());
  }

  // A sealed dump of the engine whose payload is `payload` and whose manifest names `tables`.
  std::string sealed(const std::string& name, const std::string& payload_of,
                     const std::vector<dumputil::DumpManifest::Table>& tables) {
    const std::string path = file(name);
    fs::copy_file(payload_of, path);
    dumputil::DumpManifest m{GetParam(), "1", "2026-12-31T00:00:00Z", "Demo", true, tables};
    std::string error;
    EXPECT_TRUE(dumputil::seal_dump(path, m, &error)) << error;
    return path;
  }

  // A payload the engine reads as a dump holding no table.
  std::string empty_payload() {
    const std::string path = file("empty-payload");
    if (GetParam() == "sqlite") {
      EXPECT_EQ(run_process({"sqlite3", path, "PRAGMA application_id = 1263490628; VACUUM"}), 0);
    } else {
      // The server's dump of a database that holds nothing.
      TestDatabase empty("postgresql");
      EXPECT_EQ(run_process({"pg_dump", "--format=custom", "--file=" + path, empty.admin_url()}), 0);
    }
    return path;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, EmptyDump, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(EmptyDump, ADumpOfNoTableIsRefusedByVerifyAndImport) {
  const auto before = contents(export_list());
  const std::string dump_file = sealed("none.dmp", empty_payload(), {});
  std::string out;
  EXPECT_EQ(dump({"verify", "File=" + dump_file}, &out, "", ""), 1) << out;
  EXPECT_TRUE(has(out, "holds no table")) << out;
  for (const Args& more : {Args{"Full=Y", "Ignore=Y"}, Args{"Full=Y"}}) {
    Args args{"import", "UserId=KOVA", "File=" + dump_file, "Log=" + file("i.log")};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(dump(args, &out), 1) << out;
    EXPECT_FALSE(has(out, "terminated successfully")) << out;
  }
  EXPECT_TRUE(contents(export_list()) == before);
}

// The embedded engine: a sealed dump whose only table the district's schema
// does not declare brings nothing, and is not imported as a success.
TEST_P(EmptyDump, AnEmbeddedDumpOfNoDistrictTableIsNotASuccess) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the embedded engine's payload";
  const std::string payload = file("alien-payload");
  ASSERT_EQ(run_process({"sqlite3", payload,
                         "PRAGMA application_id = 1263490628; CREATE TABLE Foo (a); INSERT INTO Foo VALUES (1)"}),
            0);
  const std::string dump_file = sealed("alien.dmp", payload, {{"Foo", 1}});
  std::string out;
  EXPECT_EQ(dump({"import", "UserId=KOVA", "File=" + dump_file, "Log=" + file("i.log"), "Full=Y", "Ignore=Y"}, &out),
            1)
      << out;
  EXPECT_TRUE(has(out, "no table of the district")) << out;
}

// The server: a database where the administrator finds no table gives no dump.
TEST_P(EmptyDump, AServerDatabaseOfNoTableGivesNoDump) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "the server's export";
  TestDatabase empty("postgresql");
  std::string out;
  EXPECT_EQ(dump({"export", "UserId=KOVA", "File=" + file("e.dmp"), "Log=" + file("e.log"), "Full=Y"}, &out,
                 empty.url()),
            1)
      << out;
  EXPECT_TRUE(has(out, "holds no tables")) << out;
  EXPECT_FALSE(fs::exists(file("e.dmp")));
}

}  // namespace
}  // namespace kova
