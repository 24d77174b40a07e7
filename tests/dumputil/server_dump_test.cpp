// The dump utility on the server as the district's administrator: KOVA as
// create-demo makes it (CONNECT, RESOURCE, DBA, no superuser), the superuser
// only making the database and running create-demo. Round trips of the
// administrator's restore compared table by table with checksums, what the
// log says, dumps refused before any change, kinds of object the district has
// not, and a run killed half way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "dumputil/dump_seal.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/postgres_client.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using sql::postgres::ClientSession;
using Rows = std::vector<std::vector<std::string>>;

// Letter case aside: the log spells a district's table as its schema does, the server's catalogue in lower case.
bool has(const std::string& text, const std::string& part) {
  return lower_case(text).find(lower_case(part)) != std::string::npos;
}

// Each table's row count and a checksum of its sorted rows.
using Checksums = std::map<std::string, std::string>;

// A district on the test server made as an administrator makes one: the
// superuser creates the database and runs create-demo, which makes KOVA.
class ServerDistrict {
 public:
  ServerDistrict() {
    std::random_device rd;
    name_ = "kova_dump_" + std::to_string(rd()) + std::to_string(rd() % 1000);
    admin_url_ = testing::server_admin_url();
    admin_url_ = admin_url_.substr(0, admin_url_.rfind('/') + 1) + name_;
    run_as_admin(testing::server_admin_url(), "CREATE DATABASE " + name_);
    std::string out, err;
    const int rc = os::run_and_wait({KOVA_BINARY_DIR "/bin/kova-host", "--db", admin_url_, "create-demo", "--schools",
                                     "6", "--years", "2009-10,2010-11"},
                                    {}, &out, &err);
    if (rc != 0) throw std::runtime_error("create-demo failed: " + out + err);
    // create-demo keeps an account that exists; an older setup of the same
    // server may have made kova a superuser, which the district's administrator is not.
    if (kova_is_superuser()) run_as_admin(admin_url_, "ALTER ROLE kova NOSUPERUSER");
  }
  ~ServerDistrict() {
    try {
      run_as_admin(testing::server_admin_url(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
  const std::string& name() const { return name_; }
  // The logon kova-dump takes from KOVA_DB: over the network, where the password is checked.
  std::string url() const { return testing::server_network_url(name_, "kova"); }

  // A statement as KOVA, the administrator.
  void as_kova(const std::string& statement) const { run(url(), "kova", statement); }
  Rows query(const std::string& statement) const {
    ClientSession s;
    std::string error;
    Rows rows;
    if (!s.connect(admin_url_, "", "", &error) || !s.query(statement, {}, rows, &error))
      throw std::runtime_error(statement + ": " + error);
    return rows;
  }
  bool kova_is_superuser() const { return query("SELECT rolsuper FROM pg_roles WHERE rolname = 'kova'")[0][0] == "t"; }

  std::vector<std::string> tables() const {
    std::vector<std::string> names;
    for (const auto& r : query("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"))
      names.push_back(r[0]);
    return names;
  }
  Checksums checksums() const {
    Checksums sums;
    for (const auto& t : tables())
      sums[t] = query("SELECT count(*) || ' ' || coalesce(md5(string_agg(r::text, '|' ORDER BY r::text)), '-') FROM " +
                      t + " r")[0][0];
    return sums;
  }
  long long rows(const std::string& table) const { return std::stoll(query("SELECT count(*) FROM " + table)[0][0]); }

 private:
  static void run_as_admin(const std::string& url, const std::string& statement) { run(url, "", statement); }
  static void run(const std::string& url, const std::string& user, const std::string& statement) {
    ClientSession s;
    std::string error;
    if (!s.connect(url, user, user.empty() ? "" : "kova", &error) || !s.execute(statement, &error))
      throw std::runtime_error(statement + ": " + error);
  }

  std::string name_, admin_url_;
};

class ServerDump : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE("postgresql");
    district_ = std::make_unique<ServerDistrict>();
  }
  void TearDown() override {
    if (district_) {
      EXPECT_FALSE(district_->kova_is_superuser()) << "the run was not one of the administrator's";
    }
  }

  // kova-dump as the dump window starts it: the password in its environment.
  int dump(Args args, std::string* output = nullptr) {
    args.insert(args.begin(), KOVA_BINARY_DIR "/bin/kova-dump");
    std::string out, err;
    const int rc = os::run_and_wait(args, {{"KOVA_DB", district_->url()}, {"KOVA_PASSWORD", "kova"}}, &out, &err);
    if (output) *output = out + err;
    return rc;
  }
  // The window's default export: scope User, Owner= the logged-on administrator.
  int window_export(const std::string& dump_file, bool rows, std::string* output = nullptr) {
    return dump({"export", "UserId=KOVA", "File=" + dump_file, std::string("Rows=") + (rows ? "Y" : "N"), "Grants=Y",
                 "Indexes=Y", "Constraints=Y", "Compress=Y", "Log=" + file("export.log"), "Owner=KOVA"},
                output);
  }
  int import(const std::string& dump_file, bool ignore, Args more = {}, std::string* output = nullptr) {
    Args args{"import",
              "UserId=KOVA",
              "File=" + dump_file,
              "Rows=Y",
              "Grants=Y",
              std::string("Ignore=") + (ignore ? "Y" : "N"),
              "Log=" + file("import.log")};
    args.insert(args.end(), more.begin(), more.end());
    return dump(args, output);
  }
  std::string file(const std::string& name) const { return scratch_.file(name); }
  std::string import_log() const { return testing::read_file(file("import.log")); }

  testing::ScratchFolder scratch_{"kova-server-dump"};
  std::unique_ptr<ServerDistrict> district_;
};

// What the administrator does to the district between the backup and the restore.
const char* const kDeleted = "kova2k_teacher";        // rows deleted: they come back
const char* const kChanged = "kova2k_block";          // rows changed: they stay changed, their keys clash
const char* const kAdded = "kova2k_district";         // a row added: it stays
const char* const kDropped = "kova2k_village";        // the table dropped: it comes back whole
const char* const kKeyless = "kova2k_enragebycaste";  // no key: the dump's rows are not added twice

void change_the_district(const ServerDistrict& d) {
  d.as_kova("DELETE FROM kova2k_teacher WHERE slno % 3 = 0");
  d.as_kova("UPDATE kova2k_block SET blkname = 'changed'");
  d.as_kova("INSERT INTO kova2k_district (distcd, distname) VALUES ('99', 'added')");
  d.as_kova("DROP TABLE kova2k_village");
}

// The window's default backup, then deletes, changes, additions and a
// dropped table, then each import: what comes back, what stays, and the
// log's counts, table by table.
TEST_F(ServerDump, TheAdministratorsRestoreBringsBackWhatWasLostAndKeepsWhatIsThere) {
  struct Case {
    bool rows_in_dump, ignore;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.rows_in_dump ? "full dump" : "Rows=N dump") + (c.ignore ? ", Ignore=Y" : ", Ignore=N"));
    district_ = std::make_unique<ServerDistrict>();
    const Checksums backed_up = district_->checksums();
    const long long deleted_before = district_->rows(kDeleted);
    std::string out;
    ASSERT_EQ(window_export(file("district.dmp"), c.rows_in_dump, &out), 0) << out;
    // Owner=KOVA covers the district, whose tables belong to district_owner.
    const std::string export_log = testing::read_file(file("export.log"));
    for (const auto& [table, sum] : backed_up) EXPECT_TRUE(has(export_log, "exporting table " + table + ": ")) << table;
    change_the_district(*district_);
    const Checksums changed = district_->checksums();
    const long long deleted_after = district_->rows(kDeleted);
    ASSERT_LT(deleted_after, deleted_before);

    const int rc = import(file("district.dmp"), c.ignore, {}, &out);
    const std::string log = import_log();
    SCOPED_TRACE(log);
    const Checksums restored = district_->checksums();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(has(log, c.ignore ? "Import terminated successfully without warnings."
                                  : "Import terminated successfully with warnings."));
    ASSERT_EQ(restored.size(), backed_up.size());
    for (const auto& [table, sum] : restored) {
      SCOPED_TRACE(table);
      if (table == kDropped) {
        EXPECT_TRUE(has(log, ". created table kova2k_village"));
        EXPECT_EQ(district_->rows(kDropped), c.rows_in_dump ? std::stoll(backed_up.at(table)) : 0);
        if (c.rows_in_dump) {
          EXPECT_EQ(sum, backed_up.at(table));
        }
      } else if (table == kDeleted && c.rows_in_dump && c.ignore) {
        EXPECT_EQ(sum, backed_up.at(table));
        EXPECT_TRUE(has(log, "importing table kova2k_teacher: " + std::to_string(deleted_before - deleted_after) +
                                 " rows imported, " + std::to_string(deleted_after) + " of the dump's " +
                                 std::to_string(deleted_before) + " rejected (with a key the table holds already)"));
      } else {
        // Kept as it is: its changes, its additions, its rows without a key not doubled.
        EXPECT_EQ(sum, changed.at(table));
      }
      if (table != kDropped) {
        EXPECT_TRUE(has(log, c.ignore ? ". importing table " + table + ": "
                                      : "Warning: table " + table + " exists: left as it is"));
      }
    }
    if (c.rows_in_dump && c.ignore) {
      const std::string blocks = std::to_string(std::stoll(changed.at(kChanged)));
      EXPECT_TRUE(has(log, "importing table kova2k_block: 0 rows imported, " + blocks + " of the dump's " + blocks +
                               " rejected (with a key the table holds already)"));
      EXPECT_TRUE(has(log, "importing table kova2k_district: 0 rows imported, 1 of the dump's 1 rejected"));
      const std::string keyless = std::to_string(std::stoll(changed.at(kKeyless)));
      EXPECT_TRUE(has(log, std::string("importing table ") + kKeyless + ": 0 rows imported, " + keyless +
                               " of the dump's " + keyless + " rejected (in the table already)"));
    } else if (c.ignore) {
      EXPECT_TRUE(has(log,
                      "importing table kova2k_block: definition only (the dump holds no rows of it); its rows "
                      "stay as they were"));
    }
    EXPECT_NE(changed.at(kAdded), backed_up.at(kAdded));
  }
}

