// The legacy import window: the code tables it refills and what it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/script/runner.h"
#include "runtime/os/os.h"
#include "runtime/sql/odbc_backend.h"
#include "tests/legacyload/legacy_fixture.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/odbc_dsn.h"
#include "tests/support/support.h"

namespace kova {
namespace {

using testing::legacy::count;

const char* const kQuestionTitle = "\"K O V A 2 0 0 1 - I m p o r t   C o d e s\"";
const std::string kSchoolDataQuestion =
    std::string("box question ") + kQuestionTitle +
    " \"School Data already exists in the tables. Importing codes will delete all initialized master codes and will "
    "import the codes available in the KOVA98 database only.\\r\\tDo you want to continue with import codes.\" "
    "default=no -> ";
const std::string kSureQuestion = std::string("box question ") + kQuestionTitle +
                                  " \"Are You sure to Import codes from KOVA98 database ?\" default=yes -> ";
const std::string kSuccessBox =
    "box information \"K O V A 2 0 0 1 - Import Codes\" \"Codes successfully imported from Kova98 database.\" -> ok";
const std::string kLegacyFailureBox = "box information \"K O V A 2 0 0 1 - Import codes\" \"";

const char* const kShowState =
    "show cbx_dst\nshow cbx_blk\nshow cbx_vill\nshow cbx_cls\nshow cbx_sch\nshow cbx_data\nshow st_mess\nshow window\n";

// The code tables as the legacy district fills them: every district is
// '0000' with upper limit 8; villages and schools get the parts of their
// codes that the engine's substring yields, null past the end of a short code.
const char* const kImported =
    "Kova2k_District\n"
    "  0000|Kalyanpur District|1996-97|5|Demo State|8\n"
    "Kova2k_Block\n"
    "  01|Kalyanpur|N|1996-97|0\n"
    "  02|Śāntinagar|Y|1996-97|0\n"
    "  3|D'Souza Nagar|null|1997-98|0\n"
    "Kova2k_Village\n"
    "  01001|Rampur|1996-97|0|01|001\n"
    "  02001|Kālīghāṭ|1996-97|0|02|001\n"
    "  3|Devgarh|1997-98|0|3|null\n"
    "  3001|Chandpur|1997-98|0|30|01\n"
    "Kova2k_Cluster\n"
    "  0101|CRC Rampur|1996-97|0| |0101\n"
    "  31|CRC Chandpur|1997-98|0| |31\n"
    "Kova2k_School\n"
    "  0100101|Govt. Primary School Rampur|1996-97|0|01001|01\n"
    "  300101|Govt. Middle School Chandpur|1997-98|0|3001|1\n"
    "  30011|Chandpur Girls' School|1997-98|0|3001|null\n";

const std::vector<std::string> kEveryStatus = {"Erasing information from tables",
                                               "Capturing district data",
                                               "Capturing block data",
                                               "Capturing village data",
                                               "Capturing cluster data",
                                               "Capturing school data",
                                               "Codes successfully imported from Kova98 database"};

// The six progress marks in the order kShowState shows them.
const char* const kBoxes[][2] = {{"cbx_dst", "District"}, {"cbx_blk", "Block"},  {"cbx_vill", "Village"},
                                 {"cbx_cls", "Cluster"},  {"cbx_sch", "School"}, {"cbx_data", "Data"}};

void expect_marks(const std::string& out, const std::string& marked) {
  for (std::size_t i = 0; i < 6; ++i) {
    const char* yn = marked[i] == 'x' ? "yes" : "no";
    std::string line =
        std::string(kBoxes[i][0]) + ": text=" + kBoxes[i][1] + " enabled=" + yn + " visible=yes checked=" + yn;
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

// A legacy file that fails while it is read (a dropped share, a bad disk)
// cannot be made with the embedded driver, which reads a result whole when
// it is opened: the real ODBC session, with the second read of one table
// failing after its first row.
class SecondReadFails : public testing::ForwardingBackend {
 public:
  SecondReadFails(std::unique_ptr<sql::Backend> real, std::string table)
      : ForwardingBackend(std::move(real)), from_("From " + std::move(table)) {}
  std::unique_ptr<sql::BackendCursor> open(const std::string& s, const std::vector<Value>& b, sql::Error& e) override {
    auto cursor = ForwardingBackend::open(s, b, e);
    if (cursor && s.find(from_) != std::string::npos && ++opens_ == 2)
      return std::make_unique<FailingCursor>(std::move(cursor));
    return cursor;
  }

 private:
  struct FailingCursor : sql::BackendCursor {
    explicit FailingCursor(std::unique_ptr<sql::BackendCursor> c) : real(std::move(c)) {}
    const std::vector<sql::ColumnInfo>& columns() const override { return real->columns(); }
    long fetch(Row& row, sql::Error& e) override {
      if (++fetched < 2) return real->fetch(row, e);
      e.text = "disk I/O error";
      return sql::kError;
    }
    std::unique_ptr<sql::BackendCursor> real;
    int fetched = 0;
  };
  std::string from_;
  int opens_ = 0;
};

class LegacyImport : public testing::legacy::ImportFixture {};

INSTANTIATE_TEST_SUITE_P(Engines, LegacyImport, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(LegacyImport, ReplacesTheCodeTablesFromTheLegacyFileOverOdbc) {
  make_legacy();
  const std::string legacy_before = legacy_dump();
  sql::Backend* host_backend = host_->tran().backend();
  std::string out = run("open w_import\nshow sle_log\nshow sle_out\nanswer yes\nanswer ok\nclick cb_ok\n" +
                        std::string(kShowState) + "show sle_out\n");
  EXPECT_NE(out.find("sle_log: text=\"KOVA's database\""), std::string::npos) << out;
  EXPECT_EQ(count(out, "sle_out: text=\"\\\\Kova2096\\\\Kova96.Db\""), 2u) << "before and after the run\n" << out;
  // No school data: one question only, then the closing box.
  EXPECT_EQ(testing::lines_starting(out, {"box "}), (std::vector<std::string>{kSureQuestion + "yes", kSuccessBox}))
      << out;

  EXPECT_EQ(code_tables_dump(), kImported);
  EXPECT_EQ(status_texts_, kEveryStatus);
  expect_marks(out, "xxxxxx");
  EXPECT_NE(out.find("st_mess: text=\"Codes successfully imported from Kova98 database\""), std::string::npos) << out;
  EXPECT_EQ(pointers_, (std::vector<ui::Pointer>{ui::Pointer::HourGlass, ui::Pointer::Arrow}));
  EXPECT_NE(out.find("pointer=arrow"), std::string::npos) << out;
  EXPECT_EQ(host_->tran().backend(), host_backend) << "the run's connect keeps the host's session";
  EXPECT_EQ(legacy_dump(), legacy_before);
}

TEST_P(LegacyImport, AnsweringNoChangesNothingInEitherDatabase) {
  make_legacy();
  struct Case {
    bool school_data;
    const char* press;
    std::vector<std::string> answers;
    std::vector<std::string> boxes;
  } cases[] = {
      {true, "click cb_ok", {"no"}, {kSchoolDataQuestion + "no"}},
      // Enter anywhere presses Ok.
      {true, "enter", {"yes", "no"}, {kSchoolDataQuestion + "yes", kSureQuestion + "no"}},
      {false, "click cb_ok", {"no"}, {kSureQuestion + "no"}},
  };
  for (const auto& c : cases) {
    set_school_data(c.school_data);
    const std::string main_before = code_tables_dump(), legacy_before = legacy_dump();
    std::string script = "open w_import\n";
    for (const auto& a : c.answers) script += "answer " + a + "\n";
    std::string out = run(script + c.press + "\n" + kShowState);
    SCOPED_TRACE(out);
    EXPECT_EQ(testing::lines_starting(out, {"box "}), c.boxes);
    EXPECT_EQ(code_tables_dump(), main_before);
    EXPECT_EQ(legacy_dump(), legacy_before);
    EXPECT_TRUE(status_texts_.empty());
    expect_marks(out, "------");
    EXPECT_TRUE(pointers_.empty());
  }
}

// Rows of a legacy file that the main database refuses. The legacy file
// holds what its own checks would refuse (it stands for an older engine's
// file, which had none) and, for a village code twice, has no key.
struct BadRow {
  const char* what;
  std::vector<std::string> legacy;
  const char* step_title;
  std::string sqlite_error, server_error;  // a part of the engine's error text of the first refused row
  long refused;                            // rows refused in all
  const char* failed_rows;                 // as the question and the closing box name them
  const char* marks_kept;                  // the marks when the codes that went in are kept
  std::vector<std::string> not_imported;   // the lines of kImported that the refused rows would have replaced
};

const char* const kNoLegacyChecks = "PRAGMA ignore_check_constraints = ON";
const char* const kSecondDistrict = "Insert Into district Values ('Second District', '1997-98', 6, 'Other State')";
const std::vector<std::string> kVillageTwice = {
    "Alter Table dvillage Rename To dvillage_keyed", "Create Table dvillage As Select * From dvillage_keyed",
    "Insert Into dvillage Values ('Rampur Again', '01001', '01', '1997-98')"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const BadRow kBadRows[] = {
    // Every district row gets the code '0000': a file with a district row
    // per academic year keeps its first.
    {"a second district row",
     {kSecondDistrict},
     "Error in Insert in district",
     "UNIQUE constraint failed: Kova2k_District.DistCd",
     "duplicate key value violates unique constraint \"kova2k_district_pkey\"",
     1,
     "1 district row",
     "-xxxxx",
     {}},
    {"a village code twice",
     kVillageTwice,
     "Error in Insert in village",
     "UNIQUE constraint failed: Kova2k_Village.VilCode",
     "duplicate key value violates unique constraint \"kova2k_village_pkey\"",
     1,
     "1 village row",
     "xx-xxx",
     {}},
    {"a block code too long",
     {kNoLegacyChecks, "Insert Into dblock Values ('Long Block', '001', 'N', '1996-97')"},
     "Error in Insert in block",
     "CHECK constraint failed: Kova2k_Block.BlkCd holds at most 2 characters",
     "value too long for type character varying(2)",
     1,
     "1 block row",
     "x-xxxx",
     {}},
    {"a school code too long",
     {kNoLegacyChecks, "Insert Into dschool Values ('010010100001', 'Long School', '01001', '01', '1996-97')"},
     "K O V A 2 0 0 1 - Warning!",
     "Error in Inserting school into School table.\rCHECK constraint failed: Kova2k_School.SchCode holds at most 11 "
     "characters",
     "Error in Inserting school into School table.\rERROR:  value too long for type character varying(11)",
     1,
     "1 school row",
     "xxxx-x",
     {}},
    {"a limit that is not a number",
     {kNoLegacyChecks, "Update district Set primary_limit = 'abc'"},
     "Error in Insert in district",
     "CHECK constraint failed: Kova2k_District.PrLimit holds only numbers of at most 2 digits before the point",
     "invalid input syntax for type numeric: \"abc\"",
     1,
     "1 district row",
     "-xxxxx",
     {"  0000|Kalyanpur District|1996-97|5|Demo State|8\n"}},
    {"refused rows in two tables",
     joined({kSecondDistrict, kSecondDistrict}, kVillageTwice),
     "Error in Insert in district",
     "UNIQUE constraint failed: Kova2k_District.DistCd",
     "duplicate key value violates unique constraint \"kova2k_district_pkey\"",
     3,
     "2 district rows and 1 village row",
     "-x-xxx",
     {}},
};

const std::string kNotImportedBox =
    "box information \"K O V A 2 0 0 1 - Import Codes\" \"Codes were not imported from Kova98 database. The main "
    "database keeps the codes it had.\" -> ok";

// The line of the box with that title, empty when there is none.
std::string box_line(const std::string& out, const std::string& title) {
  auto at = out.find("box information " + script::quote(title) + " ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// A text as the script output quotes it, without the enclosing quotes.
std::string as_shown(const std::string& text) {
  std::string q = script::quote(text);
  return q.substr(1, q.size() - 2);
}

// Every step's status, then the closing one.
std::vector<std::string> statuses_ending(const std::string& closing) {
  std::vector<std::string> out(kEveryStatus.begin(), kEveryStatus.end() - 1);
  out.push_back(closing);
  return out;
}

std::string without(std::string text, const std::vector<std::string>& lines) {
  for (const auto& line : lines) text.erase(text.find(line), line.size());
  return text;
}

// The run goes on past a refused row, which undoes only itself; at the end
// the user keeps what went in (Yes) or, by default, the codes the main
// database had, to the byte.
TEST_P(LegacyImport, RefusedRowsAreReportedAndTheUserKeepsTheRestOrNothing) {
  int level = 0;
  for (const auto& c : kBadRows)
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (keep ? ", kept" : ", not kept"));
      make_legacy(c.legacy);
      restore_old_codes();
      const std::string main_before = code_tables_exact();
      // Work the session had pending before the run is not undone with it.
      const std::string pending = "Insert Into Kova2k_Auth Values (" + std::to_string(++level) + ", 'pending')";
      std::string script = "open w_import\nsql " + script::quote(pending) + "\nanswer yes\n";
      for (long i = 0; i < c.refused; ++i) script += "answer ok\n";
      std::string out = run(script + "answer " + (keep ? "yes" : "no") + "\nanswer ok\nclick cb_ok\n" + kShowState);
      SCOPED_TRACE(out);

      // In order: the confirmation, a box a refused row (the first of the step that fails first), the
      // question whether to keep the rest, the closing box.
      const std::vector<std::string> boxes = testing::lines_starting(out, {"box "});
      ASSERT_EQ(boxes.size(), 3u + c.refused) << "the two questions, a box a refused row, the closing box";
      EXPECT_EQ(boxes.front(), kSureQuestion + "yes");
      std::string step_box = box_line(out, c.step_title);
      EXPECT_EQ(boxes[1], step_box);
      EXPECT_NE(step_box.find(as_shown(sqlite() ? c.sqlite_error : c.server_error)), std::string::npos) << step_box;
      const std::string question = "box question \"K O V A 2 0 0 1 - Import Codes\" " +
                                   script::quote(std::to_string(c.refused) + (c.refused == 1 ? " row" : " rows") +
                                                 " could not be imported from Kova98 database: " + c.failed_rows +
                                                 ".\rDo you want to keep the codes that were imported? No leaves the "
                                                 "main database with the codes it had.") +
                                   " default=no -> " + (keep ? "yes" : "no");
      EXPECT_EQ(boxes[boxes.size() - 2], question);
      EXPECT_NE(testing::legacy::dump_tables(main_url(), {"Kova2k_Auth"}).find(std::to_string(level) + "|pending"),
                std::string::npos);
      if (keep) {
        const std::string closing = "Codes imported from Kova98 database except " + std::to_string(c.refused) +
                                    (c.refused == 1 ? " row" : " rows");
        EXPECT_EQ(code_tables_dump(), without(kImported, c.not_imported));
        EXPECT_EQ(boxes.back(),
                  "box information \"K O V A 2 0 0 1 - Import Codes\" " +
                      script::quote("Codes imported from Kova98 database except " + std::string(c.failed_rows) + ".") +
                      " -> ok");
        EXPECT_EQ(status_texts_, statuses_ending(closing));
        expect_marks(out, std::string(c.marks_kept));
      } else {
        EXPECT_EQ(code_tables_exact(), main_before);
        EXPECT_EQ(boxes.back(), kNotImportedBox);
        EXPECT_EQ(status_texts_, statuses_ending("Codes were not imported from Kova98 database"));
        expect_marks(out, "------");
      }
    }
}

// A main file that may grow no further: SQLite rolls the whole run back by
// itself at the insert that needs a new page. The run says so, keeps the
// codes and claims no success.
TEST_P(LegacyImport, AMainFileThatFillsUpEndsTheRunAndClaimsNoSuccess) {
  if (!sqlite()) GTEST_SKIP() << "a size limit of the embedded engine's file";
  std::vector<std::string> schools;
  for (int i = 0; i < 500; ++i)
    schools.push_back("Insert Into dschool Values ('0100199" + std::to_string(1000 + i) + "', 'School number " +
                      std::to_string(i) + " of the village of Rampur', '01001', '01', '1996-97')");
  make_legacy(schools);
  const std::string main_before = code_tables_dump();
  long pages = 0;
  {
    sql::Transaction t;
    ASSERT_EQ(t.connect({main_url()}), sql::kSuccess) << t.error_text;
    ASSERT_EQ(t.select_into("Pragma page_count", {}, pages), sql::kSuccess) << t.error_text;
  }
  std::string out = run("open w_import\nsql " + script::quote("Pragma max_page_count = " + std::to_string(pages)) +
                        "\nanswer yes\nanswer ok\nanswer ok\nclick cb_ok\n" + kShowState);
  SCOPED_TRACE(out);
  EXPECT_EQ(code_tables_dump(), main_before);
  EXPECT_NE(box_line(out, "K O V A 2 0 0 1 - Warning!").find("rolled back the whole transaction by itself"),
            std::string::npos);
  EXPECT_NE(out.find(kNotImportedBox), std::string::npos);
  EXPECT_EQ(out.find(kSuccessBox), std::string::npos);
  expect_marks(out, "------");
}

// The server ends the session in the middle of the import (its first village
// insert): the run stops at that row, with the one box that says the
// connection was lost, rather than a box for every row after it, and claims
// no success; the main database keeps the codes it had.
TEST_P(LegacyImport, ALostServerConnectionEndsTheRunAtTheFirstRowItMeets) {
  if (sqlite()) GTEST_SKIP() << "a file has no connection to lose";
  make_legacy();
  const std::string main_before = code_tables_dump();
  std::string end_session;
  for (const auto& statement :
       {"Create Function end_session() Returns trigger Language plpgsql As $$ Begin "
        "Perform pg_terminate_backend(pg_backend_pid()); Return New; End $$",
        "Create Trigger end_session Before Insert On Kova2k_Village For Each Row Execute Function end_session()"})
    end_session += "sql " + script::quote(statement) + "\n";
  std::string out = run("open w_import\n" + end_session + "answer yes\nanswer ok\nanswer ok\nanswer ok\nclick cb_ok\n" +
                        kShowState);
  SCOPED_TRACE(out);
  // In order: the confirmation, the first village's box, the end of the run on the lost session, and the
  // closing box, which cannot say what the server kept.
  const std::vector<std::string> boxes = testing::lines_starting(out, {"box "});
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], kSureQuestion + "yes");
  const std::string village = "box information \"Error in Insert in village\" \"The connection to the database server was "
                              "lost: FATAL:  terminating connection due to administrator command";
  EXPECT_EQ(boxes[1].rfind(village, 0), 0u) << boxes[1];
  EXPECT_EQ(boxes[2],
            "box information \"K O V A 2 0 0 1 - Import codes\" \"The connection to the database server was lost: no "
            "connection to the server\" -> ok");
  EXPECT_EQ(boxes[3],
            "box information \"K O V A 2 0 0 1 - Import Codes\" \"Codes were not imported from Kova98 database.\" -> ok");
  expect_marks(out, "------");
  EXPECT_EQ(code_tables_dump(), main_before) << "the server undid the run's work with its session";
}

TEST_P(LegacyImport, AFailedRunAfterASuccessfulOneKeepsItsCodesAndMarks) {
  make_legacy();
  // Between the two presses of Ok the main database starts to refuse one
  // school; the blocks and villages go in before it, in the same transaction.
  std::string refuse_school;
  for (const auto& statement :
       refuse_inserts("no_girls", "Kova2k_School", "New.SchName Like '%Girls%'", "this school is refused"))
    refuse_school += "sql " + script::quote(statement) + "\n";
  const std::string school_box =
      "box information \"K O V A 2 0 0 1 - Warning!\" " +
      script::quote("Error in Inserting school into School table.\r" + refusal_text("this school is refused")) +
      " -> ok";
  std::string out = run("open w_import\nanswer yes\nanswer ok\nclick cb_ok\n" + refuse_school +
                        "answer yes\nanswer ok\nanswer no\nanswer ok\nclick cb_ok\n" + kShowState);
  auto between = out.find("result_code 0");
  ASSERT_NE(between, std::string::npos) << out;
  std::string first_run = out.substr(0, between), second_run = out.substr(between);
  EXPECT_EQ(count(first_run, kSuccessBox), 1u) << first_run;
  EXPECT_EQ(count(second_run, school_box), 1u) << second_run;
  EXPECT_EQ(count(second_run, kNotImportedBox), 1u) << second_run;
  EXPECT_EQ(count(second_run, kSuccessBox), 0u) << second_run;
  expect_marks(second_run, "xxxxxx");
  EXPECT_EQ(code_tables_dump(), kImported);
}

TEST_P(LegacyImport, AnUnreachableLegacyDatabaseChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> legacy;  // empty: no legacy file at all
    const char* message;
  } cases[] = {
      {"no legacy file", {}, "connect failed"},
      {"a legacy table missing", {"Drop Table dcluster"}, "no such table: dcluster"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.legacy.empty())
      use_missing_legacy_file();
    else
      make_legacy(c.legacy);
    set_school_data(true);
    const std::string main_before = code_tables_dump();
    std::string out = run("open w_import\nanswer yes\nanswer yes\nanswer ok\nclick cb_ok\n" + std::string(kShowState));
    SCOPED_TRACE(out);
    auto box = out.find(kLegacyFailureBox);
    ASSERT_NE(box, std::string::npos);
    EXPECT_NE(out.substr(box, out.find('\n', box) - box).find(c.message), std::string::npos);
    EXPECT_EQ(count(out, "box "), 3u);
    EXPECT_EQ(code_tables_dump(), main_before);
    EXPECT_TRUE(status_texts_.empty());
    expect_marks(out, "------");
    EXPECT_NE(out.find("st_mess: text=\"\""), std::string::npos);
  }
}

TEST_P(LegacyImport, ALegacyTableFailingDuringItsStepIsThatStepsErrorAndUndoesTheRun) {
  sql::register_backend("odbc", [](const sql::ConnectOptions& o, sql::Error& e) -> std::unique_ptr<sql::Backend> {
    auto real = sql::make_odbc_backend(o, e);
    if (!real) return nullptr;
    return std::make_unique<SecondReadFails>(std::move(real), "dcluster");
  });
  make_legacy();
  const std::string main_before = code_tables_dump();
  std::string out = run("open w_import\nanswer yes\nanswer ok\nanswer ok\nclick cb_ok\n" + std::string(kShowState));
  SCOPED_TRACE(out);
  EXPECT_EQ(testing::lines_starting(out, {"box "}),
            (std::vector<std::string>{kSureQuestion + "yes",
                                      "box information \"Error in Insert in cluster\" \"disk I/O error\" -> ok",
                                      kNotImportedBox}));
  EXPECT_NE(out.find("st_mess: text=\"Codes were not imported from Kova98 database\""), std::string::npos);
  expect_marks(out, "------");
  EXPECT_EQ(code_tables_dump(), main_before) << "the row read before the failure is undone with the rest";
}

}  // namespace
}  // namespace kova
