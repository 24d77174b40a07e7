// kova-host export: the export window's run without a window, as a
// scheduled job runs it, on every engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "host/launcher/commands.h"
#include "host/script/commands.h"
#include "host/script/export_command.h"
#include "runtime/data/text_case.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// What one run of the command leaves behind: its exit status and the text of both streams. The
// tests below expect 0 when every table was written, 1 when some table was refused, 2 when the
// arguments or the logon fail, and 3 when the export folder takes no files.
struct HostRun {
  int code;
  std::string out, err;
};

// The parameter is the engine's name. Each test gets a database and a drive folder of its own, so
// it may delete rows or put odd files in the folder without touching its neighbours.
class Export : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    script::register_commands();
    // Made once for the test program; each test works on a copy of it.
    const auto create_demo = [this](const std::string& url) {
      // The demo holds the single year 2009-10. The tests rely on that: it is the year they
      // export, and the one the refusal of 1999-00 must list.
      const HostRun made = run_host({"--db", url, "create-demo", "--schools", "8", "--years", "2009-10"});
      // A throw, since an ASSERT inside a lambda would return from the lambda alone and SetUp
      // would go on without a demo.
      if (made.code != 0) throw std::runtime_error("create-demo failed: " + made.err);
    };
    database_ = std::make_unique<testing::TestDatabase>(
        GetParam(), testing::shared_database("the demo of 8 schools", GetParam(), create_demo));
    ::setenv("KOVA_PASSWORD", "kova", 1);
  }
  // The environment belongs to the whole process, and some tests put another password there;
  // without this it would outlive them.
  void TearDown() override { ::unsetenv("KOVA_PASSWORD"); }

  // Runs the launcher inside the test process, with string streams for its three streams. Standard
  // input is empty, so anything that reads it meets the end at once. The member hides the function
  // of the same name, hence the qualified call.
  HostRun run_host(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = host::run_host(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  // The options of the host itself stand before the word export, and the choices of the test after
  // it. No password is passed here: SetUp leaves it in KOVA_PASSWORD, and a test may change it
  // before the call.
  HostRun export_run(const std::vector<std::string>& choices) {
    std::vector<std::string> args = {"--db", database_->url(), "--user", "KOVA", "--drive-c", drive_c(), "export"};
    args.insert(args.end(), choices.begin(), choices.end());
    return run_host(args);
  }
  std::string drive_c() const { return drive_.path().string(); }
  fs::path export_folder() const { return drive_.path() / "Kova2001" / "KovaAsst" / "Export"; }

  std::unique_ptr<testing::TestDatabase> database_;
  testing::ScratchFolder drive_{"kova-drive"};
};

// The engine's name becomes the last part of the test's name, so a failure shows which engine it
// came from.
INSTANTIATE_TEST_SUITE_P(Engines, Export, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

// What the command printed: each file with its count, each failure, the summary.
struct Printed {
  std::vector<std::string> files;
  // These names also stand in files: a table without rows still has its file written.
  std::vector<std::string> without_rows;
  std::vector<std::string> failures;
  // -1 means that no summary line was read, so a comparison with 0 or with the size of a list
  // fails when the summary is missing.
  int written = -1, failed = -1, entries = -1;
  std::string folder;
  std::vector<std::string> unstamped;  // lines without the date, year, block and elapsed time
};

// Every line: "2026-12-31 02:30:04 2009-10 block all TEXT (2.1 s)".
Printed read_output(const std::string& out, const std::string& year = "2009-10", const std::string& block = "all") {
  // Built anew for each call because year and block are part of the pattern; the three below are
  // the same for each call and so are static. A line stamped with another block does not match, so
  // a run with --block 01 has to be read with "01". Group 1 is the text between the stamp and the
  // elapsed time.
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )" + year + " block " + block +
                           R"( (.+) \(\d+\.\d s\))");
  // In "3/36 Teacher.CSV 12.4 KB, no rows" group 3 is Teacher.CSV, and group 6 is matched only
  // because of the ending.
  static const std::regex file(R"((\d+)/(\d+) (\S+) \d+(\.\d)? (B|KB|MB)(, no rows)?)");
  static const std::regex failure(R"(\d+/\d+ failed: (.+))");
  // The remark on empty tables is in a non-capturing group, so written, failed, entries and folder
  // stay groups 1 to 4 with or without it.
  static const std::regex summary(
      R"((\d+) files? written(?: \(\d+ with no rows: [^)]*\))?, (\d+) tables? failed\. Of (\d+) tables and queries, into (.+))");
  Printed p;
  std::istringstream lines(out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, m, stamped)) {
      p.unstamped.push_back(line);
      continue;
    }
    // A copy, not a reference into m: the matches below write their results into m again, and
    // these point into text.
    const std::string text = m[1];
    if (std::regex_match(text, m, file)) {
      p.files.push_back(m[3]);
      if (m[6].matched) p.without_rows.push_back(m[3]);
    } else if (std::regex_match(text, m, failure)) {
      p.failures.push_back(m[1]);
    } else if (std::regex_match(text, m, summary)) {
      // A stamped line that fits none of the three patterns ends up in no list, so a test that
      // cares about such a line must search the raw output.
      p.written = std::stoi(m[1]), p.failed = std::stoi(m[2]), p.entries = std::stoi(m[3]), p.folder = m[4];
    }
  }
  return p;
}