// Replace=Y puts each table whose rows are in the dump back as the dump has
// it, in the import's one transaction; a Rows=N dump empties nothing, and
// Tables= replaces only the tables it names.
TEST_F(ServerDump, ReplaceRestoresTablesToTheDumpAndARowsNDumpEmptiesNothing) {
  struct Case {
    const char* what;
    bool rows_in_dump;
    Args scope;
    std::set<std::string> replaced;  // tables back as in the dump; empty: every table
  };
  const Case cases[] = {
      {"full dump, Full=Y", true, {"Full=Y"}, {}},
      {"Rows=N dump, Full=Y", false, {"Full=Y"}, {kDropped}},
      {"full dump, Tables=", true, {"Tables=(Kova2k_Block, kova2k_district)"}, {kChanged, kAdded}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    district_ = std::make_unique<ServerDistrict>();
    district_->as_kova("GRANT SELECT ON kova2k_block TO connect");
    const Checksums backed_up = district_->checksums();
    std::string out;
    ASSERT_EQ(window_export(file("district.dmp"), c.rows_in_dump, &out), 0) << out;
    change_the_district(*district_);
    const Checksums changed = district_->checksums();
    const long long districts = district_->rows(kAdded);
    ASSERT_EQ(import(file("district.dmp"), false, [&] {
                Args args = c.scope;
                args.push_back("Replace=Y");
                return args;
              }(), &out),
              0)
        << out << import_log();
    const std::string log = import_log();
    SCOPED_TRACE(log);
    for (const auto& [table, sum] : district_->checksums()) {
      SCOPED_TRACE(table);
      if (table == kDropped && !c.rows_in_dump)
        EXPECT_EQ(district_->rows(table), 0);
      else if (c.replaced.empty() || c.replaced.count(table))
        EXPECT_EQ(sum, backed_up.at(table));
      else
        EXPECT_EQ(sum, changed.at(table));
    }
    // A table kept keeps its grants.
    EXPECT_EQ(district_->query("SELECT has_table_privilege('connect', 'kova2k_block', 'SELECT')")[0][0], "t");
    if (c.rows_in_dump) {
      EXPECT_TRUE(has(log, "importing table kova2k_district: " + std::to_string(districts - 1) +
                               " rows imported, after its " + std::to_string(districts) +
                               " rows were deleted (Replace=Y)"));
    } else {
      EXPECT_TRUE(has(log, "importing table kova2k_teacher: definition only (the dump holds no rows of it); its "
                           "rows stay as they were"));
    }
  }
}

// Each scope's dump of the district imported as KOVA into the district with
// its tables dropped (everything comes back as it was, owned as before), and
// into the district as it is with Ignore=Y (nothing changes).
TEST_F(ServerDump, FullTablesAndUserDumpsImportAsTheAdministrator) {
  const Checksums before = district_->checksums();
  const std::vector<std::string> listed = {"kova2k_block", "kova2k_teacher", "kova2k_village"};
  struct Case {
    const char* name;
    Args scope;
    bool whole;
  };
  const Case cases[] = {
      {"Full", {"Full=Y"}, true},
      {"Tables", {"Full=N", "Tables=(", "Kova2k_Block,", "KOVA2K_TEACHER,", "kova2k_village", ")"}, false},
      {"User", {"Owner=KOVA"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args{"export", "UserId=KOVA", "File=" + file("d.dmp"), "Log=" + file("export.log")};
    args.insert(args.end(), c.scope.begin(), c.scope.end());
    std::string out;
    ASSERT_EQ(dump(args, &out), 0) << out;
    const std::vector<std::string> dropped = c.whole ? district_->tables() : listed;
    for (const auto& t : dropped) district_->as_kova("DROP TABLE " + t);
    ASSERT_EQ(import(file("d.dmp"), false,
                     c.whole ? Args{"Full=Y"} : Args{"Tables=(kova2k_block, kova2k_teacher, kova2k_village)"}, &out),
              0)
        << out << import_log();
    EXPECT_EQ(district_->checksums(), before);
    EXPECT_EQ(district_->query("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> "
                               "'district_owner'")[0][0],
              "0");
    for (const auto& t : dropped) EXPECT_TRUE(has(import_log(), ". created table " + t)) << t;
    EXPECT_TRUE(has(import_log(), ". created constraint kova2k_village_pkey on kova2k_village"));
    // The planner's statistics of what was loaded are renewed (a table new to the server has none).
    EXPECT_EQ(district_->query("SELECT reltuples::int FROM pg_class WHERE relname = 'kova2k_village'")[0][0], "4");
    ASSERT_EQ(import(file("d.dmp"), true, {}, &out), 0) << out << import_log();
    EXPECT_EQ(district_->checksums(), before);
  }
}

// verify reads a server dump's archive with the restore tool: a dump whose
// seal holds but whose archive lacks a table of its manifest, or its rows,
// or is no archive at all, is refused.
TEST_F(ServerDump, VerifyReadsTheArchiveAndFindsEveryTableOfTheManifest) {
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("block.dmp"), "Log=" + file("export.log"),
                  "Tables=(Kova2k_Block)"},
                 &out),
            0)
      << out;
  ASSERT_EQ(dump({"verify", "File=" + file("block.dmp")}, &out), 0) << out;
  EXPECT_TRUE(has(out, "read whole by the server's restore tool")) << out;
  dumputil::SealedDump sealed;
  std::string error;
  ASSERT_TRUE(dumputil::open_sealed_dump(file("block.dmp"), sealed, &error)) << error;
  const std::string archive = testing::read_file(file("block.dmp")).substr(0, sealed.payload_size);
  // The payload resealed with another manifest, or another payload under the true one.
  auto resealed = [&](const std::string& payload, dumputil::DumpManifest manifest) {
    const std::string path = file("resealed.dmp");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << payload;
    EXPECT_TRUE(dumputil::seal_dump(path, manifest, &error)) << error;
    return path;
  };
  dumputil::DumpManifest more = sealed.manifest;
  more.tables.push_back({"Kova2k_Teacher", 10});
  dumputil::DumpManifest rows = sealed.manifest;
  rows.tables[0].rows = std::nullopt;
  const struct {
    const char* what;
    std::string payload;
    dumputil::DumpManifest manifest;
    const char* says;
  } cases[] = {
      {"a table the archive lacks", archive, more, "table Kova2k_Teacher of the manifest is not in the dump's archive"},
      {"the archive whole", archive, rows, "read whole by the server's restore tool"},
      {"no archive", "PGDMP and nothing else", sealed.manifest, "cannot be read by the server's restore tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int rc = dump({"verify", "File=" + resealed(c.payload, c.manifest)}, &out);
    EXPECT_EQ(rc, std::string(c.what) == "the archive whole" ? 0 : 1) << out;
    EXPECT_TRUE(has(out, c.says)) << out;
  }
  // A manifest that says the rows are in the dump of an archive without them.
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("defs.dmp"), "Log=" + file("export.log"),
                  "Tables=(Kova2k_Block)", "Rows=N"},
                 &out),
            0)
      << out;
  ASSERT_TRUE(dumputil::open_sealed_dump(file("defs.dmp"), sealed, &error)) << error;
  dumputil::DumpManifest claimed = sealed.manifest;
  claimed.rows = true;
  claimed.tables[0].rows = 4;
  EXPECT_EQ(dump({"verify", "File=" + resealed(testing::read_file(file("defs.dmp")).substr(0, sealed.payload_size),
                                               claimed)},
                 &out),
            1);
  EXPECT_TRUE(has(out, "is not in the dump's archive with its rows")) << out;
}

