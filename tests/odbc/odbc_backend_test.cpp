// The ODBC backend through the driver manager, on an SQLite file behind a data source.
#include <gtest/gtest.h>

#include "runtime/sql/odbc_backend.h"
#include "runtime/sql/sql.h"
#include "tests/support/odbc_dsn.h"
#include "tests/support/support.h"

namespace kova::sql {
namespace {

const char* const kUrl = "odbc:DSN=Kova96";

// A SQLite file behind the data source Kova96, reached through the driver manager.
class OdbcSession : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = scratch_.file("legacy.db");
    Transaction create;
    ASSERT_EQ(create.connect({"sqlite:" + file_, "", "", true}), kSuccess) << create.error_text;
    testing::run_statements(create, {"Create Table seed (x Number(1))"});
    create.disconnect();
    dsn_ = std::make_unique<testing::LegacyDsn>(file_);
    ASSERT_EQ(odbc_.connect({kUrl}), kSuccess) << odbc_.error_text;
  }

  // What a second session on the same file sees: only committed work.
  long committed_rows(const std::string& table) {
    Transaction other;
    other.connect({"sqlite:" + file_});
    long n = -1;
    other.select_into("Select Count(*) From " + table, {}, n);
    return n;
  }

  testing::ScratchFolder scratch_;
  std::string file_;
  std::unique_ptr<testing::LegacyDsn> dsn_;
  Transaction odbc_;
};

TEST_F(OdbcSession, BoundValuesComeBackTypedAndResultCodesAreTheSessions) {
  EXPECT_EQ(odbc_.dialect(), "sqlite");
  ASSERT_EQ(odbc_.execute("Create Table t (id Integer, name Varchar(40), copy Varchar(40), score Double, born Date)"),
            kSuccess)
      << odbc_.error_text;
  // A name used twice is one host variable bound at both places.
  const char* insert = "Insert Into t (id, name, copy, score, born) Values (:id, :name, :name, :score, :born)";
  ASSERT_EQ(odbc_.execute(insert, {1, "O'Brien ü; :not_a_variable", 2.5, Date{1996, 7, 1}}), kSuccess)
      << odbc_.error_text;
  ASSERT_EQ(odbc_.execute(insert, {2, Value(), Value(), Value()}), kSuccess) << odbc_.error_text;
  EXPECT_EQ(odbc_.rows_affected, 1);

  Cursor c = odbc_.open_cursor("Select id, name, copy, score, born From t Where id >= :low Order By id", {1});
  ASSERT_EQ(odbc_.result_code, kSuccess) << odbc_.error_text;
  ASSERT_EQ(c.columns().size(), 5u);
  EXPECT_EQ(c.columns()[0].type, ColumnType::Integer);
  EXPECT_EQ(c.columns()[0].name, "ID");
  EXPECT_EQ(c.columns()[1].type, ColumnType::Text);
  EXPECT_EQ(c.columns()[3].type, ColumnType::Decimal);
  EXPECT_EQ(c.columns()[4].type, ColumnType::Date);
  Row row;
  ASSERT_EQ(c.fetch(row), kSuccess) << odbc_.error_text;
  EXPECT_EQ(row, (Row{1, "O'Brien ü; :not_a_variable", "O'Brien ü; :not_a_variable", 2.5, Date{1996, 7, 1}}));
  ASSERT_EQ(c.fetch(row), kSuccess);
  EXPECT_EQ(row, (Row{2, Value(), Value(), Value(), Value()}));
  EXPECT_EQ(c.fetch(row), kNotFound);
  EXPECT_EQ(odbc_.result_code, kNotFound);

  long n = 0;
  EXPECT_EQ(odbc_.select_into("Select Count(*) From t Where name Is Null", {}, n), kSuccess);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(odbc_.execute("Update t Set score = 1"), kSuccess);
  EXPECT_EQ(odbc_.rows_affected, 2);
  EXPECT_EQ(odbc_.execute("Delete From t Where id = 99"), kSuccess) << "a change that touches no row";
  EXPECT_EQ(odbc_.rows_affected, 0);

  // The driver's own message, from its diagnostic records.
  EXPECT_EQ(odbc_.execute("Insert Into missing_table Values (1)"), kError);
  EXPECT_NE(odbc_.error_text.find("no such table: missing_table"), std::string::npos) << odbc_.error_text;
  Cursor bad = odbc_.open_cursor("Select x From nowhere");
  EXPECT_EQ(odbc_.result_code, kError);
  EXPECT_NE(odbc_.error_text.find("nowhere"), std::string::npos) << odbc_.error_text;
  EXPECT_EQ(bad.fetch(row), kError);
}

