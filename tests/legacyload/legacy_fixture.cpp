// The legacy and main databases of the import tests, and the runner that records the window.
#include "tests/legacyload/legacy_fixture.h"


#include <filesystem>
#include <sstream>

#include "frame/texts.h"
#include "host/script/runner.h"
#include "runtime/os/os.h"
#include "runtime/sql/odbc_backend.h"
#include "schema/schema.h"
#include "runtime/sql/backend.h"

// Builds the two databases an import test needs and drives the import window through a headless
// script runner. SetUp prepares the main database, the host session on it and the legacy path; a
// test then calls make_legacy or use_missing_legacy_file before it runs the window, because the
// data source exists only after one of them. The runner records status texts and pointers, which
// are copied into the fixture for the test to check. The dump functions turn tables into text, so
// that states before and after a run compare as strings.
extern "C" const kova::frame::Module* kova_module();

namespace kova::testing::legacy {

namespace {

// Codes of an earlier import, which a run replaces.
const std::vector<std::string> kOldCodes = {
    "Insert Into Kova2k_District Values ('0000', 'Old District', '1990-91', 4, 'Old State', 7)",
    "Insert Into Kova2k_Block Values ('09', 'Old Block', 'N', '1990-91', 1)",
    "Insert Into Kova2k_Village Values ('09001', 'Old Village', '1990-91', 1, '09', '001')",
    "Insert Into Kova2k_Cluster Values ('0901', 'Old Cluster', '1990-91', 1, '09', '0901')",
    "Insert Into Kova2k_School Values ('0900101', 'Old School', '1990-91', 1, '09001', '01')",
};

const std::vector<std::string> kLegacyTables = {"district", "dblock", "dvillage", "dcluster", "dschool"};

// Rows of the legacy tables. Codes "3", "3001" and "30011" are shorter than
// the parts the main database cuts.
const std::vector<std::string> kLegacyDistrict = {
    "Insert Into district Values ('Kalyanpur District', '1996-97', 5, 'Demo State')",
    "Insert Into dblock Values ('Kalyanpur', '01', 'N', '1996-97')",
    "Insert Into dblock Values ('Śāntinagar', '02', 'Y', '1996-97')",
    "Insert Into dblock Values ('D''Souza Nagar', '3', Null, '1997-98')",
    "Insert Into dvillage Values ('Rampur', '01001', '01', '1996-97')",
    "Insert Into dvillage Values ('Kālīghāṭ', '02001', '02', '1996-97')",
    "Insert Into dvillage Values ('Chandpur', '3001', '3', '1997-98')",
    "Insert Into dvillage Values ('Devgarh', '3', '3', '1997-98')",
    "Insert Into dcluster Values ('0101', 'CRC Rampur', '1996-97')",
    "Insert Into dcluster Values ('31', 'CRC Chandpur', '1997-98')",
    "Insert Into dschool Values ('0100101', 'Govt. Primary School Rampur', '01001', '01', '1996-97')",
    "Insert Into dschool Values ('300101', 'Govt. Middle School Chandpur', '3001', '3', '1997-98')",
    "Insert Into dschool Values ('30011', 'Chandpur Girls'' School', '3001', '3', '1997-98')",
};

// The headless front end, noting every status text and pointer the window shows.
class RecordingRunner : public script::Runner {
 public:
  using script::Runner::Runner;
  // A text equal to the last one noted is dropped, so repeated change notices for the same st_mess
  // text count once. The same text returning after a different one is noted again.
  void changed(ui::Window&, ui::Control* c) override {
    if (c && c->name() == "st_mess" && (status_texts.empty() || status_texts.back() != c->text()))
      status_texts.push_back(c->text());
  }
  void pointer_changed(ui::Pointer p) override { pointers.push_back(p); }
  std::vector<std::string> status_texts;
  std::vector<ui::Pointer> pointers;
};

}  // namespace

// Dumps follow this order, and the expected text kImported in the window tests is written in it,
// so reordering the names breaks those comparisons.
const std::vector<std::string> kCodeTables = {"Kova2k_District", "Kova2k_Block", "Kova2k_Village", "Kova2k_Cluster",
                                              "Kova2k_School"};

// Matches do not overlap: "aa" occurs once in "aaa". The piece must not be empty, because the
// search moves on by its length.
std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// Reads over a session of its own, so uncommitted work of the host session does not show. Failures
// are returned as text within the dump, where a comparison exposes them. Each table needs at least
// two columns for the sort.
std::string dump_tables(const std::string& url, const std::vector<std::string>& tables) {
  sql::Transaction t;
  if (t.connect({url}) != sql::kSuccess) return "cannot connect: " + t.error_text;
  std::string out;
  for (const auto& table : tables) {
    out += table + "\n";
    sql::Cursor c = t.open_cursor("Select * From " + table + " Order By 1, 2");
    Row row;
    while (c.fetch(row) == sql::kSuccess) {
      std::string line;
      for (const auto& v : row) line += (line.empty() ? "" : "|") + (v.is_null() ? std::string("null") : v.as_text());
      out += "  " + line + "\n";
    }
    // The fetch loop ends both after the last row and on an error; only the result code tells a
    // short table from a broken read.
    if (t.result_code == sql::kError) out += "  error: " + t.error_text + "\n";
  }
  return out;
}

void ImportFixture::create_main(sql::Transaction& session) {
  std::string error;
  ASSERT_EQ(schema::create_main_schema(session, &error), 1) << error;
  run_statements(session, kOldCodes);
}

void ImportFixture::SetUp() {
  ASSERT_TRUE(LegacyDsn::driver_installed()) << "the SQLite ODBC driver (libsqliteodbc) is needed";
  KOVA_SKIP_WITHOUT_ENGINE(GetParam());
  // The main database each fixture makes, made once for the test program; each test works on a copy of it.
  const auto fill = [this](const std::string& url) {
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({url, "", "", true}), sql::kSuccess) << setup.error_text;
    create_main(setup);
  };
  // The shared database is kept under main_name(), so a fixture that overrides create_main with
  // other contents needs a name of its own too.
  main_ = std::make_unique<TestDatabase>(GetParam(), shared_database(main_name(), GetParam(), fill));
  // Opened on this test's copy, so main_ has to exist first. Members are destroyed in reverse
  // order, which ends this session before its database goes.
  host_ = std::make_unique<HostSession>(main_url());
  legacy_ = os::map_path("C:\\Kova2096\\Kova96.Db");
  modules_.add_linked(kova_module());
}