// Grants=N imports none of the dump's grants and removes none that exist;
// Grants=Y gives a table the import creates the dump's grants, and a table
// kept keeps its own.
TEST_F(ServerDump, GrantsOfTheDumpAreAddedOnlyToWhatTheImportCreates) {
  district_->as_kova("GRANT SELECT ON kova2k_block, kova2k_village TO connect");
  std::string out;
  ASSERT_EQ(window_export(file("g.dmp"), true, &out), 0) << out;
  district_->as_kova("REVOKE SELECT ON kova2k_block FROM connect");
  district_->as_kova("GRANT UPDATE ON kova2k_block TO resource");
  auto grants = [&](const char* table) {
    return district_->query(std::string("SELECT coalesce(string_agg(grantee || ' ' || privilege_type, ', ' ORDER BY "
                                        "grantee, privilege_type), '') FROM information_schema.role_table_grants "
                                        "WHERE table_name = '") +
                            table + "' AND grantee IN ('connect', 'resource')")[0][0];
  };
  for (const bool with_grants : {false, true}) {
    SCOPED_TRACE(with_grants ? "Grants=Y" : "Grants=N");
    district_->as_kova("DROP TABLE kova2k_village");
    ASSERT_EQ(dump({"import", "UserId=KOVA", "File=" + file("g.dmp"), "Log=" + file("import.log"), "Ignore=Y",
                    std::string("Grants=") + (with_grants ? "Y" : "N")},
                   &out),
              0)
        << out;
    EXPECT_EQ(grants("kova2k_block"), "resource UPDATE");
    EXPECT_EQ(grants("kova2k_village"), with_grants ? "connect SELECT" : "");
    EXPECT_EQ(district_->rows("kova2k_village"), 4);
  }
}

