// The rows of default values the import creates for every school.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "frame/texts.h"

#include "host/script/runner.h"
#include "schema/schema.h"
#include "tests/legacyload/legacy_fixture.h"

namespace kova {
namespace {

// Runs the import's school insert on a demo district, once per test engine, and reads the result
// back through sessions of its own, so only committed rows count. The fixture gives the district a
// new InitYear, which tells the import's rows from the demo's. Each test brings the database into
// the state it needs, calls insert_school_rows with the box answers in the order they will be
// asked for, and then checks the return value, the logged boxes and the tables. The cases are a
// full run, a refused insert, failing reads and a failing commit.
const char* const kNewYear = "2011-12";

// The demo district, with its district introduced in a year that has no school rows yet.
class SchoolRows : public testing::legacy::ImportFixture {
 protected:
  void create_main(sql::Transaction& session) override {
    schema::DemoOptions options;
    options.schools = 12;
    std::string error;
    ASSERT_EQ(schema::create_demo(session, options, &error), 1) << error;
    testing::run_statements(session, {std::string("Update Kova2k_District Set InitYear = '") + kNewYear + "'"});
  }
  std::string main_name() const override { return "the demo district introduced in a year without school rows"; }

  struct School {
    std::string code, name;
  };
  // The schools in the order the function reads them.
  std::vector<School> schools() {
    sql::Transaction t;
    t.connect({main_url()});
    std::vector<School> all;
    sql::Cursor c = t.open_cursor("Select SCHCODE, SCHNAME From KOVA2K_SCHOOL");
    School s;
    while (c.fetch_into(s.code, s.name) == sql::kSuccess) all.push_back(s);
    return all;
  }

  // The committed rows of the new year, each as column name -> value.
  std::vector<std::map<std::string, Value>> new_year_rows(const std::string& table) {
    sql::Transaction t;
    t.connect({main_url()});
    // Sorting by code lets the first test walk these rows in step with a std::map keyed on the
    // code.
    sql::Cursor c = t.open_cursor("Select * From " + table + " Where AC_YEAR = :y Order By SCHCODE", {kNewYear});
    std::vector<std::map<std::string, Value>> rows;
    Row row;
    while (c.fetch(row) == sql::kSuccess) {
      std::map<std::string, Value> named;
      // Names are put in upper case so that lookups such as row.at("SCHCODE") work whatever case
      // the engine reports.
      for (std::size_t i = 0; i < row.size(); ++i) named[frame::upper(c.columns()[i].name)] = row[i];
      rows.push_back(named);
    }
    return rows;
  }

