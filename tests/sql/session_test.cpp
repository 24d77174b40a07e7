// The session on each engine: result codes, cursors, bound values and Oracle's behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "runtime/sql/dialect.h"
#include "runtime/sql/sql.h"
#include "tests/support/support.h"
#ifdef KOVA_ODBC_BACKEND
#include "tests/support/odbc_dsn.h"
#endif

namespace kova::sql {
namespace {

// Every test engine, and the server once more through its ODBC driver
// ("odbc": the odbc backend picks the server's dialect from the driver).
std::vector<std::string> session_engines() {
  auto engines = testing::test_engines();
#ifdef KOVA_ODBC_BACKEND
  // The macro says the ODBC backend was built in; this asks at run time whether the server's
  // driver is installed. Where it is not, "odbc" stays out of the list, so the suite has fewer
  // instances instead of failing ones.
  if (testing::server_odbc_driver_installed()) engines.push_back("odbc");
#endif
  return engines;
}

// One test body, every engine.
class Session : public ::testing::TestWithParam<std::string> {
 protected:
  // Gives each test a database of its own and one connected session, a_, with an empty table t. A
  // fatal failure in here keeps googletest from running the test's body, so the bodies may take
  // the connection and the table for granted.
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    // "odbc" names a way to reach the server, not a kind of database, so the database is made as a
    // "postgresql" one and only the URL differs afterwards.
    db_ = std::make_unique<testing::TestDatabase>(odbc() ? "postgresql" : GetParam());
    url_ = db_->url();
#ifdef KOVA_ODBC_BACKEND
    // Replaced before the first connect. The other sessions that tests open from url_ then go
    // through the driver as well, so both sides of a visibility check use the same transport.
    if (odbc()) url_ = testing::server_odbc_url(db_->server_database());
#endif
    // The embedded session logs on as "admin", the name that
    // DictionaryViewsAnswerForTheSessionUser later expects back as ADMIN. For the server the name
    // is left empty.
    ASSERT_EQ(a_.connect({url_, sqlite() ? "admin" : "", "", true}), kSuccess) << a_.error_text;
    ASSERT_EQ(a_.dialect(), sqlite() ? "sqlite" : "postgresql");
    // Tests depend on these exact types: the bulk load fails on a text of 41 characters because
    // name holds 40, and the described width 40 and the 2 decimals of score are read back. The
    // column order matters too, since load_rows is given four values a row with no column names.
    ASSERT_EQ(a_.execute("Create Table t (id Numeric(5), name Varchar(40), born Date, score Numeric(6,2))"), kSuccess)
        << a_.error_text;
  }
  bool sqlite() const { return GetParam() == "sqlite"; }
  // Rows 1..n in t, committed, many times what any engine or driver reads at once.
  void fill(int n) {
    // One flat list, four values a row in t's column order, as load_rows takes it. Row id starts
    // at (id - 1) * 4, so the insert loop below finds the name at the next place: for id 3 that is
    // index 9, "row 3".
    std::vector<Value> rows;
    for (int id = 1; id <= n; ++id) rows.insert(rows.end(), {id, "row " + std::to_string(id), Value(), Value()});
    if (a_.has_bulk_load())
      ASSERT_EQ(a_.load_rows("t", 4, rows), kSuccess) << a_.error_text;
    else
      for (int id = 1; id <= n; ++id)
        ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, :name)", {id, rows[(id - 1) * 4 + 1]}), kSuccess)
            << a_.error_text;
    // Committed, so that a test's later rollback takes back its own changes and leaves these n
    // rows, and so that another session can see them.
    ASSERT_EQ(a_.commit(), kSuccess) << a_.error_text;
  }
  // The limit is tested before the fetch, so a call that stops at at_most has not taken a row too
  // many: after ids(c, 10) the next call goes on with the eleventh row. Without a limit it reads
  // until a fetch does not succeed; whether that was the end or a failure the caller learns from
  // a_.result_code.
  std::vector<long> ids(Cursor& cursor, std::size_t at_most = SIZE_MAX) {
    std::vector<long> out;
    long id = 0;
    while (out.size() < at_most && cursor.fetch_into(id) == kSuccess) out.push_back(id);
    return out;
  }
  static std::vector<long> one_to(long n) {
    std::vector<long> out;
    for (long i = 1; i <= n; ++i) out.push_back(i);
    return out;
  }
  bool odbc() const { return GetParam() == "odbc"; }
  // Counts through a second, short-lived session, which sees only what a_ has committed. The
  // result codes are not checked; n starts at -1, which no count can be, so a failure that leaves
  // it untouched cannot pass for an empty table.
  long count_seen_by_other_session() {
    Transaction b;
    b.connect({url_});
    long n = -1;
    b.select_into("Select Count(*) From t", {}, n);
    return n;
  }

  // Declared before a_, because members are destroyed in reverse order: the session goes first,
  // and the database it is connected to after it.
  std::unique_ptr<testing::TestDatabase> db_;
  std::string url_;
  Transaction a_;
};