std::string ImportFixture::duplicate_key_prefix() const {
  return sqlite() ? "UNIQUE constraint failed: " : "ERROR:  duplicate key value violates unique constraint ";
}

std::string ImportFixture::refusal_text(const std::string& message) const {
  return sqlite() ? message : "ERROR:  " + message;
}

// SQLite takes the condition in the trigger's When clause; the server needs a function holding the
// test, created before the trigger that names it. The message is pasted into a quoted literal, so
// it must contain no single quote, and no percent sign either, which Raise Exception reads as a
// placeholder.
std::vector<std::string> ImportFixture::refuse_inserts(const std::string& name, const std::string& table,
                                                       const std::string& condition, const std::string& message) const {
  if (sqlite())
    return {"Create Trigger " + name + " Before Insert On " + table + " When " + condition +
            " Begin Select Raise(Abort, '" + message + "'); End"};
  return {"Create Function " + name + "() Returns trigger Language plpgsql As $$ Begin If " + condition +
              " Then Raise Exception '" + message + "'; End If; Return New; End $$",
          "Create Trigger " + name + " Before Insert On " + table + " For Each Row Execute Function " + name + "()"};
}

// A test may register its own "odbc" backend, as the one with a failing read does; registering the
// real one again keeps that from reaching the next test.
void ImportFixture::TearDown() { sql::register_backend("odbc", sql::make_odbc_backend); }

// Can be called repeatedly in one test: the data source is dropped and the file removed first, so
// each call starts from an empty file.
void ImportFixture::make_legacy(const std::vector<std::string>& more) {
  dsn_.reset();
  std::filesystem::remove(legacy_);
  std::filesystem::create_directories(std::filesystem::path(legacy_).parent_path());
  sql::Transaction t;
  ASSERT_EQ(t.connect({"sqlite:" + legacy_, "", "", true}), sql::kSuccess) << t.error_text;
  std::string error;
  ASSERT_EQ(schema::create_legacy_schema(t, &error), 1) << error;
  run_statements(t, kLegacyDistrict);
  run_statements(t, more);
  t.disconnect();
  dsn_ = std::make_unique<LegacyDsn>(legacy_);
}

