// Statements whose host variables are hard to tell, run on every engine: the
// session binds, the data window's arguments and the engine's own markers
// must all see the same places, or a value lands in the wrong one.
#include <gtest/gtest.h>

#include "runtime/datawindow/datawindow.h"
#include "runtime/sql/lexer.h"
#include "runtime/sql/named_binds.h"
#include "runtime/sql/sql.h"
#include "tests/sql/every_engine.h"

namespace kova::sql {
namespace {

struct Hostile {
  const char* name;
  const char* sql;
  std::vector<std::string> variables;  // in order of first use
  std::vector<Value> binds;            // one per variable
  const char* result;                  // the one text the query gives
  bool server_only = false;            // the other engines refuse the statement
};

// The table `one` has one row, x = 'v'.
const Hostile kHostile[] = {
    {"names that differ only by letter case are one",
     "Select x || :a || :A || :b From one",
     {"a", "b"},
     {"1", "2"},
     "v112"},
    {"$ and # belong to the name",
     "Select x || :a$b || :a#b || :a From one",
     {"a$b", "a#b", "a"},
     {"1", "2", "3"},
     "v123"},
    {"quoted texts hold none", "Select x || ':a' || :b || 'it''s :c' From one", {"b"}, {"1"}, "v:a1it's :c"},
    {"a quoted name holds none", "Select x || :b As \":a\" From one", {"b"}, {"1"}, "v1"},
    {"comments hold none", "Select /* :a ' */ x || :b -- :c '\n || 'z' From one", {"b"}, {"1"}, "v1z"},
    {"a ? marker is a place of its own", "Select x || ? || :a || ? From one", {"?", "a", "?"}, {"1", "2", "3"}, "v123"},
    {"no space around it", "Select x||:a||x From one", {"a"}, {"1"}, "v1v"},
    {"the server's cast is no host variable", "Select x::text || :a From one", {"a"}, {"1"}, "v1", true},
};

class HostVariables : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(testing::on_server(GetParam()) ? "postgresql" : "sqlite");
    db_ = std::make_unique<testing::EngineDatabase>(GetParam());
    ASSERT_EQ(session_.connect({db_->url}), kSuccess) << session_.error_text;
    ASSERT_EQ(session_.execute("Create Table one (x Varchar(10))"), kSuccess) << session_.error_text;
    ASSERT_EQ(session_.execute("Insert Into one (x) Values (:x)", {Value("v")}), kSuccess) << session_.error_text;
    ASSERT_EQ(session_.commit(), kSuccess) << session_.error_text;
  }

  std::unique_ptr<testing::EngineDatabase> db_;
  Transaction session_;
};

INSTANTIATE_TEST_SUITE_P(Engines, HostVariables, ::testing::ValuesIn(testing::every_engine()),
                         [](const auto& info) { return info.param; });

TEST_P(HostVariables, EveryPartSeesTheSamePlaces) {
  const bool server = testing::on_server(GetParam());
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(std::string(h.name) + ": " + h.sql);
    EXPECT_EQ(lexer::host_variables(h.sql), h.variables);
    std::string text;
    const long rc = session_.select_into(h.sql, h.binds, text);
    if (h.server_only && !server) {
      EXPECT_EQ(rc, kError);
      continue;
    }
    ASSERT_EQ(rc, kSuccess) << session_.error_text;
    EXPECT_EQ(text, h.result);

    // The data window makes its arguments of the same variables and binds them by name.
    std::string error;
    datawindow::Definition grid = datawindow::syntax_from_sql(session_, h.sql, "grid", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(grid.arguments.size(), h.variables.size());
    datawindow::DataWindow dw;
    dw.create(grid);
    dw.set_trans_object(session_);
    ASSERT_EQ(dw.retrieve(h.binds), 1) << dw.error_text();
    EXPECT_EQ(dw.table().rows[0][0].as_text(), h.result);
  }
}

// Values held by name reach the places the session binds, whatever order the
// statement names them in; a name without a value is told.
TEST(NamedBinds, EachVariableTakesTheValueOfItsName) {
  const std::vector<NamedValue> values = {{"tschcd", "0101"}, {"tyear", "2009-10"}, {"tschnm", "A School"}};
  std::vector<std::string> unnamed;
  EXPECT_EQ(binds_by_name("Insert Into t Values (:TYEAR, Substr(:tschcd, 1, 2), ':tschnm', :tschcd)", values, &unnamed),
            (std::vector<Value>{"2009-10", "0101"}));
  EXPECT_TRUE(unnamed.empty());
  EXPECT_EQ(binds_by_name("Select :tschnm, :missing, ? From one", values, &unnamed),
            (std::vector<Value>{"A School", Value(), Value()}));
  EXPECT_EQ(unnamed, (std::vector<std::string>{"missing", "?"}));
}

}  // namespace
}  // namespace kova::sql