// The engine's name becomes the end of the test's name, where googletest allows only letters,
// digits and underscores and wants each name once. An engine added to the list has to keep to
// that.
INSTANTIATE_TEST_SUITE_P(Engines, Session, ::testing::ValuesIn(session_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(Session, ResultCodesAndCursorEndingAtNoRow) {
  EXPECT_EQ(a_.execute("Insert Into t (id, name) Values (:id, :name)", {1, "one"}), kSuccess);
  EXPECT_EQ(a_.execute("Insert Into t (id, name) Values (:id, :name)", {2, "two"}), kSuccess);
  std::string name;
  EXPECT_EQ(a_.select_into("Select name From t Where id = :id", {2}, name), kSuccess);
  EXPECT_EQ(name, "two");
  EXPECT_EQ(a_.select_into("Select name From t Where id = :id", {9}, name), kNotFound);
  // A single-row select has three outcomes: one row is kSuccess, none is kNotFound as just above,
  // and more than one is an error rather than the first row.
  EXPECT_EQ(a_.select_into("Select name From t", {}, name), kError) << "two rows for a single-row select";

  Cursor c = a_.open_cursor("Select id From t Order By id");
  int id = 0;
  std::vector<int> ids;
  while (c.fetch_into(id) == kSuccess) ids.push_back(id);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces. The same goes for the Date and Row values compared further down.
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  // The loop stops at any code but kSuccess, so only this check tells the end of the rows from a
  // failed fetch. A cursor's fetches leave their code in the session that opened it.
  EXPECT_EQ(a_.result_code, kNotFound);

  EXPECT_EQ(a_.execute("Insert Into missing_table Values (1)"), kError);
  EXPECT_NE(a_.error_text.find("missing_table"), std::string::npos) << a_.error_text;
  EXPECT_FALSE(a_.transaction_lost()) << "a failed statement undoes only itself";
  if (!odbc()) {
    EXPECT_EQ(a_.error_text.find('\n'), std::string::npos) << "one line, no copy of the statement";
  }
  // Opening a bad query still returns a Cursor. The failure shows in the session's result code,
  // and a fetch from that cursor reports kError too, so a caller that checks only its fetches does
  // not mistake it for an empty result.
  Cursor bad = a_.open_cursor("Select nothing From nowhere");
  EXPECT_EQ(a_.result_code, kError);
  EXPECT_EQ(bad.fetch_into(id), kError);
}

TEST_P(Session, BoundValuesStayData) {
  // Pasted into the statement, this text would end its literal at the quote after the O and the
  // rest would be read as SQL. Coming back equal, and being found by a bound comparison, shows
  // that it travelled as a value in both directions.
  const std::string evil = "O'Brien'); Drop Table t; --";
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, :name)", {1, evil}), kSuccess) << a_.error_text;
  std::string back;
  ASSERT_EQ(a_.select_into("Select name From t Where name = :n", {evil}, back), kSuccess);
  EXPECT_EQ(back, evil);
  // The same name twice is one host variable, even where its two places
  // would take two types (a column's value and a function's argument).
  long n = 0;
  a_.select_into("Select Count(*) From t Where name = :n Or name = :n", {evil}, n);
  EXPECT_EQ(n, 1);
  // One value fills both places: Length gives 4 for the id, and the name is "abcd" itself, so the
  // select below finds the row by its name and reads 4.
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (Length(:code), :code)", {"abcd"}), kSuccess) << a_.error_text;
  EXPECT_EQ(a_.select_into("Select id From t Where name = 'abcd'", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, 4);
}

// Every character a text can hold comes back as it went, row by row and in
// batches, with values bound where the query compares them, a comment at
// its end and its semicolon.
TEST_P(Session, TextsComeBackAsTheyWentWhateverTheirCharacters) {
  // The texts hold what a row-wise text format uses for itself: tabs, line ends, backslashes and
  // the two characters \N, which mark a null in COPY's text. The real null near the end has to
  // stay different from that \N.
  const std::vector<Value> names = {"tab\there",  "line\nbreak",       "cr\rlf\r\n",      "back\\slash \\N \\t \\x41",
                                    "\\N",         "\u0101 \u0151 \u65e5\u672c", "'quoted' \"double\"", " lead and trail ",
                                    Value(),       "\x01\x7f"};
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, :name)", {static_cast<long>(i + 1), names[i]}),
              kSuccess)
        << a_.error_text;
  ASSERT_EQ(a_.commit(), kSuccess) << a_.error_text;
  // Nvl is what keeps the row with the null name: Null <> :other is not true, and the row would
  // drop out. The line break before the semicolon ends the comment, so the semicolon is still part
  // of the statement.
  const std::string query =
      "Select id, name From t Where id >= :first And Nvl(name, 'none') <> :other Order By id -- in order\n;";
  // With first = 1 and a text equal to none of the names, the filter lets every row through, so
  // expected can list them all. The text itself carries a quote, a backslash and a tab to try the
  // binding as well.
  const std::vector<Value> binds = {1, "it's \\ \t not any"};
  std::vector<Row> expected;
  for (std::size_t i = 0; i < names.size(); ++i) expected.push_back({static_cast<long>(i + 1), names[i]});

  Cursor one_by_one = a_.open_cursor(query, binds);
  ASSERT_TRUE(one_by_one.is_open()) << a_.error_text;
  std::vector<Row> rows;
  for (Row row; one_by_one.fetch(row) == kSuccess;) rows.push_back(row);
  EXPECT_EQ(a_.result_code, kNotFound) << a_.error_text;
  EXPECT_EQ(rows, expected);

  Cursor batched = a_.open_cursor(query, binds);
  ResultStore store;
  // Asking for 100 rows where there are fewer gives kNotFound, yet the rows that were read are in
  // the store. A caller has to use the store before it acts on the code.
  EXPECT_EQ(batched.fetch_rows(store, 100), kNotFound) << a_.error_text;
  EXPECT_EQ(store.to_rows(), expected);
}

// The other session's count tells what was committed at each step: 0 with the insert pending, 1
// once the definition has committed it, still 1 after row 2 is rolled back, and 2 when row 3 is
// committed.
TEST_P(Session, ChangesOpenATransactionAndDefinitionsCommitIt) {
  a_.execute("Insert Into t (id) Values (1)");
  EXPECT_EQ(count_seen_by_other_session(), 0) << "an uncommitted row is invisible to others";
  a_.execute("Create Table u (x Number(1))");  // commits the insert, as on Oracle
  EXPECT_EQ(count_seen_by_other_session(), 1);
  a_.execute("Insert Into t (id) Values (2)");
  EXPECT_EQ(a_.rollback(), kSuccess);
  EXPECT_EQ(count_seen_by_other_session(), 1);
  a_.execute("Insert Into t (id) Values (3)");
  EXPECT_EQ(a_.commit(), kSuccess);
  EXPECT_EQ(count_seen_by_other_session(), 2);
}

// SQLite has no Create Or Replace View, so the session has to bring it about there by other
// statements. The last step holds it to the hard part: if the new query is wrong, whatever was
// done to the old view must be undone.
TEST_P(Session, CreateOrReplaceViewTwiceAndAFailingOneKeepsTheOld) {
  a_.execute("Insert Into t (id, name) Values (1, 'a')");
  ASSERT_EQ(a_.execute_immediate("Create Or Replace View v As Select id From t"), kSuccess) << a_.error_text;
  ASSERT_EQ(a_.execute_immediate("Create Or Replace View v As Select id, name From t"), kSuccess) << a_.error_text;
  std::string name;
  EXPECT_EQ(a_.select_into("Select name From v", {}, name), kSuccess);
  EXPECT_EQ(name, "a");
  EXPECT_EQ(a_.execute_immediate("Create Or Replace View v As Select nothing From nowhere"), kError);
  EXPECT_EQ(a_.select_into("Select name From v", {}, name), kSuccess) << "the previous view stays";
}