// A dump altered in one byte, or cut short anywhere, is refused with exit 1
// before anything changes; the same dump whole imports.
TEST_F(ServerDump, AnAlteredOrCutShortDumpIsRefusedAndChangesNothing) {
  std::string out;
  ASSERT_EQ(window_export(file("whole.dmp"), true, &out), 0) << out;
  const std::string whole = testing::read_file(file("whole.dmp"));
  district_->as_kova("DROP TABLE kova2k_village");
  const Checksums before = district_->checksums();
  std::vector<std::pair<std::string, std::string>> damaged;
  std::string altered = whole;
  altered[altered.size() / 3] ^= 0x20;
  damaged.emplace_back("altered", altered);
  for (std::size_t cut : {std::size_t(100), whole.size() / 2, whole.size() - 60, whole.size() - 1})
    damaged.emplace_back("cut at " + std::to_string(cut), whole.substr(0, cut));
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    std::ofstream(file("bad.dmp"), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(import(file("bad.dmp"), true, {}, &out), 1) << out;
    EXPECT_TRUE(has(import_log(), "refused")) << import_log();
    EXPECT_EQ(district_->checksums(), before);
  }
  ASSERT_EQ(import(file("whole.dmp"), true, {}, &out), 0) << out;
  EXPECT_EQ(district_->rows("kova2k_village"), 4);
}

