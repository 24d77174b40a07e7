// Data windows on each engine: definitions, retrieval arguments, errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/data/text_case.h"
#include "runtime/datawindow/datawindow.h"
#include "runtime/sql/lexer.h"
#include "tests/support/support.h"

namespace kova::datawindow {
namespace {

using testing::read_file;

std::vector<std::string> names_of(const Table& t) {
  std::vector<std::string> n;
  for (const auto& c : t.columns) n.push_back(c.name);
  return n;
}

// A small district on every engine the tests have.
class DataWindowTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Every test gets its own TestDatabase with three schools in 2009-10 and one in 2010-11. School
  // 0101 is in both years, so a query that forgets the year returns too many rows. The nulls in
  // Kind, Score and Opened feed the null and type checks.
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    ASSERT_EQ(tran_.connect({db_->url(), "", "", true}), sql::kSuccess) << tran_.error_text;
    // The server's own names for the Oracle types.
    const bool server = GetParam() == "postgresql";
    const std::string text = server ? "Varchar" : "Varchar2", number = server ? "Numeric" : "Number";
    testing::run_statements(
        tran_, {"Create Table Kova2k_School (SchCode " + text + "(11), Ac_Year " + text + "(7), SchName " + text +
                    "(40), Kind " + number + "(1), Score " + number + "(6,2), Opened Date)",
                "Insert Into Kova2k_School Values ('0101', '2009-10', 'North', 1, 1.5, '1990-04-01')",
                "Insert Into Kova2k_School Values ('0102', '2009-10', 'South', 2, 2.25, Null)",
                "Insert Into Kova2k_School Values ('0201', '2009-10', 'East', Null, Null, Null)",
                "Insert Into Kova2k_School Values ('0101', '2010-11', 'North', 1, 3, Null)"});
    // TYear is declared first, although :TBlkCd comes first in the text. A null TBlkCd turns into
    // the pattern '%' through Nvl and matches every block; "01" is compared with the first two
    // characters of SchCode.
    library_.add({"d2_schools",
                  "Style(Type=Grid)",
                  // The block comes first in the text; Retrieve still fills the declared order.
                  "Select SchCode, SchName, Decode( Nvl( Kind, 9 ), 1, 'Boys', 2, 'Girls', 9, 'Unknown' ) KindText "
                  "From Kova2k_School Where SubStr( SchCode, 1, 2 ) Like Nvl( :TBlkCd, '%' ) And Ac_Year = :TYear "
                  "Order By SchCode",
                  {{"TYear", ArgumentType::String}, {"TBlkCd", ArgumentType::String}},
                  {{"SchCode", "School Code"}, {"SchName", ""}, {"KindText", ""}}});
  }

  // Members are destroyed in reverse order, so the transaction goes before the database it is
  // connected to. Keep db_ above tran_.
  std::unique_ptr<testing::TestDatabase> db_;
  sql::Transaction tran_;
  Catalogue library_;
};