TEST_P(Session, OracleFunctions) {
  // The name is null and the id is 1 on purpose. Nvl(name, 'none') has to fall to its second
  // value, while id + Null is null, becomes 9 through Nvl, and so picks the first pair of the
  // Decode.
  a_.execute("Insert Into t (id, name, born, score) Values (1, Null, '2010-12-14', 2.5)");
  // Positions in SubStr follow Oracle: 0 counts as 1, and a negative one counts from the end, so
  // -2 in '0123456' gives "56". They are characters, not bytes: three from the second of 'Śrī
  // Rāma' are "rī ". A start outside the text gives null, which the Nvl around it makes visible.
  struct Case {
    const char* expression;
    const char* expected;
    bool embedded_only = false;  // Oracle's empty-text-is-null, kept by the embedded engine only
  } cases[] = {
      {"Nvl(name, 'none')", "none"},
      {"Nvl('', 'empty is null')", "empty is null", true},
      {"Nvl(id, 0)", "1"},
      {"Decode(Nvl(id + Null, 9), 9, 'No Response', 1, 'Rural', 'other')", "No Response"},
      {"Decode(id, 1, 'one', 2, 'two')", "one"},
      {"Decode(id, 3, 'three')", ""},
      {"Decode(Null, Null, 'null matches null', 'no')", "null matches null"},
      {"Decode('1', 1, 'text meets number')", "text meets number"},
      {"SubStr('0123456', 1, 2)", "01"},
      {"SubStr('0123456', 0, 2)", "01"},
      {"SubStr('0123456', -2)", "56"},
      {"SubStr('Śrī Rāma', 2, 3)", "rī "},
      {"Nvl(SubStr('012', 5), 'past the end is null')", "past the end is null"},
      {"Nvl(SubStr('012', -5, 1), 'before the start too')", "before the start too"},
      {"To_Char(born, 'dd-mm-yyyy')", "14-12-2010"},
      {"To_Char(born, 'DD-Mon-YYYY')", "14-Dec-2010"},
  };
  for (const auto& c : cases) {
    if (c.embedded_only && !sqlite()) continue;
    // Some cases expect an empty text: Decode(id, 3, 'three') has no match for id 1 and no
    // default, so it gives null, read as "". Starting from "unset" keeps a variable that was never
    // written from passing for that.
    std::string v = "unset";
    long rc = a_.select_into(std::string("Select ") + c.expression + " From t", {}, v);
    EXPECT_EQ(rc, kSuccess) << c.expression << ": " << a_.error_text;
    EXPECT_EQ(v, c.expected) << c.expression;
  }
}

TEST_P(Session, DictionaryViewsAnswerForTheSessionUser) {
  std::string user, ts;
  EXPECT_EQ(a_.select_into("Select Username, Default_Tablespace From user_users", {}, user, ts), kSuccess);
  EXPECT_EQ(user, sqlite() ? "ADMIN" : "KOVA");
  EXPECT_EQ(ts, sqlite() ? "USERS" : "PG_DEFAULT");
  long others = 0;
  // The operator is written "! =" with a blank inside, which Oracle accepts and other engines do
  // not. The session has to join it first, as dialect::close_up_operators does.
  EXPECT_EQ(a_.select_into("Select Count(*) From Dba_Tablespaces Where Tablespace_Name ! ='SYSTEM' ", {}, others),
            kSuccess)
      << a_.error_text;
  EXPECT_GT(others, 0);
  Cursor c = a_.open_cursor("Select Granted_Role From User_Role_Privs ");
  std::string role;
  // The session user may have no roles at all, so the rows are read and dropped. What counts is
  // that the cursor opens and ends with kNotFound and not with an error.
  while (c.fetch_into(role) == kSuccess) {
  }
  EXPECT_EQ(a_.result_code, kNotFound);
  long system = 0;
  a_.select_into("Select Count(*) From Dba_Tablespaces Where Tablespace_Name = 'SYSTEM'", {}, system);
  EXPECT_EQ(system, 1);
}