TEST_F(OdbcSession, LongTextsArriveWhole) {
  ASSERT_EQ(odbc_.execute("Create Table memo (body Text)"), kSuccess) << odbc_.error_text;
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "line " + std::to_string(i) + "\n";
  ASSERT_EQ(odbc_.execute("Insert Into memo Values (:body)", {body}), kSuccess) << odbc_.error_text;
  std::string back;
  EXPECT_EQ(odbc_.select_into("Select body From memo", {}, back), kSuccess) << odbc_.error_text;
  EXPECT_EQ(back.size(), body.size());
  EXPECT_EQ(back, body);
}

TEST_F(OdbcSession, ChangesWaitForCommitAndDefinitionsCommitAtOnce) {
  ASSERT_EQ(odbc_.execute("Create Table t (id Integer)"), kSuccess) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Insert Into t Values (1)"), kSuccess);
  EXPECT_EQ(committed_rows("t"), 0) << "the table is committed, the row is not yet";
  EXPECT_EQ(odbc_.rollback(), kSuccess);
  long n = -1;
  odbc_.select_into("Select Count(*) From t", {}, n);
  EXPECT_EQ(n, 0);

  ASSERT_EQ(odbc_.execute("Insert Into t Values (2)"), kSuccess);
  EXPECT_EQ(odbc_.commit(), kSuccess) << odbc_.error_text;
  EXPECT_EQ(committed_rows("t"), 1);

  // A clean disconnect commits; a session dropped without one keeps nothing.
  ASSERT_EQ(odbc_.execute("Insert Into t Values (3)"), kSuccess);
  EXPECT_EQ(odbc_.disconnect(), kSuccess) << odbc_.error_text;
  EXPECT_EQ(committed_rows("t"), 2);
  {
    Transaction dropped;
    ASSERT_EQ(dropped.connect({kUrl}), kSuccess) << dropped.error_text;
    ASSERT_EQ(dropped.execute("Insert Into t Values (4)"), kSuccess);
  }
  EXPECT_EQ(committed_rows("t"), 2);
}

TEST_F(OdbcSession, DescribeNamesTheColumnsWithoutRunningTheQuery) {
  ASSERT_EQ(odbc_.execute("Create Table t (code Varchar(5), amount Double)"), kSuccess) << odbc_.error_text;
  std::vector<ColumnInfo> columns;
  ASSERT_EQ(odbc_.describe("Select code, amount From t Where code = :c", columns), kSuccess) << odbc_.error_text;
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "CODE") << "as the embedded engine's own backend names it";
  EXPECT_EQ(columns[0].type, ColumnType::Text);
  EXPECT_EQ(columns[0].width, 5);
  EXPECT_EQ(columns[1].name, "AMOUNT");
  EXPECT_EQ(columns[1].type, ColumnType::Decimal);
  EXPECT_EQ(odbc_.describe("Select x From nowhere", columns), kError);
}

// SQLite behind the driver rolls the whole transaction back when the file may
// grow no further; the driver would run the next change outside any
// transaction, saved at once. The failure, the next change and the commit
// say what happened, and nothing of the transaction is saved.
TEST_F(OdbcSession, ATransactionTheEngineRolledBackIsNeverSavedInPart) {
  ASSERT_EQ(odbc_.execute("Create Table big (filler Varchar(4000))"), kSuccess) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Pragma max_page_count = 6"), kSuccess) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Insert Into big Values ('first')"), kSuccess) << odbc_.error_text;
  for (int i = 0; i < 100 && odbc_.execute("Insert Into big Values (:f)", {std::string(3000, 'x')}) == kSuccess; ++i) {
  }
  const std::string lost = "The database engine rolled back the whole transaction by itself after: ";
  EXPECT_EQ(odbc_.error_text.rfind(lost, 0), 0u) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Pragma max_page_count = 100000"), kSuccess) << odbc_.error_text;
  EXPECT_EQ(odbc_.execute("Insert Into big Values ('later')"), kError);
  EXPECT_EQ(odbc_.error_text.rfind(lost, 0), 0u) << odbc_.error_text;
  EXPECT_EQ(odbc_.commit(), kError);
  EXPECT_EQ(odbc_.error_text.rfind(lost, 0), 0u) << odbc_.error_text;
  EXPECT_EQ(committed_rows("big"), 0);
  // The session goes on in a transaction of its own again.
  ASSERT_EQ(odbc_.execute("Insert Into big Values ('next')"), kSuccess) << odbc_.error_text;
  EXPECT_EQ(committed_rows("big"), 0) << "saved before its commit";
  ASSERT_EQ(odbc_.commit(), kSuccess) << odbc_.error_text;
  EXPECT_EQ(committed_rows("big"), 1);
}