// A trigger and its function planted in the district before a backup are
// no kind of object the district's schema has: the import leaves them out
// and names them, and restores the rest.
TEST_F(ServerDump, APlantedTriggerAndFunctionAreLeftOutAndNamed) {
  district_->as_kova(
      "CREATE FUNCTION public.planted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "UPDATE public.kova2k_auth SET avalue = 'owned'; RETURN NEW; END $$");
  district_->as_kova("CREATE TRIGGER planted AFTER INSERT ON kova2k_village FOR EACH ROW EXECUTE FUNCTION planted()");
  std::string out;
  ASSERT_EQ(dump({"export", "UserId=KOVA", "File=" + file("p.dmp"), "Log=" + file("export.log"), "Full=Y"}, &out), 0)
      << out;
  district_->as_kova("DROP TABLE kova2k_village");
  district_->as_kova("DROP FUNCTION planted()");
  const Checksums before = district_->checksums();
  ASSERT_EQ(import(file("p.dmp"), true, {"Full=Y"}, &out), 0) << out;
  const std::string log = import_log();
  EXPECT_TRUE(has(log, "Warning: TRIGGER kova2k_village planted of the dump left out")) << log;
  EXPECT_TRUE(has(log, "Warning: FUNCTION planted() of the dump left out")) << log;
  EXPECT_EQ(district_->query("SELECT count(*) FROM pg_trigger WHERE tgname = 'planted'")[0][0], "0");
  EXPECT_EQ(district_->query("SELECT count(*) FROM pg_proc WHERE proname = 'planted'")[0][0], "0");
  EXPECT_EQ(district_->rows("kova2k_village"), 4);
  Checksums after = district_->checksums();
  after.erase("kova2k_village");
  EXPECT_EQ(after, before);
}

// A dump and a log named like an option stay file names: File=-c is the file "-c".
TEST_F(ServerDump, FileAndLogNamesThatLookLikeOptionsAreFiles) {
  const std::string folder = scratch_.path().string();
  auto in_folder = [&](Args args) {
    std::string line = "cd \"$0\" && exec \"$@\"";
    args.insert(args.begin(), {"sh", "-c", line, folder, KOVA_BINARY_DIR "/bin/kova-dump"});
    std::string out, err;
    const int rc = os::run_and_wait(args, {{"KOVA_DB", district_->url()}, {"KOVA_PASSWORD", "kova"}}, &out, &err);
    return std::make_pair(rc, out + err);
  };
  auto [exported, export_out] = in_folder({"export", "UserId=KOVA", "File=-c", "Log=-l", "Owner=KOVA"});
  ASSERT_EQ(exported, 0) << export_out;
  ASSERT_TRUE(fs::is_regular_file(scratch_.path() / "-c"));
  district_->as_kova("DROP TABLE kova2k_village");
  auto [imported, import_out] = in_folder({"import", "UserId=KOVA", "File=-c", "Log=-l", "Ignore=Y"});
  EXPECT_EQ(imported, 0) << import_out;
  EXPECT_EQ(district_->rows("kova2k_village"), 4);
  EXPECT_TRUE(has(testing::read_file(scratch_.path() / "-l"), "Import terminated successfully"));
}

// The processes whose command line holds text (the tools the utility started).
std::vector<std::string> processes_with(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = testing::read_file(entry.path() / "cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    if (has(line, text)) found.push_back(pid + ": " + line);
  }
  return found;
}

// kova-dump killed with SIGKILL once ready() holds, polled while it runs.
class KilledRun {
 public:
  KilledRun(const ServerDistrict& d, const std::string& folder, Args args) {
    pid_file_ = folder + "/kova-dump.pid";
    fs::remove(pid_file_);
    args.insert(args.begin(),
                {"sh", "-c", "echo $$ > \"$0\" && exec \"$@\"", pid_file_, KOVA_BINARY_DIR "/bin/kova-dump"});
    runner_ = std::thread([this, args, url = d.url()] {
      status_ = os::run_and_wait(args, {{"KOVA_DB", url}, {"KOVA_PASSWORD", "kova"}}, &output_, &output_);
    });
  }
  // false when the run ended before ready() held.
  bool kill_when(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string pid = testing::read_file(pid_file_);
      if (!pid.empty() && ready()) {
        killed_ = std::system(("kill -9 " + pid).c_str()) == 0;
        break;
      }
      if (!pid.empty() && !fs::exists("/proc/" + pid.substr(0, pid.find('\n')))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner_.join();
    return killed_ && status_ == 128 + 9;
  }
  ~KilledRun() {
    if (runner_.joinable()) runner_.join();
  }
  const std::string& output() const { return output_; }

 private:
  std::string pid_file_, output_;
  std::thread runner_;
  int status_ = 0;
  bool killed_ = false;
};

// Waits until the server has no session of the utility left on the district.
bool sessions_ended(const ServerDistrict& d) {
  for (int i = 0; i < 1000; ++i) {
    if (d.query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND application_name = "
                "'kova-dump' AND pid <> pg_backend_pid()")[0][0] == "0")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// kill -9 of the utility while its import copies rows: the server rolls the
// import back. While its export's dump tool writes: the tool stops, the older
// dump stays, and the next run leaves no part of a dump behind.
TEST_F(ServerDump, AKilledRunLeavesTheDatabaseAndTheOlderDumpAsTheyWere) {
  const std::string many_rows =
      "INSERT INTO kova2k_enragebycaste SELECT e.* FROM kova2k_enragebycaste e, generate_series(1, 7000)";
  district_->as_kova(many_rows);
  std::string out;
  ASSERT_EQ(window_export(file("old.dmp"), true, &out), 0) << out;
  const std::string older = testing::read_file(file("old.dmp"));

  district_->as_kova("DROP TABLE kova2k_enragebycaste");
  district_->as_kova("DROP TABLE kova2k_village");
  const Checksums before = district_->checksums();
  {
    KilledRun run(*district_, scratch_.path().string(),
                  {"import", "UserId=KOVA", "File=" + file("old.dmp"), "Log=" + file("import.log"), "Ignore=Y"});
    ASSERT_TRUE(run.kill_when([&] {
      return district_->query(
                 "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 "application_name = 'kova-dump' AND pid <> pg_backend_pid() AND query LIKE 'COPY%'")[0][0] != "0";
    })) << run.output();
  }
  ASSERT_TRUE(sessions_ended(*district_)) << district_->query(
      "SELECT coalesce(string_agg(concat_ws(' ', pid, state, wait_event_type, wait_event, now() - query_start, "
      "left(query, 60)), '; '), 'none') FROM pg_stat_activity WHERE application_name = 'kova-dump' AND pid <> "
      "pg_backend_pid()")[0][0];
  EXPECT_EQ(district_->checksums(), before);
  EXPECT_EQ(district_->query("SELECT to_regclass('kova2k_enragebycaste') IS NULL")[0][0], "t");

  ASSERT_EQ(import(file("old.dmp"), true, {}, &out), 0) << out;
  auto parts = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch_.path()))
      if (e.path().filename().string().rfind(".old.dmp", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  };
  {
    KilledRun run(*district_, scratch_.path().string(),
                  {"export", "UserId=KOVA", "File=" + file("old.dmp"), "Log=" + file("export.log"), "Owner=KOVA"});
    ASSERT_TRUE(run.kill_when([&] {
      for (const auto& name : parts())
        if (fs::file_size(scratch_.path() / name) > 100000) return true;
      return false;
    })) << run.output();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(processes_with(scratch_.path().string() + "/.old.dmp"), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(file("old.dmp")), older);
  ASSERT_EQ(window_export(file("new.dmp"), true, &out), 0) << out;
  ASSERT_EQ(window_export(file("old.dmp"), true, &out), 0) << out;
  EXPECT_EQ(parts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kova