// Oracle takes a number's text for LIKE; the export's filters rely on it.
TEST_P(Session, LikeComparesANumberAsItsText) {
  // With ids 1, 12 and 2 each pattern has its own count. The null becomes '%' and matches all 3,
  // '1%' matches 1 and 12, the number 12 matches only itself as text, and '3' matches nothing.
  for (int id : {1, 12, 2}) a_.execute("Insert Into t (id) Values (:id)", {id});
  struct Case {
    Value pattern;
    long expected;
  } cases[] = {{Value(), 3}, {Value("1%"), 2}, {Value(12), 1}, {Value("3"), 0}};
  for (const auto& c : cases) {
    long n = -1;
    EXPECT_EQ(a_.select_into("Select Count(*) From t Where t.id Like Nvl( :p, '%' )", {c.pattern}, n), kSuccess)
        << a_.error_text;
    EXPECT_EQ(n, c.expected) << c.pattern.as_text();
  }
  long n = -1;
  // The left side is an expression in parentheses, which has to be turned into text as a whole.
  // The sums are 2, 13 and 3; one begins with 1, so Not Like leaves 2.
  EXPECT_EQ(a_.select_into("Select Count(*) From t Where (id + 1) Not Like '1%'", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, 2);
}

// Oracle sorts to find distinct rows and groups; the tools list them without
// an Order By. (The embedded engine gives distinct rows in the order it first
// meets them, which is the order of the demo's years too.)
TEST_P(Session, DistinctAndGroupByGiveTheirRowsInOrder) {
  if (sqlite()) GTEST_SKIP() << "the embedded engine's own order";
  std::vector<long> expected;
  for (long i = 0; i < 300; ++i) {
    // 7919 shares no factor with 300, so i * 7919 modulo 300 meets each of 0 to 299 exactly once
    // but out of order: 0, 119, 238, 57 and so on. The rows are stored scrambled while the
    // expected list is ascending, so storage order cannot pass for sorted order.
    long id = (i * 7919) % 300;
    expected.push_back(i);
    a_.execute("Insert Into t (id, name) Values (:id, :name)", {id, "n" + std::to_string(id % 10)});
  }
  for (const char* query : {"Select Distinct id From t", "Select id From t Group By id"}) {
    std::vector<long> ids;
    Cursor c = a_.open_cursor(query);
    for (long id; c.fetch_into(id) == kSuccess;) ids.push_back(id);
    EXPECT_EQ(ids, expected) << query;
  }
}

// As on Oracle, an unquoted logon name is one account whatever its letter case.
TEST_P(Session, LogonNameIgnoresLetterCase) {
  if (odbc()) GTEST_SKIP() << "an ODBC driver gets the logon name as typed; its engine decides";
  Transaction upper_case;
  // A PostgreSQL connection takes the role name as given, without the folding that SQL applies to
  // unquoted names. An upper-case name therefore reaches a role created in lower case only if the
  // session folds it before connecting.
  ASSERT_EQ(upper_case.connect({url_, "KOVA_ADMIN", ""}), kSuccess) << upper_case.error_text;
  std::string user;
  EXPECT_EQ(upper_case.select_into("Select Username From user_users", {}, user), kSuccess) << upper_case.error_text;
  EXPECT_EQ(user, "KOVA_ADMIN");
}

TEST_P(Session, TypedValuesComeBackTyped) {
  a_.execute("Insert Into t (id, name, born, score) Values (7, 'x', '2011-03-05', -1.25)");
  Row row;
  ASSERT_EQ(a_.select_into("Select id, name, born, score, Decode(id, 7, 'seven') From t", {}, row), kSuccess);
  ASSERT_EQ(row.size(), 5u);
  EXPECT_TRUE(row[0].is_integer());
  EXPECT_TRUE(row[1].is_text());
  ASSERT_TRUE(row[2].is_date());
  EXPECT_EQ(row[2].date(), (Date{2011, 3, 5}));
  EXPECT_DOUBLE_EQ(row[3].decimal(), -1.25);
  std::vector<ColumnInfo> cols;
  ASSERT_EQ(a_.describe("Select id, name, score From t", cols), kSuccess);
  ASSERT_EQ(cols.size(), 3u);
  // Numeric(5) has no decimals and is described as an integer type, while score, with its scale of
  // 2, is a decimal one. Callers see this from describe alone, before any row is read.
  EXPECT_EQ(cols[0].type, ColumnType::Integer);
  EXPECT_EQ(cols[1].width, 40);
  EXPECT_EQ(cols[2].type, ColumnType::Decimal);
  EXPECT_EQ(cols[2].decimals, 2);
  EXPECT_EQ(a_.describe("Select * From nowhere", cols), kError);
}

// The bulk path keeps every value as an insert would, and a failing row
// loads nothing while the transaction's earlier work stays.
TEST_P(Session, BulkLoadKeepsEveryValueAndFailsWhole) {
  if (!a_.has_bulk_load()) GTEST_SKIP() << "this engine has no bulk load";
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (9, 'before')"), kSuccess) << a_.error_text;
  // Four values a row in the table's column order, so twelve values are three rows. The second row
  // has a text with \N inside next to two real nulls, and the third has an empty text next to a
  // null: each pair must stay distinct through the load.
  const std::vector<Value> rows = {
      1, "tab\there", Date{2011, 3, 5}, -1.25, 2, "line\nbreak\r\\N and back\\slash", Value(), Value(),
      3, "",          Value(),          0.5,
  };
  ASSERT_EQ(a_.load_rows("t", 4, rows), kSuccess) << a_.error_text;
  EXPECT_EQ(a_.rows_affected, 3);
  // The condition leaves out the row inserted before the load, so what comes back can be compared
  // with the loaded list value by value.
  Cursor c = a_.open_cursor("Select id, name, born, score From t Where id < 9 Order By id");
  std::vector<Value> back;
  for (Row row; c.fetch(row) == kSuccess;) back.insert(back.end(), row.begin(), row.end());
  EXPECT_EQ(back, rows);

  // The first of these rows is good and the second has a name of 41 characters, one over the
  // column's 40. Row 4 must not stay behind on its own, and the error text is expected to mention
  // the width that was exceeded.
  const std::vector<Value> failing = {4, "fine", Value(), Value(), 5, std::string(41, 'x'), Value(), Value()};
  EXPECT_EQ(a_.load_rows("t", 4, failing), kError);
  EXPECT_NE(a_.error_text.find("40"), std::string::npos) << a_.error_text;
  long n = -1;
  ASSERT_EQ(a_.select_into("Select Count(*) From t", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, 4) << "the earlier insert and the first load stay, the failing load adds nothing";
  EXPECT_EQ(a_.load_rows("t", 3, rows), kError) << "rows that are not whole";
}

// As Oracle: names of the unquoted form in upper case, whole numbers as integers whatever the scale.
TEST_P(Session, ResultsAsOracleGivesThem) {
  a_.execute("Insert Into t (id, name, score) Values (1, 'a', 2), (2, 'b', 3.5)");
  std::vector<ColumnInfo> cols;
  ASSERT_EQ(a_.describe("Select id, name As Short_Name, score From t", cols), kSuccess) << a_.error_text;
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].name, "ID");
  EXPECT_EQ(cols[1].name, "SHORT_NAME");
  Row row;
  // For id 1 the score is stored with two decimals as 2.00, yet it must come back as the integer
  // 2, because its value is whole. The sum less 0.5 is 1.5 and stays a decimal, and the sum of the
  // ids is the integer 1.
  ASSERT_EQ(a_.select_into("Select score, Sum(score) - 0.5, Sum(id) From t Where id = 1 Group By score", {}, row),
            kSuccess)
      << a_.error_text;
  EXPECT_EQ(row, (Row{2, 1.5, 1}));
  EXPECT_TRUE(row[0].is_integer() && row[2].is_integer());
}

// The server ends the session (as a stopped server or a dropped network
// would): every later statement fails, and each says why.
TEST_P(Session, ALostServerConnectionSaysWhyInEveryStatement) {
  if (sqlite()) GTEST_SKIP() << "a file has no connection to lose";
  ASSERT_EQ(a_.execute("Insert Into t (id) Values (1)"), kSuccess) << a_.error_text;
  // The helper returns how many sessions it ended. Zero would mean that a_ is still connected, and
  // every failure expected below would then be missing for the wrong reason.
  ASSERT_GE(testing::end_server_sessions(db_->server_database()), 1);
  EXPECT_EQ(a_.execute("Insert Into t (id) Values (2)"), kError);
  EXPECT_TRUE(a_.transaction_lost()) << "the work since the last commit is gone, through the driver too";

  std::vector<ColumnInfo> columns;
  Row row;
  // Each entry reduces a statement to one result code. Opening a cursor returns a Cursor instead,
  // so its lambda gives kSuccess if it is open and otherwise the code the session kept. The
  // rollback is in the list too: with the connection gone, even that has to report failure.
  const std::vector<std::pair<const char*, std::function<long()>>> statements = {
      {"a query", [&] { return a_.select_into("Select Count(*) From t", {}, row); }},
      {"a cursor", [&] { return a_.open_cursor("Select id From t").is_open() ? kSuccess : a_.result_code; }},
      {"a description", [&] { return a_.describe("Select id From t", columns); }},
      {"a change", [&] { return a_.execute("Insert Into t (id) Values (2)"); }},
      {"a definition", [&] { return a_.execute("Create Table u (id Numeric(5))"); }},
      {"a commit", [&] { return a_.commit(); }},
      {"a rollback", [&] { return a_.rollback(); }},
  };
  for (const auto& [what, statement] : statements) {
    // Cleared before each statement, so that each has to write the message itself; otherwise the
    // text of the one before would satisfy the check.
    a_.error_text.clear();
    EXPECT_EQ(statement(), kError) << what;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the sentence. The engine's own words may follow it.
    EXPECT_EQ(a_.error_text.rfind("The connection to the database server was lost", 0), 0u)
        << what << ": " << a_.error_text;
  }
}