void ImportFixture::use_missing_legacy_file() {
  dsn_.reset();
  std::filesystem::remove(legacy_);
  dsn_ = std::make_unique<LegacyDsn>(legacy_);
}

// An import that was kept leaves its own rows, so the tables are emptied before the old codes go
// in; otherwise keys such as district '0000' would collide.
void ImportFixture::restore_old_codes() {
  sql::Transaction t;
  ASSERT_EQ(t.connect({main_url()}), sql::kSuccess) << t.error_text;
  for (const auto& table : kCodeTables) ASSERT_EQ(t.execute("Delete From " + table), sql::kSuccess) << t.error_text;
  run_statements(t, kOldCodes);
}

void ImportFixture::set_school_data(bool present) {
  auto& t = host_->tran();
  t.execute("Delete From Kova2k_Master");
  if (present)
    t.execute("Insert Into Kova2k_Master (SchCode, Ac_Year, SchName) Values ('0100101', '2009-10', 'Rampur School')");
  // Without the commit, dump_tables would not see the change from its own session.
  ASSERT_EQ(t.commit(), sql::kSuccess) << t.error_text;
}

std::string ImportFixture::run(const std::string& script) {
  std::ostringstream out;
  std::istringstream in(script);
  RecordingRunner runner(modules_, out);
  // A non-fatal check, since GoogleTest's ASSERT macros cannot be used in a function that returns
  // a value; the recordings are therefore copied even after a failed script.
  EXPECT_EQ(runner.run(in), 0) << out.str();
  status_texts_ = runner.status_texts;
  pointers_ = runner.pointers;
  return out.str();
}

// The window belongs to the local runner, so work must not keep a reference to it. Only pointers_
// is refreshed here; status_texts_ stays as the last run left it.
std::string ImportFixture::with_window(const std::vector<std::string>& answers,
                                       const std::function<void(legacyload::w_import&)>& work) {
  std::ostringstream out;
  RecordingRunner runner(modules_, out);
  try {
    runner.run_line("open w_import");
    for (const auto& a : answers) runner.run_line("answer " + a);
    // Null both when no window is open and when the open one is of another type.
    auto* window = dynamic_cast<legacyload::w_import*>(runner.window());
    if (!window)
      ADD_FAILURE() << "w_import did not open\n" << out.str();
    else
      work(*window);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << "\n" << out.str();
  }
  pointers_ = runner.pointers;
  return out.str();
}

std::string ImportFixture::code_tables_exact() {
  sql::Transaction t;
  if (t.connect({main_url()}) != sql::kSuccess) return "cannot connect: " + t.error_text;
  std::string out;
  for (const auto& table : kCodeTables) {
    // On the server the alias t stands for the whole row, which the cast writes as one text.
    std::string select = "Select Cast(t As Text) From " + table + " t Order By 1";
    if (sqlite()) {
      std::string columns;
      // Builds one expression from the column names: for columns a and b it is quote(a) || '|' ||
      // quote(b). quote() keeps the number 4 apart from the text '4' and writes null as a word,
      // where a bare null would make the whole line null.
      sql::Cursor names = t.open_cursor("Select name From pragma_table_info(:t) Order By cid", {table});
      for (std::string name; names.fetch_into(name) == sql::kSuccess;)
        columns += (columns.empty() ? "quote(" : " || '|' || quote(") + name + ")";
      select = "Select " + columns + " From " + table + " Order By 1";
    }
    out += table + "\n";
    sql::Cursor rows = t.open_cursor(select);
    for (std::string line; rows.fetch_into(line) == sql::kSuccess;) out += "  " + line + "\n";
    if (t.result_code == sql::kError) out += "  error: " + t.error_text + "\n";
  }
  return out;
}

// Reads the file directly rather than through the ODBC data source, so the check does not depend
// on the driver under test.
std::string ImportFixture::legacy_dump() { return dump_tables("sqlite:" + legacy_, kLegacyTables); }

}  // namespace kova::testing::legacy