// Exports once for each format number from 1 to 12 and holds three accounts of the run against
// each other: the printed lines, the files on disk and the exit status.
TEST_P(Export, EveryTypeWritesWhatItPrintsAndExitsByItsFailures) {
  bool some_type_refused = false;
  for (int format = 1; format <= 12; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    // The files of the format before would otherwise be counted with this one's, and the count on
    // disk would no longer equal the printed one.
    fs::remove_all(export_folder());
    HostRun r = export_run({"--year", "2009-10", "--format", std::to_string(format)});
    Printed p = read_output(r.out);
    // Stops the test here if no summary was read, as written would then still be -1.
    ASSERT_GE(p.written, 1) << r.out << r.err;
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(p.unstamped.empty()) << p.unstamped.front();
    EXPECT_EQ(p.written, static_cast<int>(p.files.size()));
    EXPECT_EQ(p.failed, static_cast<int>(p.failures.size()));
    EXPECT_EQ(fs::path(p.folder), fs::absolute(export_folder()));
    std::size_t on_disk = 0;
    for (const auto& e : fs::directory_iterator(export_folder())) on_disk += e.is_regular_file();
    EXPECT_EQ(on_disk, p.files.size()) << "every file printed is there, and no other";
    for (const auto& f : p.files) EXPECT_TRUE(fs::exists(export_folder() / f)) << f;
    // The status tells whether a table was refused, not how many: one failure and ten both give 1.
    EXPECT_EQ(r.code, p.failures.empty() ? 0 : 1) << r.out;
    // A refused table says why, beyond the window's fixed line, once.
    for (const auto& f : p.failures) {
      // The reason is cut out from this anchor on. In "Error in exporting Teacher table into .CSV:
      // why" the first ": " after the anchor ends the fixed line, and a colon further left cannot
      // be taken for it.
      const auto reason_at = f.find("table into .");
      ASSERT_NE(reason_at, std::string::npos) << f;
      const std::string reason = f.substr(f.find(": ", reason_at) + 2);
      EXPECT_GT(reason.size(), 5u) << f;
      // The first and the last place of the reason are the same only if it occurs once.
      EXPECT_EQ(f.find(reason), f.rfind(reason)) << "the reason twice: " << f;
    }
    // Gathered over all formats, because a single format may well hold every name; the check after
    // the loop asks for at least one refusal among the twelve.
    some_type_refused |= !p.failures.empty();
  }
  EXPECT_TRUE(some_type_refused) << "the demo district has names the eight-bit types cannot hold";
}

