// The Oracle behaviour the tools rely on, as a table of statements and their
// outcomes, run on every engine: the embedded one, the server through libpq,
// and ODBC to the server and to an SQLite file.
#include <gtest/gtest.h>

#include <optional>

#include "runtime/sql/backend.h"
#include "tests/sql/every_engine.h"

namespace kova::sql {
namespace {

// One step of a rule: a statement (or "commit", "rollback", an account
// statement) and the result code it must give; a query's rows are counted.
struct Step {
  std::string sql;
  long rc = kSuccess;
  std::optional<long> count = std::nullopt;  // the single number a query must give
  std::optional<AccountStatement> account = std::nullopt;
  const char* error_has = nullptr;  // a part of the error text
};

enum class Accounts { Any, With, Without };

struct Rule {
  const char* name;
  std::vector<Step> steps;
  long own_rows;        // rows of t this session then sees
  long committed_rows;  // and another session
  Accounts engines = Accounts::Any;
};

const AccountStatement kDropNobody = DropUser{"kova_nobody"};

const Rule kRules[] = {
    {"a change is the session's own until it commits", {{"Insert Into t (id) Values (1)"}}, 1, 0},
    {"commit keeps the changes, rollback undoes those since",
     {{"Insert Into t (id) Values (1)"},
      {"commit"},
      {"Insert Into t (id) Values (2)"},
      {"Update t Set id = 3"},
      {"rollback"}},
     1,
     1},
    {"a definition commits the pending work",
     {{"Insert Into t (id) Values (1)"},
      {"Create Table u (x Numeric(1))"},
      {"Insert Into t (id) Values (2)"},
      {"rollback"}},
     1,
     1},
    {"a failing definition commits the pending work too",
     {{"Insert Into t (id) Values (1)"}, {"Create Table t (x Numeric(1))", kError}, {"rollback"}},
     1,
     1},
    {"a failed change keeps the transaction and its work",
     {{"Insert Into t (id) Values (1)"},
      {"Insert Into missing_table Values (1)", kError, {}, {}, "missing_table"},
      {"Insert Into t (id) Values (2)"},
      {"commit"}},
     2,
     2},
    {"a failed query keeps the transaction and its work",
     {{"Insert Into t (id) Values (1)"},
      {"Select Count(*) From nowhere", kError},
      {"Insert Into t (id) Values (2)"},
      {"commit"}},
     2,
     2},
    {"Create Or Replace View creates, replaces with other columns, and commits",
     {{"Insert Into t (id, name) Values (1, 'a')"},
      {"Create Or Replace View v As Select id From t"},
      {"Create Or Replace View v As Select id, name From t"},
      {"Select Count(name) From v", kSuccess, 1},
      {"rollback"}},
     1,
     1},
    {"a failed Create Or Replace View keeps the old view and commits the pending work",
     {{"Create Or Replace View v As Select id, name From t"},
      {"Insert Into t (id, name) Values (1, 'a')"},
      {"Create Or Replace View v As Select nothing From nowhere", kError},
      {"Select Count(name) From v", kSuccess, 1},
      {"rollback"}},
     1,
     1},
    {"a failed account statement commits the pending work first",
     {{"Insert Into t (id) Values (1)"}, {"", kError, {}, kDropNobody}, {"rollback"}},
     1,
     1,
     Accounts::With},
    {"an engine without accounts refuses account statements and runs nothing",
     {{"Insert Into t (id) Values (1)"}, {"", kError, {}, kDropNobody, "has no user accounts"}, {"rollback"}},
     0,
     0,
     Accounts::Without},
};

class Rules : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(testing::on_server(GetParam()) ? "postgresql" : "sqlite");
    db_ = std::make_unique<testing::EngineDatabase>(GetParam());
    url_ = db_->url;
    ASSERT_EQ(a_.connect({url_}), kSuccess) << a_.error_text;
    ASSERT_EQ(a_.execute("Create Table t (id Numeric(5), name Varchar(40))"), kSuccess) << a_.error_text;
  }

  // Back to an empty, committed t with no view and no table u.
  void reset() {
    a_.rollback();
    a_.execute("Drop View v");
    a_.execute("Drop Table u");
    ASSERT_EQ(a_.execute("Delete From t"), kSuccess) << a_.error_text;
    ASSERT_EQ(a_.commit(), kSuccess) << a_.error_text;
  }

  long rows_of_t(Transaction& session) {
    long n = -1;
    EXPECT_EQ(session.select_into("Select Count(*) From t", {}, n), kSuccess) << session.error_text;
    return n;
  }

  long run(const Step& step) {
    if (step.account) return a_.execute_account(*step.account);
    if (step.sql == "commit") return a_.commit();
    if (step.sql == "rollback") return a_.rollback();
    if (step.count) {
      long n = -1;
      long rc = a_.select_into(step.sql, {}, n);
      EXPECT_EQ(n, *step.count) << step.sql;
      return rc;
    }
    return a_.execute(step.sql);
  }

  std::unique_ptr<testing::EngineDatabase> db_;
  std::string url_;
  Transaction a_;
};

INSTANTIATE_TEST_SUITE_P(Engines, Rules, ::testing::ValuesIn(testing::every_engine()),
                         [](const auto& info) { return info.param; });