// Whichever statement first meets the ended session, the session says at
// once that the work since the last commit is gone, even where libpq has not
// yet read the closed socket (a statement whose rows stream in).
TEST_P(Session, TheFirstStatementAfterTheServerEndedTheSessionSaysTheWorkIsLost) {
  if (sqlite()) GTEST_SKIP() << "a file has no connection to lose";
  if (odbc()) GTEST_SKIP() << "the driver tells of a lost connection only in its words";
  // The lambdas below hold a reference to this pointer, not to a session, so each round's new
  // Transaction is the one they use.
  std::unique_ptr<Transaction> s;  // a session of its own for each first statement
  std::vector<ColumnInfo> columns;
  Row row;
  std::vector<Value> rows = {7, "seven", Value(), Value()};
  const std::vector<std::pair<const char*, std::function<long()>>> first_statements = {
      {"a change", [&] { return s->execute("Insert Into t (id) Values (2)"); }},
      {"a query", [&] { return s->select_into("Select Count(*) From t", {}, row); }},
      {"a cursor", [&] { return s->open_cursor("Select id From t").is_open() ? kSuccess : s->result_code; }},
      {"a change whose rows stream in",
       [&] { return s->open_cursor("Insert Into t (id) Values (3) Returning id").is_open() ? kSuccess : s->result_code; }},
      {"a description", [&] { return s->describe("Select id From t", columns); }},
      {"a load", [&] { return s->load_rows("t", 4, rows); }},
  };
  for (const auto& [what, statement] : first_statements) {
    SCOPED_TRACE(what);
    s = std::make_unique<Transaction>();
    ASSERT_EQ(s->connect({url_}), kSuccess) << s->error_text;
    // The insert opens a transaction, so there is unsaved work when the server ends the session.
    // That is what transaction_lost has to report after the first failing statement.
    ASSERT_EQ(s->execute("Insert Into t (id) Values (1)"), kSuccess) << s->error_text;
    ASSERT_GE(testing::end_server_sessions(db_->server_database()), 1);
    EXPECT_EQ(statement(), kError);
    EXPECT_EQ(s->error_text.rfind("The connection to the database server was lost", 0), 0u) << s->error_text;
    EXPECT_TRUE(s->transaction_lost());
  }
}

// A file that may grow no further (SQLITE_FULL): SQLite then rolls the whole
// transaction back by itself. The failed insert, every change after it and
// the commit say so, and nothing of it is saved; after the commit the session
// goes on.
TEST(EmbeddedEngine, ATransactionTheEngineRolledBackIsNeverReportedSaved) {
  testing::TestDatabase db("sqlite");
  Transaction a;
  ASSERT_EQ(a.connect({db.url(), "admin", "", true}), kSuccess) << a.error_text;
  ASSERT_EQ(a.execute("Create Table t (id Numeric(5), filler Varchar(4000))"), kSuccess) << a.error_text;
  long pages = 0;
  ASSERT_EQ(a.select_into("Pragma page_count", {}, pages), kSuccess) << a.error_text;
  // The file may grow by only two pages from here, so a few rows of 3000 characters fill it. The
  // size is read after the table was made, which keeps the limit right whatever the empty schema
  // takes.
  ASSERT_EQ(a.execute("Pragma max_page_count = " + std::to_string(pages + 2)), kSuccess) << a.error_text;
  // A session of its own sees only what reached the file as committed, whatever state the first
  // session believes itself to be in.
  auto count_saved = [&] {
    Transaction b;
    b.connect({db.url()});
    long n = -1;
    b.select_into("Select Count(*) From t", {}, n);
    return n;
  };
  const std::string lost = "The database engine rolled back the whole transaction by itself after: ";

  // This row goes in without trouble before the file fills. It belongs to the same transaction, so
  // the count of 0 after the failed commit shows that earlier successes are lost too.
  ASSERT_EQ(a.execute("Insert Into t (id) Values (1)"), kSuccess) << a.error_text;
  int id = 2;
  while (a.execute("Insert Into t Values (:id, :filler)", {id, std::string(3000, 'x')}) == kSuccess) ++id;
  // The loop ends at the first insert that fails, and id is then the row that did not fit. A large
  // id means that the limit had no effect, and the checks below would have been looking at some
  // other error.
  ASSERT_LT(id, 100) << "the file never filled";
  EXPECT_EQ(a.error_text.rfind(lost, 0), 0u) << a.error_text;
  EXPECT_NE(a.error_text.find("full"), std::string::npos) << a.error_text;
  EXPECT_TRUE(a.transaction_lost());

  ASSERT_EQ(a.execute("Pragma max_page_count = 100000"), kSuccess) << a.error_text;
  EXPECT_EQ(a.execute("Insert Into t (id) Values (1000)"), kError);
  EXPECT_EQ(a.error_text.rfind(lost, 0), 0u) << a.error_text;
  EXPECT_EQ(a.commit(), kError);
  EXPECT_EQ(a.error_text.rfind(lost, 0), 0u) << a.error_text;
  EXPECT_EQ(count_saved(), 0);

  EXPECT_FALSE(a.transaction_lost()) << "the commit that said so ended it";

  // The failed commit has cleared the state, so this insert starts a new transaction. The count of
  // 1 after its commit is this row alone; none of the earlier ones came back.
  EXPECT_EQ(a.execute("Insert Into t (id) Values (1001)"), kSuccess) << a.error_text;
  EXPECT_EQ(a.commit(), kSuccess) << a.error_text;
  EXPECT_EQ(count_saved(), 1);
}

// A rollback ends the lost transaction too, and says nothing of it.
TEST(EmbeddedEngine, ARollbackEndsATransactionTheEngineRolledBack) {
  testing::TestDatabase db("sqlite");
  Transaction a;
  ASSERT_EQ(a.connect({db.url(), "admin", "", true}), kSuccess) << a.error_text;
  ASSERT_EQ(a.execute("Create Table t (filler Varchar(4000))"), kSuccess) << a.error_text;
  ASSERT_EQ(a.execute("Pragma max_page_count = 4"), kSuccess) << a.error_text;
  // The loop also stops after 100 rows, so the result code checked next tells the two endings
  // apart: it is kError only if an insert failed.
  for (int i = 0; i < 100 && a.execute("Insert Into t Values (:filler)", {std::string(3000, 'x')}) == kSuccess; ++i) {
  }
  ASSERT_EQ(a.result_code, kError) << "the file never filled";
  // Unlike a commit, a rollback asks for exactly what the engine has already done, so it succeeds.
  // The insert and the commit after it show that the session is usable again.
  EXPECT_EQ(a.rollback(), kSuccess) << a.error_text;
  EXPECT_EQ(a.execute("Pragma max_page_count = 100000"), kSuccess) << a.error_text;
  EXPECT_EQ(a.execute("Insert Into t Values ('kept')"), kSuccess) << a.error_text;
  EXPECT_EQ(a.commit(), kSuccess) << a.error_text;
}