// Gives the format as "CSV" and as "txt", so neither a number nor one fixed case is needed, and
// then looks for files that show the other options had their effect.
TEST_P(Export, FormatsGoByNameAndTheOptionsReachTheWindow) {
  HostRun csv = export_run({"--year", "2009-10", "--format", "CSV", "--block", "01"});
  EXPECT_EQ(csv.code, 0) << csv.out << csv.err;
  EXPECT_TRUE(fs::exists(export_folder() / "Master.CSV"));
  // The comma directly after "written" also shows that no table was empty, since the remark on
  // tables without rows would stand between them.
  EXPECT_NE(csv.out.find("files written, 0 tables failed."), std::string::npos) << csv.out;
  HostRun all = export_run({"--year", "2009-10", "--format", "txt", "--all-castes", "--supplementary"});
  EXPECT_EQ(all.code, 0) << all.out << all.err;
  EXPECT_TRUE(fs::exists(export_folder() / "suppvar.Txt"));
  EXPECT_GT(read_output(all.out).entries, read_output(csv.out).entries);
  // The CSV files of the first run are still in the folder, so the count asks for the .Txt ending
  // as well as the start of the name.
  int caste_files = 0;
  for (const auto& e : fs::directory_iterator(export_folder()))
    caste_files += e.path().filename().string().rfind("EnrAgeByCaste_Caste", 0) == 0 && e.path().extension() == ".Txt";
  EXPECT_GT(caste_files, 1);
}