// A read-only transaction reads the moment it began while another session
// commits (an SQLite file in WAL mode lets that commit go on), refuses a
// change of its own, and its end shows the other's change.
TEST_P(Rules, AReadOnlyTransactionSeesOneMoment) {
  const bool on_sqlite = GetParam() == "sqlite" || GetParam() == "odbc_sqlite";
  if (on_sqlite) {
    Transaction file;
    ASSERT_EQ(file.connect({db_->db->url()}), kSuccess) << file.error_text;
    std::string mode;
    Cursor c = file.open_cursor("PRAGMA journal_mode = WAL");
    ASSERT_EQ(c.fetch_into(mode), kSuccess) << file.error_text;
    ASSERT_EQ(mode, "wal");
  }
  ASSERT_EQ(a_.execute("Insert Into t Values (1, 'before')"), kSuccess) << a_.error_text;
  ASSERT_EQ(a_.commit(), kSuccess) << a_.error_text;
  ASSERT_EQ(a_.begin_read_only(), kSuccess) << a_.error_text;

  Transaction other;
  ASSERT_EQ(other.connect({db_->db->url()}), kSuccess) << other.error_text;
  ASSERT_EQ(other.execute("Insert Into t Values (2, 'during')"), kSuccess) << other.error_text;
  ASSERT_EQ(other.commit(), kSuccess) << other.error_text;
  EXPECT_EQ(rows_of_t(other), 2);

  EXPECT_EQ(rows_of_t(a_), 1) << "the moment it began";
  EXPECT_EQ(a_.execute("Insert Into t Values (3, 'mine')"), kError);
  EXPECT_EQ(rows_of_t(a_), 1);
  ASSERT_EQ(a_.rollback(), kSuccess) << a_.error_text;
  EXPECT_EQ(rows_of_t(a_), 2);
  EXPECT_EQ(a_.execute("Insert Into t Values (3, 'mine')"), kSuccess) << a_.error_text;
  EXPECT_EQ(a_.commit(), kSuccess) << a_.error_text;
}

TEST_P(Rules, AsOracleDoes) {
  const bool accounts = a_.backend()->has_accounts();
  for (const Rule& rule : kRules) {
    if (rule.engines != Accounts::Any && accounts != (rule.engines == Accounts::With)) continue;
    SCOPED_TRACE(rule.name);
    reset();
    for (const Step& step : rule.steps) {
      EXPECT_EQ(run(step), step.rc) << (step.account ? "an account statement" : step.sql) << ": " << a_.error_text;
      if (step.error_has) {
        EXPECT_NE(a_.error_text.find(step.error_has), std::string::npos) << a_.error_text;
      }
    }
    EXPECT_EQ(rows_of_t(a_), rule.own_rows);
    Transaction other;
    ASSERT_EQ(other.connect({url_}), kSuccess) << other.error_text;
    EXPECT_EQ(rows_of_t(other), rule.committed_rows);
  }
}

// A result column's name as Oracle reports it, whichever transport reaches
// the engine: a name of the unquoted form in upper case, any other as the
// engine spells it. The server keeps a quoted name with a capital as it
// stands; SQLite gives a name without its quotes, so it cannot.
struct ResultName {
  const char* query;
  const char* on_server;
  const char* on_sqlite;
};

const ResultName kResultNames[] = {
    {"Select id From t", "ID", "ID"},
    {"Select id As total From t", "TOTAL", "TOTAL"},
    {"Select id As \"Total\" From t", "Total", "TOTAL"},
    {"Select id As \"two words\" From t", "two words", "two words"},
    {"Select Count(*) From t", "COUNT", "Count(*)"},
};

TEST_P(Rules, ResultColumnsAreNamedAsOracleNamesThem) {
  const bool server = testing::on_server(GetParam());
  for (const ResultName& name : kResultNames) {
    SCOPED_TRACE(name.query);
    const std::string expected = server ? name.on_server : name.on_sqlite;
    std::vector<ColumnInfo> described;
    ASSERT_EQ(a_.describe(name.query, described), kSuccess) << a_.error_text;
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0].name, expected) << "described";
    Cursor cursor = a_.open_cursor(name.query);
    ASSERT_TRUE(cursor.is_open()) << a_.error_text;
    ASSERT_EQ(cursor.columns().size(), 1u);
    EXPECT_EQ(cursor.columns()[0].name, expected) << "opened";
  }
}

// Below the rules: an engine that throws a transaction away after a failed
// statement (the server does) must not answer the commit with success.
TEST_P(Rules, ACommitSucceedsOnlyForSavedWork) {
  reset();
  Backend& engine = *a_.backend();
  Error e;
  ASSERT_EQ(engine.begin(e), kSuccess) << e.text;
  ASSERT_EQ(engine.run_as_is("Insert Into t (id) Values (1)", e), kSuccess) << e.text;
  EXPECT_EQ(engine.run_as_is("Insert Into missing_table Values (1)", e), kError);
  Error commit_error;
  const long committed = engine.commit(commit_error);
  Transaction other;
  ASSERT_EQ(other.connect({url_}), kSuccess) << other.error_text;
  EXPECT_EQ(rows_of_t(other), committed == kSuccess ? 1 : 0) << commit_error.text;
  if (committed != kSuccess) {
    EXPECT_NE(commit_error.text.find("rolled back"), std::string::npos) << commit_error.text;
  }
}

}  // namespace
}  // namespace kova::sql
