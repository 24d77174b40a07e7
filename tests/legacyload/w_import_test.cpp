#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/script/runner.h"
#include "runtime/os/os.h"
#include "runtime/sql/odbc_backend.h"
#include "tests/legacyload/legacy_fixture.h"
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
const std::string kSureQuestion =
    std::string("box question ") + kQuestionTitle +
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

const std::vector<std::string> kEveryStatus = {
    "Erasing information from tables", "Capturing district data", "Capturing block data", "Capturing village data",
    "Capturing cluster data",          "Capturing school data",   "Codes successfully imported from Kova98 database"};

// The six progress marks in the order kShowState shows them.
const char* const kBoxes[][2] = {{"cbx_dst", "District"}, {"cbx_blk", "Block"},   {"cbx_vill", "Village"},
                                 {"cbx_cls", "Cluster"},  {"cbx_sch", "School"},  {"cbx_data", "Data"}};

void expect_marks(const std::string& out, const std::string& marked) {
  for (std::size_t i = 0; i < 6; ++i) {
    const char* yn = marked[i] == 'x' ? "yes" : "no";
    std::string line = std::string(kBoxes[i][0]) + ": text=" + kBoxes[i][1] + " enabled=" + yn + " visible=yes checked=" + yn;
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

// A legacy file that fails while it is read (a dropped share, a bad disk)
// cannot be made with the embedded driver, which reads a result whole when
// it is opened: the real ODBC session, with the second read of one table
// failing after its first row.
class SecondReadFails : public sql::Backend {
 public:
  SecondReadFails(std::unique_ptr<sql::Backend> real, std::string table)
      : real_(std::move(real)), from_("From " + std::move(table)) {}
  std::string dialect() const override { return real_->dialect(); }
  long execute(const std::string& s, const std::vector<Value>& b, long& rows, sql::Error& e) override {
    return real_->execute(s, b, rows, e);
  }
  std::unique_ptr<sql::BackendCursor> open(const std::string& s, const std::vector<Value>& b,
                                           sql::Error& e) override {
    auto cursor = real_->open(s, b, e);
    if (cursor && s.find(from_) != std::string::npos && ++opens_ == 2)
      return std::make_unique<FailingCursor>(std::move(cursor));
    return cursor;
  }
  long describe(const std::string& s, std::vector<sql::ColumnInfo>& c, sql::Error& e) override {
    return real_->describe(s, c, e);
  }
  long commit(sql::Error& e) override { return real_->commit(e); }
  long rollback(sql::Error& e) override { return real_->rollback(e); }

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
  std::unique_ptr<sql::Backend> real_;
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
  EXPECT_EQ(count(out, "box "), 2u) << out;
  EXPECT_NE(out.find(kSureQuestion + "yes"), std::string::npos) << "no school data: one question only\n" << out;
  EXPECT_NE(out.find(kSuccessBox), std::string::npos) << out;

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
    EXPECT_EQ(count(out, "box "), c.boxes.size());
    for (const auto& box : c.boxes) EXPECT_NE(out.find(box), std::string::npos) << box;
    EXPECT_EQ(code_tables_dump(), main_before);
    EXPECT_EQ(legacy_dump(), legacy_before);
    EXPECT_TRUE(status_texts_.empty());
    expect_marks(out, "------");
    EXPECT_TRUE(pointers_.empty());
  }
}

TEST_P(LegacyImport, FailedInsertsShowTheirStepsBoxPerRowAndLeaveOnlyThatMarkOff) {
  // A second district gets the same code '0000'; the main database refuses one school.
  make_legacy({"Insert Into district Values ('Second District', '1997-98', 6, 'Other State')"});
  testing::run_statements(host_->tran(),
                          refuse_inserts("no_girls", "Kova2k_School", "New.SchName Like '%Girls%'", "this school is refused"));
  set_school_data(true);
  const std::string district_box = "box information \"Error in Insert in district\" " +
                                   script::quote(duplicate_key_text("Kova2k_District", "DistCd", "0000")) + " -> ok";
  const std::string school_box =
      "box information \"K O V A 2 0 0 1 - Warning!\" " +
      script::quote("Error in Inserting school into School table.\r" + refusal_text("this school is refused")) + " -> ok";
  const std::string block_box =
      "box information \"Error in Insert in block\" " + script::quote(refusal_text("blocks are closed")) + " -> ok";
  std::string refuse_blocks;
  for (const auto& statement : refuse_inserts("no_blocks", "Kova2k_Block", "1 = 1", "blocks are closed"))
    refuse_blocks += "sql " + script::quote(statement) + "\n";
  auto press = [](int boxes) {
    std::string s = "answer yes\nanswer yes\n";
    while (boxes--) s += "answer ok\n";
    return s + "click cb_ok\n";
  };
  // The second press runs again with the blocks refused; the marks of the
  // first run stay.
  std::string out = run("open w_import\n" + press(3) + kShowState + refuse_blocks + press(6) + kShowState);
  auto second = out.find("result_code 0");
  ASSERT_NE(second, std::string::npos) << out;
  std::string first_run = out.substr(0, second), second_run = out.substr(second);

  EXPECT_EQ(count(first_run, district_box), 1u) << first_run;
  EXPECT_EQ(count(first_run, school_box), 1u) << first_run;
  EXPECT_EQ(count(first_run, kSuccessBox), 1u) << "the run goes on to its end\n" << first_run;
  EXPECT_LT(first_run.find(district_box), first_run.find(school_box));
  expect_marks(first_run, "-xxx-x");

  EXPECT_EQ(count(second_run, block_box), 3u) << second_run;
  EXPECT_EQ(count(second_run, school_box), 1u) << second_run;
  EXPECT_EQ(count(second_run, kSuccessBox), 1u) << second_run;
  expect_marks(second_run, "-xxx-x");

  std::string expected = kImported;
  // Lines from the one that begins with from up to the one that begins with to.
  auto erase = [&expected](const std::string& from, const std::string& to) {
    auto at = expected.find("\n" + from) + 1;
    expected.erase(at, expected.find("\n" + to, at) + 1 - at);
  };
  erase("  01|Kalyanpur", "Kova2k_Village");
  erase("  30011|", "");
  EXPECT_EQ(code_tables_dump(), expected) << "the first district, no block, every school but the refused one";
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
    if (c.legacy.empty()) use_missing_legacy_file();
    else make_legacy(c.legacy);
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

TEST_P(LegacyImport, ALegacyTableFailingDuringItsStepIsThatStepsErrorAndNoSuccessIsClaimed) {
  sql::register_backend("odbc", [](const sql::ConnectOptions& o, sql::Error& e) -> std::unique_ptr<sql::Backend> {
    auto real = sql::make_odbc_backend(o, e);
    if (!real) return nullptr;
    return std::make_unique<SecondReadFails>(std::move(real), "dcluster");
  });
  make_legacy();
  std::string out = run("open w_import\nanswer yes\nanswer ok\nanswer ok\nclick cb_ok\n" + std::string(kShowState));
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("box information \"Error in Insert in cluster\" \"disk I/O error\" -> ok"), std::string::npos);
  EXPECT_NE(out.find("box information \"K O V A 2 0 0 1 - Import Codes\" \"Codes were not all imported from Kova98 "
                     "database.\" -> ok"),
            std::string::npos);
  EXPECT_EQ(out.find(kSuccessBox), std::string::npos);
  EXPECT_NE(out.find("st_mess: text=\"Codes were not all imported from Kova98 database\""), std::string::npos);
  expect_marks(out, "xxx-xx");
  std::string dump = code_tables_dump();
  EXPECT_NE(dump.find("Kova2k_Cluster\n  0101|CRC Rampur|1996-97|0| |0101\nKova2k_School\n"), std::string::npos)
      << "the row read before the failure is kept\n" << dump;
  EXPECT_NE(dump.find("  300101|Govt. Middle School Chandpur|1997-98|0|3001|1\n"), std::string::npos)
      << "the next step goes on\n" << dump;
}

}  // namespace
}  // namespace kova