// A table without rows for the choices is saved as an empty table, so the
// file of an earlier run does not stay; its line and the summary say so.
TEST_P(Export, ATableWithoutRowsReplacesTheOlderFileAndIsSaidSo) {
  HostRun first = export_run({"--year", "2009-10", "--format", "csv"});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  // No table may be empty before the deletion; otherwise Teacher could not be the only one without
  // rows in the second run.
  EXPECT_TRUE(read_output(first.out).without_rows.empty()) << first.out;
  sql::Transaction other;
  ASSERT_EQ(other.connect({database_->url()}), sql::kSuccess) << other.error_text;
  ASSERT_EQ(other.execute("Delete From Kova2k_Teacher"), sql::kSuccess) << other.error_text;
  // The export connects on its own, so it sees the deletion only once this is committed.
  ASSERT_EQ(other.commit(), sql::kSuccess) << other.error_text;

  HostRun second = export_run({"--year", "2009-10", "--format", "csv"});
  EXPECT_EQ(second.code, 0) << second.out << second.err;
  Printed p = read_output(second.out);
  EXPECT_EQ(p.without_rows, std::vector<std::string>{"Teacher.CSV"}) << second.out;
  EXPECT_NE(second.out.find(" written (1 with no rows: Teacher), 0 tables failed."), std::string::npos) << second.out;
  std::ifstream teacher(export_folder() / "Teacher.CSV");
  std::vector<std::string> lines;
  for (std::string line; std::getline(teacher, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << "the heading row alone";
  // The commas on both sides show that the heading has further columns before and after these two.
  EXPECT_NE(lines[0].find(",SchCode,Ac_Year,"), std::string::npos) << lines[0];
}

// One line names the folder and why, at the first table, and the status
// is the folder's own; a table its type refuses is no such stop.
TEST_P(Export, AnUnwritableFolderStopsAtTheFirstTableWithItsOwnStatus) {
  fs::create_directories(export_folder().parent_path());
  // A plain file in the folder's place stops every account, root included, which missing write
  // permission would not. Only the parent folder is created above, so the name is free for it.
  std::ofstream(export_folder()) << "a file where the folder should be";
  HostRun r = export_run({"--year", "2009-10", "--format", "1", "--block", "01"});
  // The stamp carries the block of the run, so it has to be named here for the lines to match.
  Printed p = read_output(r.out, "2009-10", "01");
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(p.unstamped.empty()) << r.out;
  EXPECT_EQ(p.written, 0);
  EXPECT_EQ(p.failed, 1) << r.out;
  // Has to stop the test when the count differs, because the next check reads element 0.
  ASSERT_EQ(p.failures.size(), 1u) << r.out;
  EXPECT_EQ(p.failures[0],
            "Error in exporting District table into .CSV: the folder C:\\Kova2001\\KovaAsst\\Export\\ does not "
            "take new files: Not a directory");
  EXPECT_EQ(r.out.find("stopped early"), std::string::npos) << "the folder's line is said once: " << r.out;
  EXPECT_TRUE(fs::is_regular_file(export_folder()));
  // The one entry is the plain file made above, so the run left no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(export_folder().parent_path()), fs::directory_iterator()), 1)
      << "nothing left beside it";
}

// An embedded database kept in the export folder under the name of an export
// is read by the run, never replaced by that table; the other tables go on.
TEST_P(Export, TheDatabaseFileInTheFolderUnderAnExportsNameStaysTheDatabase) {
  // A URL such as sqlite:/a/b.db gives the file's path once the first seven characters are
  // dropped.
  const std::string url = database_->url();
  if (url.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "a server's database is no file here";
  fs::create_directories(export_folder());
  const fs::path inside = export_folder() / "Teacher.CSV";
  fs::copy_file(url.substr(std::string("sqlite:").size()), inside);
  // Spelled out instead of going through export_run, which would pass the URL of the test's own
  // database and not that of the copy in the folder.
  std::vector<std::string> args = {"--db",  "sqlite:" + inside.string(), "--user", "KOVA", "--drive-c", drive_c(),
                                   "export", "--year", "2009-10", "--format", "csv"};
  HostRun r = run_host(args);
  Printed p = read_output(r.out);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  ASSERT_EQ(p.failures.size(), 1u) << r.out;
  EXPECT_EQ(p.failures[0], "Error in exporting Teacher table into .CSV: " + fs::absolute(inside).string() +
                               " is the file of the database itself");
  // Only Teacher is missing: of 36 entries, 35 would be written.
  EXPECT_EQ(p.written, p.entries - 1) << r.out;
  std::ifstream file(inside, std::ios::binary);
  std::string magic(16, '\0');
  file.read(magic.data(), 16);
  // The header of an SQLite file is 15 visible characters and a zero byte. The length is given
  // because a plain literal would end before that zero.
  EXPECT_EQ(magic, std::string("SQLite format 3\0", 16)) << "the database is still there";
  // Status 1 and not 2: the run got past the logon and was stopped again only at the one table.
  EXPECT_EQ(run_host(args).code, 1) << "and logs on again";
}

TEST_P(Export, BadArgumentsAndAFailedLogonExitWith2) {
  struct Case {
    std::vector<std::string> choices;
    // A part of the error text that belongs to this case, so that a refusal for some other reason
    // does not pass.
    const char* says;
  };
  const Case cases[] = {
      {{"--format", "1"}, "export --year Y"},
      {{"--year", "2009-10"}, "export --year Y"},
      {{"--year", "1999-00", "--format", "1"}, "it has: 2009-10"},
      {{"--year", "2009-10", "--format", "14"}, "no format 14"},
      {{"--year", "2009-10", "--format", "lotus"}, "(csv, dbf, dif, xls"},
      {{"--year", "2009-10", "--format", "1", "--block", "99"}, "has no block 99"},
  };
  for (const auto& c : cases) {
    HostRun r = export_run(c.choices);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  ::setenv("KOVA_PASSWORD", "wrong", 1);
  // The test server trusts its local socket; over the network it checks the password.
  const std::string db =
      GetParam() == "sqlite" ? database_->url() : testing::server_network_url(database_->server_database(), "kova");
  HostRun r =
      run_host({"--db", db, "--user", "KOVA", "--drive-c", drive_c(), "export", "--year", "2009-10", "--format", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("logon failed"), std::string::npos) << r.err;
  // The drive is new for this test, so this covers the cases above too: none of the refused runs
  // got as far as creating the folder.
  EXPECT_FALSE(fs::exists(export_folder()));
}

// An account that may log on and read nothing hears the server's reason,
// not of a year the database lacks; a year the database lacks still says so.
TEST_P(Export, AnAccountWithoutRightsHearsTheServersReason) {
  if (GetParam() == "sqlite") GTEST_SKIP() << "the embedded engine has no accounts";
  // Accounts belong to the server and not to one database, so a fixed name could clash with that
  // of another run on the same server.
  const std::string name = "reader" + std::to_string(std::random_device{}() % 1000000);
  {
    sql::Transaction dba;
    ASSERT_EQ(dba.connect({database_->url()}), sql::kSuccess) << dba.error_text;
    ASSERT_EQ(dba.execute_account(sql::CreateUser{name, "pw_" + name, ""}), sql::kSuccess) << dba.error_text;
    ASSERT_EQ(dba.execute_account(sql::GrantRoles{{"CONNECT"}, name}), sql::kSuccess) << dba.error_text;
  }
  ::setenv("KOVA_PASSWORD", ("pw_" + name).c_str(), 1);
  HostRun r = run_host({"--db", testing::server_network_url(database_->server_database(), name), "--user", name,
                        "--drive-c", drive_c(), "export", "--year", "2009-10", "--format", "1"});
  EXPECT_EQ(r.code, 2);
  // The two blanks after ERROR: are how PostgreSQL writes its messages.
  EXPECT_NE(r.err.find("cannot read the academic years: ERROR:  permission denied for table kova2k_master"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("has no academic year"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(export_folder()));
  sql::Transaction dba;
  ASSERT_EQ(dba.connect({database_->url()}), sql::kSuccess) << dba.error_text;
  // The account would outlive the test's database, so it is dropped by name.
  EXPECT_EQ(dba.execute_account(sql::DropUser{name, true}), sql::kSuccess) << dba.error_text;
}

// An account given only Connect and Select exports every table, the view
// the window re-creates as it opens included (it belongs to the district's
// owner, whose tables' rights cover it), as the district's administrator
// does before and after it.
TEST_P(Export, AnAccountWithOnlyConnectAndSelectExportsEveryTable) {
  if (GetParam() == "sqlite") GTEST_SKIP() << "the embedded engine has no accounts";
  const std::string name = "reader" + std::to_string(std::random_device{}() % 1000000);
  {
    sql::Transaction dba;
    ASSERT_EQ(dba.connect({database_->url()}), sql::kSuccess) << dba.error_text;
    ASSERT_EQ(dba.execute_account(sql::CreateUser{name, "pw_" + name, ""}), sql::kSuccess) << dba.error_text;
    ASSERT_EQ(dba.execute_account(sql::GrantRoles{{"CONNECT"}, name}), sql::kSuccess) << dba.error_text;
    ASSERT_EQ(dba.execute_account(sql::GrantPrivileges{{"SELECT ANY TABLE"}, name}), sql::kSuccess)
        << dba.error_text;
  }
  // Starts from an empty folder each time, so that no run meets the files of the account before.
  // The URL takes the name in lower case, as PostgreSQL folds unquoted names, while --user gets it
  // as written.
  auto export_as = [&](const std::string& user, const std::string& password) {
    ::setenv("KOVA_PASSWORD", password.c_str(), 1);
    fs::remove_all(export_folder());
    return run_host({"--db", testing::server_network_url(database_->server_database(), lower_case(user)), "--user",
                     user, "--drive-c", drive_c(), "export", "--year", "2009-10", "--format", "1"});
  };
  // The order matters. Opening the window re-creates the view, so the second run shows that the
  // reader can do this after the administrator, and the third that the administrator still can
  // after the reader.
  for (const auto& [user, password] : {std::pair<std::string, std::string>{"KOVA", "kova"}, {name, "pw_" + name},
                                       {"KOVA", "kova"}}) {
    SCOPED_TRACE(user);
    const HostRun r = export_as(user, password);
    const Printed p = read_output(r.out);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(p.failed, 0) << r.out << r.err;
    // The number of files for one year and all blocks of this demo; the test of the renames below
    // counts the same 36.
    EXPECT_EQ(p.written, 36) << r.out << r.err;
  }
  sql::Transaction dba;
  ASSERT_EQ(dba.connect({database_->url()}), sql::kSuccess) << dba.error_text;
  std::string owner;
  // pg_views holds the name in lower case, because unquoted names are folded when the view is
  // created.
  ASSERT_EQ(dba.select_into("Select viewowner From pg_views Where viewname = 'kova2k_v_enrolment09_total'", {}, owner),
            sql::kSuccess)
      << dba.error_text;
  EXPECT_EQ(owner, "district_owner");
  EXPECT_EQ(dba.execute_account(sql::DropUser{name, true}), sql::kSuccess) << dba.error_text;
  // A view of a table of the administrator's own, which the district's owner
  // may not read, stays the administrator's, and reads.
  sql::Transaction kova;
  // Logs on as kova itself, since the table and the view created below are to be that account's
  // own.
  ASSERT_EQ(kova.connect({testing::server_network_url(database_->server_database(), "kova"), "kova", "kova"}),
            sql::kSuccess)
      << kova.error_text;
  ASSERT_EQ(kova.execute_immediate("Create Table Kova_Own (x Numeric(1))"), sql::kSuccess) << kova.error_text;
  // The second statement replaces the view with one column more. PostgreSQL allows that only if
  // the old columns keep their place, so x stays first and y is added behind it.
  for (const char* create : {"Create View Kova_Own_V As Select x From Kova_Own",
                             "Create Or Replace View Kova_Own_V As Select x, x y From Kova_Own"}) {
    ASSERT_EQ(kova.execute_immediate(create), sql::kSuccess) << create << ": " << kova.error_text;
    std::string count;
    // Reading matters as much as the owner: a view reads its tables with the rights of its owner,
    // so under district_owner this would be refused. The table is empty, and only the success
    // counts.
    EXPECT_EQ(kova.select_into("Select Count(*) From Kova_Own_V", {}, count), sql::kSuccess) << kova.error_text;
    ASSERT_EQ(kova.select_into("Select viewowner From pg_views Where viewname = 'kova_own_v'", {}, owner),
              sql::kSuccess);
    EXPECT_EQ(owner, "kova") << create;
  }
}

// Each file's data reaches the disk before its rename, so a power cut leaves
// the old file or the new one, whole; the folder's entries once, after the
// last rename. Seen in the system calls of a real run (strace).
TEST_P(Export, EachFileIsSyncedBeforeItsRenameAndTheFolderOnceAtTheEnd) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the files are the same on every engine";
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const std::string trace = (drive_.path() / "trace").string();
  std::string out, err;
  // Runs the built program as a process of its own, because strace has to start what it watches.
  // With -f it follows threads and children, and with -y it prints the path behind each file
  // descriptor, which the pattern for the syncs needs.
  ASSERT_EQ(testing::run_process({"/usr/bin/strace", "-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                                  "-o", trace, KOVA_BINARY_DIR "/bin/kova-host", "--db", database_->url(), "--user",
                                  "KOVA", "--drive-c", drive_c(), "export", "--year", "2009-10", "--format", "csv"},
                                 &out, &err),
            0)
      << out << err;
  const std::string folder = export_folder().string();
  // From fsync(7</a/b>) group 2 takes /a/b; group 1 is only the optional "data" of fdatasync.
  const std::regex file_sync(R"re(f(data)?sync\(\d+<([^>]+)>\))re");
  // Group 1 is the old name and group 2 the new one. The pattern itself contains a bracket
  // followed by a quote, which would end a raw string without the re delimiter.
  const std::regex renamed(R"re(rename\w*\(.*"([^"]+)", .*"([^"]+)"\))re");
  std::set<std::string> synced_temporaries;
  int renames = 0, folder_syncs = 0;
  std::ifstream in(trace);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    // Leaves out calls on files elsewhere, such as the database's own syncs, which say nothing
    // about the exports.
    if (line.find(folder) == std::string::npos) continue;
    if (std::regex_search(line, m, file_sync)) {
      // The folder's path alone is the sync of its entries; any longer path is a file inside it.
      if (m[2] == folder) {
        ++folder_syncs;
      } else {
        EXPECT_EQ(folder_syncs, 0) << "a file synced after the folder: " << line;
        synced_temporaries.insert(m[2]);
      }
    } else if (std::regex_search(line, m, renamed)) {
      ++renames;
      // Lines are read in the order of the trace, so a temporary name is in the set only if its
      // sync came before this rename.
      EXPECT_TRUE(synced_temporaries.count(m[1])) << "renamed before its data was synced: " << line;
      EXPECT_EQ(folder_syncs, 0) << "a rename after the folder's sync: " << line;
    }
  }
  EXPECT_EQ(renames, 36);
  EXPECT_EQ(folder_syncs, 1);
}

// The units are steps of 1024 with one decimal, and bytes have none: 12698 / 1024 is 12.4 and
// 1258291 / 1048576 is just under 1.2. Steps of 1000 would give 12.7 and 1.3.
TEST(ExportSizes, ReadableSizes) {
  EXPECT_EQ(script::readable_size(830), "830 B");
  EXPECT_EQ(script::readable_size(12698), "12.4 KB");
  EXPECT_EQ(script::readable_size(1258291), "1.2 MB");
}

}  // namespace
}  // namespace kova