// The driver's own connection takes no functions of ours, so Oracle's are
// rewritten for the engine behind it, and a view is replaced by drop and create.
TEST_F(OdbcSession, OracleFormsReachSqliteBehindTheDriverRewritten) {
  ASSERT_EQ(odbc_.execute("Create Table t (id Number(2), code Varchar(5))"), kSuccess) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Insert Into t Values (12, Null)"), kSuccess) << odbc_.error_text;
  std::string v;
  EXPECT_EQ(odbc_.select_into("Select Decode(Nvl(code, 'x'), 'x', SubStr('0123', 0, 2), 'no') From t "
                              "Where id Like Nvl(:p, '%') And id ! = 3",
                              {Value("1%")}, v),
            kSuccess)
      << odbc_.error_text;
  EXPECT_EQ(v, "01");
  ASSERT_EQ(odbc_.execute("Create Or Replace View v As Select id From t"), kSuccess) << odbc_.error_text;
  ASSERT_EQ(odbc_.execute("Create Or Replace View v As Select id, code From t"), kSuccess) << odbc_.error_text;
  EXPECT_EQ(odbc_.execute("Create Or Replace View v As Select nothing From nowhere"), kError);
  long n = 0;
  EXPECT_EQ(odbc_.select_into("Select Count(code) + Count(id) From v", {}, n), kSuccess) << "the old view stays";
  EXPECT_EQ(n, 1);
}

TEST_F(OdbcSession, ConnectFailuresCarryTheDriverManagersText) {
  Transaction t;
  EXPECT_EQ(t.connect({"odbc:DSN=NoSuchSource"}), kError);
  EXPECT_NE(t.error_text.find("Data source name not found"), std::string::npos) << t.error_text;
  EXPECT_FALSE(t.connected());
  // The data source is set up not to create a missing file. The driver
  // manager keeps the ini files it read while a session is open.
  odbc_.disconnect();
  dsn_.reset();
  dsn_ = std::make_unique<testing::LegacyDsn>(scratch_.file("missing.db"));
  EXPECT_EQ(t.connect({kUrl}), kError);
  EXPECT_NE(t.error_text.find("connect failed"), std::string::npos) << t.error_text;
  EXPECT_FALSE(std::filesystem::exists(scratch_.file("missing.db")));
  EXPECT_EQ(t.connect({"odbc:"}), kError);
}

TEST(OdbcConnectionString, UserAndPasswordGoInAsUidAndPwd) {
  struct Case {
    ConnectOptions options;
    const char* expected;
  } cases[] = {
      {{"odbc:DSN=Kova96"}, "DSN=Kova96"},
      {{"odbc:DSN=main;", "kova", "se;cr}et"}, "DSN=main;UID=kova;PWD={se;cr}}et}"},
      {{"odbc:Driver=PostgreSQL;Server=localhost", "", "pw"}, "Driver=PostgreSQL;Server=localhost;PWD=pw"},
  };
  for (const auto& c : cases) EXPECT_EQ(odbc_connection_string(c.options), c.expected);
  EXPECT_EQ(odbc_dialect("SQLite"), "sqlite");
  EXPECT_EQ(odbc_dialect("PostgreSQL"), "postgresql");
  EXPECT_EQ(odbc_dialect("Oracle"), "oracle");
  EXPECT_EQ(odbc_dialect("Microsoft SQL Server"), "microsoft sql server");
}

}  // namespace
}  // namespace kova::sql