INSTANTIATE_TEST_SUITE_P(Engines, DataWindowTest, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(DataWindowTest, GridFromQueryDescribesColumnsAndReadsTypedRows) {
  // Starts out filled, to prove that success clears the text and does not merely leave it alone.
  std::string error = "stale";
  Definition grid =
      syntax_from_sql(tran_, "Select * From Kova2k_School Where Ac_Year = :TYear", "Style(Type=Grid)", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(grid.name, "Kova2k_School");
  ASSERT_EQ(grid.arguments.size(), 1u);
  EXPECT_EQ(grid.arguments[0].name, "TYear");

  DataWindow dw;
  ASSERT_EQ(dw.create(grid), 1);
  dw.set_trans_object(tran_);
  ASSERT_EQ(dw.retrieve({"2009-10"}), 3) << dw.error_text();
  const Table& t = dw.table();
  ASSERT_EQ(t.columns.size(), 6u);
  // Engines report unquoted names in different case, so the name is compared in lower case. The
  // heading is the same on each of them.
  EXPECT_EQ(lower_case(t.columns[0].name), "schcode");
  EXPECT_EQ(t.columns[0].heading, "Kova2k School Schcode");
  EXPECT_EQ(t.title, "Kova2k_School");
  // Kind and Score are both declared with the same number type; the scale separates them: (1)
  // reads as Integer, (6,2) as Decimal.
  const ColumnType expected[] = {ColumnType::Text,    ColumnType::Text,    ColumnType::Text,
                                 ColumnType::Integer, ColumnType::Decimal, ColumnType::Date};
  for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(t.columns[c].type, expected[c]) << c;
  EXPECT_EQ(t.rows[0][2], Value("North"));
  EXPECT_EQ(t.rows[0][3], Value(1));
  EXPECT_EQ(t.rows[1][4].as_double(), 2.25);
  EXPECT_EQ(t.rows[0][5], Value(Date{1990, 4, 1}));
  EXPECT_TRUE(t.rows[2][3].is_null());
}

// An empty definition is carried through as a failure: create() refuses it with -1, and a later
// retrieve() returns -1 even with a transaction set.
TEST_P(DataWindowTest, GenerationErrorsLeaveAnEmptyDefinition) {
  std::string error;
  Definition grid = syntax_from_sql(tran_, "Select * From Kova2k_Nowhere", "Style(Type=Grid)", error);
  EXPECT_TRUE(grid.empty());
  EXPECT_NE(lower_case(error).find("kova2k_nowhere"), std::string::npos) << error;  // the engine's own message

  DataWindow dw;
  EXPECT_EQ(dw.create(grid), -1);
  dw.set_trans_object(tran_);
  EXPECT_EQ(dw.retrieve(), -1);
}

TEST_P(DataWindowTest, StoredObjectBindsDeclaredArgumentsInOrder) {
  DataWindow dw(&library_);
  ASSERT_EQ(dw.set_data_object("D2_SCHOOLS"), 1) << "names match without regard to case";
  dw.set_trans_object(tran_);
  // Values go to arguments by declared position. If they were bound in text order, "2009-10" would
  // become the block pattern and the first case would find no school.
  struct Case {
    std::vector<Value> arguments;
    std::vector<std::string> codes;
  } cases[] = {
      {{"2009-10", Value()}, {"0101", "0102", "0201"}},  // a null block means all blocks
      {{"2009-10", "02"}, {"0201"}},
      {{"2009-10", "01", 99, "more"}, {"0101", "0102"}},  // arguments beyond the declared ones are ignored
      {{"2010-11"}, {"0101"}},                            // a missing one is null
      {{"1999-00", Value()}, {}},
  };
  for (const auto& c : cases) {
    // retrieve() returns the number of rows, so the 1999-00 case must give 0. Only -1 means
    // failure.
    ASSERT_EQ(dw.retrieve(c.arguments), static_cast<long>(c.codes.size())) << dw.error_text();
    std::vector<std::string> codes;
    for (const auto& row : dw.table().rows) codes.push_back(row[0].as_text());
    EXPECT_EQ(codes, c.codes);
  }
  // The last case found no rows, and that still counts as success for the transaction.
  EXPECT_EQ(tran_.result_code, sql::kSuccess);
}

TEST_P(DataWindowTest, DeclaredNamesAndHeadingsAndTypesFromTheData) {
  DataWindow dw(&library_);
  dw.set_data_object("d2_schools");
  dw.set_trans_object(tran_);
  ASSERT_EQ(dw.retrieve({"2009-10", Value()}), 3);
  const Table& t = dw.table();
  EXPECT_EQ(names_of(t), (std::vector<std::string>{"SchCode", "SchName", "KindText"}));
  EXPECT_EQ(t.columns[0].heading, "School Code");
  // KindText is declared with an empty heading, so one is made from the object's name and the
  // column's name.
  EXPECT_EQ(t.columns[2].heading, "D2 Schools Kindtext");
  EXPECT_EQ(t.columns[2].type, ColumnType::Text) << "a decode's type comes from its values";
  // Row 2 is school 0201, whose Kind is null; Nvl makes it 9, which Decode turns into 'Unknown'.
  EXPECT_EQ(t.rows[2][2], Value("Unknown")) << "null read as 9";
  EXPECT_EQ(t.title, "d2_schools");

  // An expression the engine cannot type: whole numbers stay whole.
  Catalogue sums;
  // For 2009-10 the count is 3 and the sum 1.5 + 2.25 = 3.75, as Sum skips the null; for 2010-11
  // they are 1 and 3. N is whole in both rows and becomes Integer, while 3.75 makes S Decimal.
  sums.add({"d2_sums",
            "",
            "Select Ac_Year, Count(*) N, Sum(Score) S From Kova2k_School Group By Ac_Year Order By Ac_Year",
            {},
            {{"Ac_Year", ""}, {"N", ""}, {"S", ""}}});
  DataWindow totals(&sums);
  totals.set_data_object("d2_sums");
  totals.set_trans_object(tran_);
  ASSERT_EQ(totals.retrieve(), 2) << totals.error_text();
  EXPECT_EQ(totals.table().columns[1].type, ColumnType::Integer);
  EXPECT_EQ(totals.table().columns[2].type, ColumnType::Decimal);
}

TEST_P(DataWindowTest, FailuresReturnMinusOneWithTheReason) {
  Catalogue broken;
  broken.add({"d2_bad_column", "", "Select NoSuchColumn From Kova2k_School", {}, {{"NoSuchColumn", ""}}});
  broken.add({"d2_undeclared", "", "Select SchCode From Kova2k_School Where Ac_Year = :TYear", {}, {{"SchCode", ""}}});
  broken.add({"d2_too_few", "", "Select SchCode, SchName From Kova2k_School", {}, {{"SchCode", ""}}});
  DataWindow dw(&broken);
  // Set once, before any object is chosen: the transaction stays with the window through each
  // later set_data_object().
  dw.set_trans_object(tran_);

  // Choosing the object succeeds because its query is not run until retrieve(), where the engine
  // rejects the column.
  ASSERT_EQ(dw.set_data_object("d2_bad_column"), 1);
  EXPECT_EQ(dw.retrieve(), -1);
  EXPECT_EQ(tran_.result_code, sql::kError);
  EXPECT_NE(lower_case(tran_.error_text).find("nosuchcolumn"), std::string::npos) << tran_.error_text;
  EXPECT_EQ(dw.error_text(), tran_.error_text);
  EXPECT_EQ(dw.row_count(), 0);

  // Here the reason is looked for in the window's own error text: a host variable with no declared
  // argument, two selected columns against one declared, and a name the catalogue lacks. For the
  // last one, the failure is checked at retrieve().
  struct Case {
    const char* object;
    const char* reason;
  } cases[] = {{"d2_undeclared", ":TYear"}, {"d2_too_few", "declares 1"}, {"d2_missing", "no data object d2_missing"}};
  for (const auto& c : cases) {
    dw.set_data_object(c.object);
    EXPECT_EQ(dw.retrieve(), -1) << c.object;
    EXPECT_NE(dw.error_text().find(c.reason), std::string::npos) << dw.error_text();
  }
  DataWindow unbound(&library_);
  unbound.set_data_object("d2_schools");
  EXPECT_EQ(unbound.retrieve(), -1) << "no transaction object";
}

// What only the embedded engine lets a result hold: a column of mixed kinds,
// a date column's text that is no day, and a step that fails after rows
// came (the table's rows in their stored order).
TEST_P(DataWindowTest, EmbeddedResultsOfMixedKindsAndAFailureHalfway) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the embedded engine's results";
  // The embedded engine stores this text in a Date column as it is. The row's year, 2011-12,
  // passes the filter of d2_mixed, which drops only 2010-11, so four rows come back.
  testing::run_statements(tran_, {"Insert Into Kova2k_School Values ('0301', '2011-12', 'West', 3, 4, '2009-02-31')"});
  Catalogue queries;
  // M yields an integer, a decimal, a text and, for 0301 with no matching When, a null. One text
  // makes the whole column Text, so 1 and 2.5 are read as "1" and "2.5".
  queries.add({"d2_mixed",
               "",
               "Select SchCode, Case SchCode When '0101' Then 1 When '0102' Then 2.5 When '0201' Then 'x' End M, "
               "Opened From Kova2k_School Where Ac_Year <> '2010-11' Order By SchCode",
               {},
               {{"SchCode", ""}, {"M", ""}, {"Opened", ""}}});
  // The smallest 64-bit integer has no positive counterpart, so Abs overflows at school 0201.
  // There is no Order By, so rows 0101 and 0102 have already been delivered when the step fails.
  queries.add({"d2_halfway",
               "",
               "Select SchCode, Abs(Case SchCode When '0201' Then -9223372036854775807 - 1 Else 1 End) A "
               "From Kova2k_School",
               {},
               {{"SchCode", ""}, {"A", ""}}});
  DataWindow dw(&queries);
  dw.set_trans_object(tran_);
  dw.set_data_object("d2_mixed");
  ASSERT_EQ(dw.retrieve(), 4) << dw.error_text();
  const Table& t = dw.table();
  EXPECT_EQ(t.columns[1].type, ColumnType::Text);
  // A date column keeps text that is no calendar day as text, beside real dates and nulls in other
  // rows.
  EXPECT_EQ(t.rows.to_rows(), (std::vector<Row>{{"0101", "1", Date{1990, 4, 1}},
                                                {"0102", "2.5", Null{}},
                                                {"0201", "x", Null{}},
                                                {"0301", Null{}, "2009-02-31"}}));

  dw.set_data_object("d2_halfway");
  EXPECT_EQ(dw.retrieve(), -1);
  EXPECT_NE(dw.error_text().find("overflow"), std::string::npos) << dw.error_text();
  EXPECT_EQ(tran_.result_code, sql::kError);
  // Neither the two rows read before the failure nor the four of the earlier retrieval remain.
  EXPECT_EQ(dw.row_count(), 0) << "no half result";
}

TEST_P(DataWindowTest, SaveAsWritesThroughTheSaveTypes) {
  testing::ScratchFolder out;
  DataWindow dw(&library_);
  dw.set_data_object("d2_schools");
  dw.set_trans_object(tran_);
  ASSERT_EQ(dw.retrieve({"2009-10", "01"}), 2);
  const auto file = out.path() / "Schools.CSV";
  ASSERT_EQ(dw.save_as(file.string(), saveas::SaveType::CSV, true), 1) << dw.error_text();
  // The file starts with the UTF-8 byte order mark, and each line, the last included, ends with CR
  // LF.
  EXPECT_EQ(read_file(file), "\xEF\xBB\xBFSchCode,SchName,KindText\r\n0101,North,Boys\r\n0102,South,Girls\r\n");
  ASSERT_EQ(dw.save_as(file.string(), saveas::SaveType::CSV, false), 1);
  // The literal is split because a hex escape takes every hex digit that follows: "\xBF0101" would
  // be read as one escape. Above, the S of SchCode ends it. The match also shows that the second
  // save replaced the file and did not append to it.
  EXPECT_EQ(read_file(file),
            "\xEF\xBB\xBF"
            "0101,North,Boys\r\n0102,South,Girls\r\n");

  // save_as() does not create a missing folder; it returns -1 and leaves a reason.
  EXPECT_EQ(dw.save_as((out.path() / "missing" / "x.CSV").string(), saveas::SaveType::CSV, true), -1);
  EXPECT_FALSE(dw.error_text().empty());
  EXPECT_EQ(read_file(file),
            "\xEF\xBB\xBF"
            "0101,North,Boys\r\n0102,South,Girls\r\n")
      << "earlier file untouched";
}

// The colons inside quotes and after -- are no variables. :tyear repeats :TYear in another case,
// so the first spelling is kept once. Each ? stands for a value of its own and is listed every
// time.
TEST(HostVariables, NamedOnceInOrderOutsideQuotes) {
  EXPECT_EQ(sql::lexer::host_variables(
                "Select ':no' From t Where a = :TYear And b Like Nvl( :TBlkCd, '%' ) Or c = :tyear -- :x"),
            (std::vector<std::string>{"TYear", "TBlkCd"}));
  EXPECT_EQ(sql::lexer::host_variables("Select \"a:b\" From t Where x = ? And y = ?"),
            (std::vector<std::string>{"?", "?"}));
}

// Underscores become blanks, and each word keeps a capital first letter with the rest lowered, so
// SchCat gives Schcat. A column name that repeats part of the table's name is not shortened.
TEST(Headings, TableAndColumnWords) {
  EXPECT_EQ(default_heading("Kova2k_Master", "BLKCD"), "Kova2k Master Blkcd");
  EXPECT_EQ(default_heading("Kova2k_SchCat", "SchCat_Desc"), "Kova2k Schcat Schcat Desc");
}

}  // namespace
}  // namespace kova::datawindow