// The embedded engine's planner statistics: a session that closes gathers
// those its queries found missing, writes nothing where they are current,
// and on a file opened read-only writes nothing and fails nothing. A
// refresh is part of the open transaction, saved or undone with the load.
TEST(EmbeddedEngine, ClosingASessionKeepsTheStatisticsCurrentAndWritesNothingElse) {
  testing::TestDatabase db("sqlite");
  // The URL without its "sqlite:" prefix is the file's path. The test needs it to compare the
  // file's bytes and to build a URI that opens the same file with mode=ro.
  const std::string file = db.url().substr(std::string("sqlite:").size());
  const std::string read_only = "sqlite:file:" + file + "?mode=ro";
  // The condition on the indexed column gives the planner a reason to look for statistics, and k7
  // occurs once among k0 to k299. The session is closed by an explicit disconnect, because that is
  // where the gathering happens and its result code must be seen.
  auto session_querying = [&](const std::string& url) {
    Transaction s;
    ASSERT_EQ(s.connect({url}), kSuccess) << s.error_text;
    long n = 0;
    EXPECT_EQ(s.select_into("Select Count(*) From t Where k = 'k7'", {}, n), kSuccess) << s.error_text;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(s.disconnect(), kSuccess) << s.error_text;
  };
  // Asks from a new session that runs no query of its own, so its closing has found nothing
  // missing and gathers nothing. The second check that the statistics are still lacking depends on
  // this.
  auto lacks = [&] {
    Transaction s;
    s.connect({db.url()});
    return s.lacks_statistics();
  };
  {
    Transaction a;
    ASSERT_EQ(a.connect({db.url()}), kSuccess) << a.error_text;
    ASSERT_EQ(a.execute("Create Table t (k Varchar(10), v Numeric(5))"), kSuccess) << a.error_text;
    ASSERT_EQ(a.execute("Create Index t_k On t (k)"), kSuccess) << a.error_text;
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(a.execute("Insert Into t Values (:k, :v)", {"k" + std::to_string(i), i % 7}), kSuccess);
    // The refresh runs while the 300 rows are still uncommitted. The rollback then has to take
    // both away, and for that reason the rows are inserted a second time before the commit.
    ASSERT_EQ(a.refresh_statistics({"t"}), kSuccess) << a.error_text;
    EXPECT_FALSE(a.lacks_statistics());
    ASSERT_EQ(a.rollback(), kSuccess) << a.error_text;
    EXPECT_TRUE(a.lacks_statistics()) << "the refresh went with the rows it was made for";
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(a.execute("Insert Into t Values (:k, :v)", {"k" + std::to_string(i), i % 7}), kSuccess);
    ASSERT_EQ(a.commit(), kSuccess) << a.error_text;
    // A table name cannot be bound like a value and has to become part of the statement's text.
    // Anything but a plain name is therefore refused with an error of the session's own.
    EXPECT_EQ(a.refresh_statistics({"t; Drop Table t"}), kError);
    EXPECT_NE(a.error_text.find("not a plain table name"), std::string::npos) << a.error_text;
  }
  ASSERT_TRUE(lacks());

  // The first session has closed by now, at the end of its block, so the file holds all that it
  // wrote. Comparing the whole content finds any write, not just one to the statistics.
  const std::string before = testing::read_file(file);
  session_querying(read_only);
  EXPECT_EQ(testing::read_file(file), before) << "a read-only session wrote";
  ASSERT_TRUE(lacks());

  // The same query as before on a writable file: this time the closing session may write, and the
  // statistics are there afterwards. The two sessions that follow, one writable and one read-only,
  // must then leave the file as it is.
  session_querying(db.url());
  EXPECT_FALSE(lacks()) << "the closing session gathered none";
  const std::string current = testing::read_file(file);
  session_querying(db.url());
  session_querying(read_only);
  EXPECT_EQ(testing::read_file(file), current) << "a session wrote to a file whose statistics were current";
}

// More than the 1000 rows of the first batch below, so that a second batch has work to do, and
// small enough that this number plus one still fits the Numeric(5) id.
constexpr int kManyRows = 3000;