  int insert_school_rows(const std::vector<std::string>& answers, std::string& out) {
    // The tests expect 0 or 1, so -1 shows that the callback never ran.
    int result = -1;
    out = with_window(answers, [&](legacyload::w_import& w) { result = w.wf_insert_school(); });
    return result;
  }
};

// The engine name becomes the test's suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SchoolRows, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

// The two key columns are left out so that only defaults are compared or counted.
std::set<std::string> columns_holding(const std::map<std::string, Value>& row, const Value& v) {
  std::set<std::string> names;
  for (const auto& [name, value] : row)
    if (value == v && name != "SCHCODE" && name != "AC_YEAR") names.insert(name);
  return names;
}

std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::stringstream s(text);
  for (std::string w; s >> w;) out.insert(w);
  return out;
}

TEST_P(SchoolRows, EverySchoolGetsOneRowOfDefaultsInEachDataTable) {
  std::string out;
  EXPECT_EQ(insert_school_rows({}, out), 1);
  EXPECT_EQ(out.find("box "), std::string::npos) << out;
  EXPECT_EQ(pointers_, (std::vector<ui::Pointer>{ui::Pointer::HourGlass, ui::Pointer::Arrow}));

  std::map<std::string, std::string> name_of;
  for (const auto& s : schools()) name_of[s.code] = s.name;
  // Guards the loops below, which would pass without checking anything if no school were read.
  ASSERT_GE(name_of.size(), 12u);

  // How many columns besides SCHCODE and AC_YEAR each table's new row sets to 0.
  const std::pair<const char*, std::size_t> zeros[] = {
      {"KOVA2K_MASTER", 46},      {"KOVA2K_ENROLAGE", 192},   {"KOVA2K_ENROLAGE2", 112},
      {"KOVA2K_ENRCENTXAM", 160}, {"KOVA2K_DISABILITY", 144}, {"KOVA2K_INCENTIVES", 145},
  };
  for (const auto& [table, zero_columns] : zeros) {
    SCOPED_TRACE(table);
    auto rows = new_year_rows(table);
    // Must stop the test on a mismatch, because rows[i++] below has no bounds check.
    ASSERT_EQ(rows.size(), name_of.size());
    std::size_t i = 0;
    for (const auto& [code, name] : name_of) {
      const auto& row = rows[i++];
      EXPECT_EQ(row.at("SCHCODE"), Value(code));
      EXPECT_EQ(columns_holding(row, Value(0)).size(), zero_columns);
    }
  }
  EXPECT_EQ(new_year_rows("KOVA2K_ENROLAGE2")[0].at("A5GABS"), Value(0));

  // The blank that ends the first literal is needed: the two literals are joined, and ELECTRICYN
  // and BOUNDWALL would otherwise become one word.
  const auto nines = words(
      "RURURB SCHCAT SCHTYPE SCHMGT PPSECTION SCHRESI RESITYPE SHIFTSCH BLDTYPE BLDSTATUS TOILETC TOILETG ELECTRICYN "
      "BOUNDWALL BOOKBANK PGROUND WATER MEDCHECK RAMPSYN");
  for (const auto& row : new_year_rows("KOVA2K_MASTER")) {
    const std::string code = row.at("SCHCODE").as_text();
    SCOPED_TRACE(code);
    EXPECT_EQ(row.at("SCHNAME"), Value(name_of[code]));
    // Both codes are prefixes of the school code: one that starts with 01023 gives 01 here and
    // 01023 below.
    EXPECT_EQ(row.at("BLKCD"), Value(code.substr(0, 2)));
    EXPECT_EQ(row.at("VILCODE"), Value(code.substr(0, 5)));
    // Comparing whole sets catches a column that wrongly holds 9 as well as one that lacks it.
    EXPECT_EQ(columns_holding(row, Value(9)), nines);
    EXPECT_EQ(columns_holding(row, Value("99")), words("MEDINSTR1 MEDINSTR2 MEDINSTR3 MEDINSTR4"));
    for (const auto& empty : words("PINCODE CLCODE PANCHYAT YEARESTD LOWCLASS HIGHCLASS WORKDAYS"))
      EXPECT_TRUE(row.at(empty).is_null()) << empty;
  }
}

TEST_P(SchoolRows, AFailedInsertAsksWhetherToGoOnWithTheNextSchool) {
  const auto all = schools();
  ASSERT_GE(all.size(), 3u);
  const School& refused = all[2];
  // The third school has its master row of the year already.
  testing::run_statements(host_->tran(), {"Insert Into KOVA2K_MASTER (SCHCODE, AC_YEAR) Values ('" + refused.code +
                                          "', '" + kNewYear + "')"});
  // The box texts begin with the engine's words for a key that is there already.
  std::string refusal = script::quote(duplicate_key_prefix());
  // Drops the closing quote, since the engine's message goes on after the prefix and the result is
  // searched for as the start of a longer text.
  refusal.pop_back();
  const std::string master_box = "box information \"Error in Insert in Master\" " + refusal;
  const std::string question =
      "box question " + script::quote("Error in Inserting School: \"" + refused.name + "\"") + " " + refusal;
  // The doubled backslash is meant: the log shows the line break in its escaped form, as a
  // backslash and an r.
  const std::string question_end = "\\rDo you want to continue ?\" default=no -> ";
  struct Case {
    const char* answer;
    int result;
    std::size_t committed_rows;  // of the new year in KOVA2K_ENROLAGE
  } cases[] = {
      {"no", 0, 0},            // stops at once; nothing is committed
      {"yes", 1, all.size()},  // the refused school's other five rows are written too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string out;
    // "ok" closes the master box, and the second answer goes to the question that follows it.
    EXPECT_EQ(insert_school_rows({"ok", c.answer}, out), c.result);
    SCOPED_TRACE(out);
    EXPECT_EQ(testing::legacy::count(out, "box "), 2u);
    auto box = out.find(master_box), asked = out.find(question);
    ASSERT_NE(box, std::string::npos);
    ASSERT_NE(asked, std::string::npos);
    EXPECT_LT(box, asked);
    std::string asked_line = out.substr(asked, out.find('\n', asked) - asked);
    // Start and end are checked apart because the engine's own wording lies between them.
    EXPECT_TRUE(asked_line.ends_with(question_end + c.answer)) << asked_line;
    EXPECT_EQ(new_year_rows("KOVA2K_ENROLAGE").size(), c.committed_rows);
    // The row put in beforehand is committed and counts in both cases: with 12 schools, "yes"
    // gives 11 new rows plus that one, while "no" leaves just that one.
    EXPECT_EQ(new_year_rows("KOVA2K_MASTER").size(), c.result ? all.size() : 1u);
    // After "no" the rows of the schools before the refused one are still pending; they must go
    // before the next case starts.
    host_->tran().rollback();
  }
}

TEST_P(SchoolRows, AFailingReadOfTheYearOrTheSchoolsEndsTheFunction) {
  struct Case {
    const char* statement;
    const char* title;
  } cases[] = {
      {"Drop Table KOVA2K_SCHOOL", "Error in Opening School Cursor"},
      {"Delete From Kova2k_District", "Error in Declaring A School Cursor"},
  };
  // The order matters, as the changes add up. The second case still has no school table, yet
  // expects the other title, which shows that the year is read before the school cursor is opened.
  // Turned round, the missing district row would end both runs first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    testing::run_statements(host_->tran(), {c.statement});
    std::string out;
    EXPECT_EQ(insert_school_rows({"ok"}, out), 0);
    EXPECT_NE(out.find(std::string("box information \"") + c.title + "\""), std::string::npos) << out;
    EXPECT_TRUE(new_year_rows("KOVA2K_MASTER").empty());
  }
}

// Rows the engine refuses at the commit (a deferred reference to nothing,
// pending before the call) are no run through all schools.
TEST_P(SchoolRows, AFailingCommitSaysSoAndReturnsZero) {
  if (GetParam() == "sqlite") testing::run_statements(host_->tran(), {"Pragma foreign_keys = ON"});
  testing::run_statements(host_->tran(), {"Create Table probe_parent (id Numeric(5) Primary Key)",
                                          "Create Table probe_child (id Numeric(5) References probe_parent (id) "
                                          "Deferrable Initially Deferred)"});
  // Run with execute so that the row stays uncommitted; its missing parent is noticed only when
  // the import commits.
  ASSERT_EQ(host_->tran().execute("Insert Into probe_child Values (1)"), sql::kSuccess) << host_->tran().error_text;
  std::string out;
  EXPECT_EQ(insert_school_rows({"ok"}, out), 0);
  EXPECT_NE(out.find("box information \"Error in Committing School Rows\""), std::string::npos) << out;
  host_->tran().rollback();
  EXPECT_TRUE(new_year_rows("KOVA2K_MASTER").empty());
}

}  // namespace
}  // namespace kova