// Other statements run while a cursor is open (a change, a single-row
// select, a second cursor to its end, a failing statement), and the cursor
// still gives each of its rows once, in order.
TEST_P(Session, ACursorKeepsItsRowsWhileOtherStatementsRun) {
  fill(kManyRows);
  Cursor outer = a_.open_cursor("Select id From t Order By id");
  ASSERT_TRUE(outer.is_open()) << a_.error_text;
  std::vector<long> seen = ids(outer, 10);
  // Its id would sort last in the open cursor's query. The cursor must still end at row 3000,
  // because it gives the rows as they were when it opened, while the count just below already
  // includes the new one.
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, 'late')", {kManyRows + 1}), kSuccess) << a_.error_text;
  long n = 0;
  ASSERT_EQ(a_.select_into("Select Count(*) From t", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, kManyRows + 1);
  Cursor inner = a_.open_cursor("Select id From t Where id <= 3 Order By id");
  EXPECT_EQ(ids(inner), one_to(3));
  // On PostgreSQL a failed statement spoils the whole transaction unless a savepoint stands before
  // it. Here neither the open cursor nor the late row may suffer from it.
  EXPECT_EQ(a_.execute("Insert Into missing_table Values (1)"), kError);
  const std::vector<long> rest = ids(outer);
  // Checked before anything else runs, since the next statement overwrites the code. It shows that
  // the outer cursor reached its end and was not cut short by the statements in between.
  EXPECT_EQ(a_.result_code, kNotFound) << a_.error_text;
  seen.insert(seen.end(), rest.begin(), rest.end());
  EXPECT_EQ(seen, one_to(kManyRows));
  ASSERT_EQ(a_.select_into("Select Count(*) From t", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, kManyRows + 1) << "the change made while the cursor was open stays in the transaction";
  // A cursor closed early leaves the session ready for the next statement.
  Cursor early = a_.open_cursor("Select id From t Order By id");
  EXPECT_EQ(ids(early, 2), one_to(2));
  // Two of its rows have been read and the rest are given up here. The rollback must work straight
  // away, and it takes back only the late row: those from fill were committed.
  early.close();
  EXPECT_EQ(a_.rollback(), kSuccess) << a_.error_text;
  ASSERT_EQ(a_.select_into("Select Count(*) From t", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, kManyRows);
}

// Rows fetched in batches into a result store, another statement run between
// two batches: every row once, in order, with its values.
TEST_P(Session, BatchesOfRowsComeWholeAndInOrder) {
  fill(kManyRows);
  Cursor c = a_.open_cursor("Select id, name From t Order By id");
  ResultStore store;
  ASSERT_EQ(c.fetch_rows(store, 1000), kSuccess) << a_.error_text;
  EXPECT_EQ(store.size(), 1000u);
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, 'late')", {kManyRows + 1}), kSuccess) << a_.error_text;
  // Asks for far more than the 2000 rows left, and they are added to the store behind the first
  // 1000. A batch that comes out full gives kSuccess, as above; one that meets the end gives
  // kNotFound.
  EXPECT_EQ(c.fetch_rows(store, 10 * kManyRows), kNotFound) << a_.error_text;
  std::vector<Row> expected;
  for (int id = 1; id <= kManyRows; ++id) expected.push_back({id, "row " + std::to_string(id)});
  EXPECT_EQ(store.to_rows(), expected);
  if (sqlite()) return;
  ResultStore failing;
  Cursor late = a_.open_cursor("Select id, 1 / (:last - id) From t", {kManyRows + 1});
  // A driver that reads the whole result at once fails on opening, so the fetch is tested only if
  // the cursor opened. The error text below has to be there in both cases.
  if (late.is_open()) {
    EXPECT_EQ(late.fetch_rows(failing, 10 * kManyRows), kError);
  }
  EXPECT_NE(a_.error_text.find("division by zero"), std::string::npos) << a_.error_text;
  long n = 0;
  EXPECT_EQ(a_.select_into("Select Count(*) From t", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, kManyRows + 1);
}

// A query that fails on its last row, inside a transaction: the engine's
// words, and the transaction's earlier work stays. The libpq backend has
// given the rows before it; a driver that reads the whole result when the
// cursor opens fails the open.
TEST_P(Session, AFailureOnALateRowFailsTheFetchAndKeepsTheTransaction) {
  if (sqlite()) GTEST_SKIP() << "the embedded engine divides by zero into null";
  fill(kManyRows);
  ASSERT_EQ(a_.execute("Insert Into t (id, name) Values (:id, 'kept')", {kManyRows + 1}), kSuccess) << a_.error_text;
  // Unsorted, so that the server computes each row as it sends it; the failing row was stored last.
  Cursor c = a_.open_cursor("Select id, 1 / (:last - id) From t", {kManyRows + 1});
  // Zero if the open itself failed. The row added last has id 3001 and makes the divisor 3001 -
  // 3001; for each of the 3000 before it the divisor is at least 1.
  const std::size_t fetched = c.is_open() ? ids(c).size() : 0;
  EXPECT_EQ(a_.result_code, kError);
  EXPECT_NE(a_.error_text.find("division by zero"), std::string::npos) << a_.error_text;
  if (!odbc()) {
    EXPECT_EQ(fetched, static_cast<std::size_t>(kManyRows));
    EXPECT_EQ(c.fetch_into(), kError) << "a failed cursor stays failed";
  }
  long n = 0;
  ASSERT_EQ(a_.select_into("Select Count(*) From t Where name = 'kept'", {}, n), kSuccess) << a_.error_text;
  EXPECT_EQ(n, 1);
  ASSERT_EQ(a_.commit(), kSuccess) << a_.error_text;
  // Seen from outside after the commit: the 3000 rows of fill and the one kept through the failed
  // cursor. The failure has cost the transaction nothing.
  EXPECT_EQ(count_seen_by_other_session(), kManyRows + 1);
}

// The server ends the session while a cursor still has rows to come: the
// rows that had arrived, then a fetch that says the connection was lost.
TEST_P(Session, ALostConnectionInTheMiddleOfACursorFailsItsFetch) {
  if (sqlite()) GTEST_SKIP() << "a file has no connection to lose";
  if (odbc()) GTEST_SKIP() << "the ODBC driver reads the whole result when the cursor opens";
  // So many rows that the server cannot have sent them all when its session is ended after ten
  // have been read.
  Cursor c = a_.open_cursor("Select n From generate_series(1, 5000000) n");
  ASSERT_EQ(ids(c, 10), one_to(10)) << a_.error_text;
  ASSERT_GE(testing::end_server_sessions(db_->server_database()), 1);
  const std::size_t more = ids(c).size();
  // Rows that had already arrived may still be handed out, and how many is a matter of timing. The
  // test can only say that fewer came than the 4,999,990 that were left.
  EXPECT_LT(more, 5000000u - 10);
  EXPECT_EQ(a_.result_code, kError);
  EXPECT_EQ(a_.error_text.rfind("The connection to the database server was lost", 0), 0u) << a_.error_text;
  EXPECT_TRUE(a_.transaction_lost()) << "the failed fetch ended the session";
  long n = 0;
  EXPECT_EQ(a_.select_into("Select Count(*) From t", {}, n), kError);
  EXPECT_EQ(a_.error_text.rfind("The connection to the database server was lost", 0), 0u) << a_.error_text;
}

// Numbers at the edges of their types, bound and read back: whole numbers
// exact to 64 bits, past them or with a fraction the nearest double.
TEST_P(Session, NumbersAtTheirLimitsComeBackAsTheyWent) {
  if (sqlite()) GTEST_SKIP() << "the embedded engine has no types of these sizes";
  struct Case {
    const char* type;
    Value bound;
    Value expected;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max(), min = std::numeric_limits<std::int64_t>::min();
  // Numbers too large for 64 bits are bound as text: 9223372036854775808 is one past the largest
  // integer and comes back as a double. The smallest Integer is written as -2147483647 - 1 because
  // 2147483648 alone does not fit an int. A Numeric(8,2) of 12.00 comes back as the integer 12.
  const std::vector<Case> cases = {
      {"BigInt", max, max},
      {"BigInt", min, min},
      {"Integer", -2147483647 - 1, -2147483647 - 1},
      {"SmallInt", -32768, -32768},
      {"Numeric", "9223372036854775808", 9223372036854775808.0},
      {"Numeric", "-99999999999999999999999999999999999999", -1e38},
      {"Numeric(38)", max, max},
      {"Numeric(8,2)", "12.00", 12},
      {"Numeric(8,2)", -0.25, -0.25},
      {"Numeric", "123456789012345678.5", 123456789012345678.5},
      {"Numeric", 0.1, 0.1},
      {"Double Precision", 1e308, 1e308},
      {"Double Precision", 5e-324, 5e-324},
      {"Double Precision", -2.5, -2.5},
      {"Real", 3, 3.0},
  };
  for (const auto& [type, bound, expected] : cases) {
    Value back;
    ASSERT_EQ(a_.select_into(std::string("Select Cast(:v As ") + type + ") From dual", {bound}, back), kSuccess)
        << type << ": " << a_.error_text;
    // Compared for equality and not within a tolerance. For 0.1 or 5e-324 that means enough digits
    // have to travel each way to name the same double again.
    EXPECT_EQ(back, expected) << type << " " << bound.as_text() << " came back as " << back.as_text();
  }
}

// The session never connects, so each kind of call has to fail by itself with a code and a text,
// including the fetch from a cursor that could not open. The two connects at the end fail as well,
// for a folder that does not exist and for a scheme the session does not know.
TEST(SessionWithoutConnection, EveryStatementFailsClearly) {
  Transaction t;
  std::string v;
  EXPECT_EQ(t.execute("Delete From t"), kError);
  EXPECT_EQ(t.error_text, "The session is not connected to a database.");
  EXPECT_EQ(t.select_into("Select 1 From dual", {}, v), kError);
  Cursor c = t.open_cursor("Select 1 From dual");
  EXPECT_EQ(c.fetch_into(v), kError);
  EXPECT_EQ(t.commit(), kError);
  EXPECT_EQ(t.execute_account(DropUser{"x"}), kError);
  EXPECT_EQ(t.connect({"sqlite:/nonexistent/folder/x.db"}), kError);
  EXPECT_FALSE(t.error_text.empty());
  EXPECT_EQ(t.connect({"oracle:whatever"}), kError);
}

TEST(Dialect, HostVariablesAndOperators) {
  // Names are matched whatever their case, so :x and :X share number 1, and the question mark
  // takes the next, 2. The :y stays because it stands inside a literal.
  EXPECT_EQ(dialect::rewrite_host_variables("a = :x And b = ':y' And c = :X Or d = ?",
                                            [](int i) { return "$" + std::to_string(i); }),
            "a = $1 And b = ':y' And c = $1 Or d = $2");
  EXPECT_EQ(dialect::close_up_operators("a ! = 'b ! = c' and d < > e"), "a != 'b ! = c' and d <> e");
  EXPECT_EQ(dialect::classify("  Create Or Replace View v As Select 1"), dialect::Kind::Definition);
  EXPECT_EQ(dialect::classify("Update t Set a = 1"), dialect::Kind::Change);
  EXPECT_EQ(dialect::classify("select 1"), dialect::Kind::Query);
  // The results are compared as exact text, so the blanks that followed the commas in the source
  // are kept. Decode treats two nulls as equal, which = does not, hence IS NOT DISTINCT FROM.
  // SubStr is wrapped in NULLIF because Oracle's empty text is null.
  EXPECT_EQ(
      dialect::rewrite_nvl_decode("Select Decode(Nvl(a, 9), 1, 'x, y', 'z') From t Where SubStr(c, 1, 2) = 'Nvl(b)'"),
      "Select (CASE WHEN (COALESCE(a, 9)) IS NOT DISTINCT FROM ( 1) THEN  'x, y' ELSE  'z' END) From t "
      "Where NULLIF(SubStr(c, 1, 2), '') = 'Nvl(b)'");
  // What stands left of Like is cast as one whole: a dotted name, a call with its arguments, a
  // literal with its doubled quote, or an expression in parentheses. The pattern on the right is
  // not touched, and a "like" within a longer word or a literal is no operator.
  struct Case {
    const char* oracle;
    const char* standard;
  } likes[] = {
      {"Where t.CasteId Like Nvl( :c, '%' )", "Where CAST(t.CasteId AS TEXT) Like Nvl( :c, '%' )"},
      {"SubStr( a.b, 1, 2 ) not like 'x'", "CAST(SubStr( a.b, 1, 2 ) AS TEXT) not like 'x'"},
      {"'it''s (' Like x", "CAST('it''s (' AS TEXT) Like x"},
      {"(a + f(1)) LIKE '2%' And \"Odd\".x Like y",
       "CAST((a + f(1)) AS TEXT) LIKE '2%' And CAST(\"Odd\".x AS TEXT) Like y"},
      {"Select unlike_col, 'a like b' From likes", "Select unlike_col, 'a like b' From likes"},
  };
  for (const auto& c : likes) EXPECT_EQ(dialect::compare_like_as_text(c.oracle), c.standard);
}

// Quotes and comments are read once, by the lexer, for every rewrite.
TEST(Dialect, RewritesLeaveQuotesAndCommentsAlone) {
  struct Case {
    std::string (*rewrite)(const std::string&);
    const char* oracle;
    const char* standard;
  } cases[] = {
      {dialect::close_up_operators, "a ! = b /* c ! = d */ -- e < > f\n", "a != b /* c ! = d */ -- e < > f\n"},
      {dialect::close_up_operators, "a <\n> b", "a <\n> b"},  // only blanks and tabs inside, as before
      {dialect::rewrite_nvl_decode, "Nvl(a, ')') /* Nvl(b, c) */ || nvl (d, '(')",
       "COALESCE(a, ')') /* Nvl(b, c) */ || COALESCE(d, '(')"},
      {dialect::rewrite_nvl_decode, "Nvl(a, b", "Nvl(a, b"},
      {dialect::compare_like_as_text, "x::text Like :p -- a like b", "CAST(x::text AS TEXT) Like :p -- a like b"},
      {dialect::compare_like_as_text, "f(a, ')') Not Like 'x'", "CAST(f(a, ')') AS TEXT) Not Like 'x'"},
      {dialect::compare_like_as_text, "t.like_count = 1", "t.like_count = 1"},
      {dialect::blank_comments, "a /* b */ c -- d\n/*+ hint */", "a   c  \n/*+ hint */"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rewrite(c.oracle), c.standard) << c.oracle;

  // Comments and opening parentheses are passed over to reach the first word. The lone quote
  // inside the next comment must not start a literal, or the Delete after it would be missed; a
  // quoted 'Select' is a literal and no keyword.
  EXPECT_EQ(dialect::classify("-- the codes\n( Select 1 )"), dialect::Kind::Query);
  EXPECT_EQ(dialect::classify("/* ' */ Delete From t"), dialect::Kind::Change);
  EXPECT_EQ(dialect::classify("'Select'"), dialect::Kind::Other);
  std::string name, query;
  ASSERT_TRUE(
      dialect::split_create_or_replace_view("  create or REPLACE view \"My \"\"View\"\"\" as\n select 1", name, query));
  // The name keeps its outer quotes and the doubled ones inside, so it can go back into a
  // statement unchanged. The query starts after the As with its leading blanks and line break
  // dropped.
  EXPECT_EQ(name, "\"My \"\"View\"\"\"");
  EXPECT_EQ(query, "select 1");
  ASSERT_TRUE(dialect::split_create_or_replace_view("Create Or Replace View kova.v As Select 'as'", name, query));
  EXPECT_EQ(name, "kova.v");
  EXPECT_EQ(query, "Select 'as'");
  // "Viewer" must not be taken for the keyword View, and a Create View without Or Replace is not a
  // replacement. In both cases false tells the caller to leave the statement as it is.
  EXPECT_FALSE(dialect::split_create_or_replace_view("Create Or Replace Viewer v As Select 1", name, query));
  EXPECT_FALSE(dialect::split_create_or_replace_view("Create View v As Select 1", name, query));
}

}  // namespace
}  // namespace kova::sql
