// An export run reads the database at one moment: a change another session
// commits while it runs shows in none of its later files, and the run
// writes nothing to the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fmtexport/catalogue.h"
#include "tests/fmtexport/export_session.h"
#include "tests/fmtexport/direct_run.h"

namespace kova {
namespace {

using testing::contains;

// The demo district on an engine, and how its file keeps its journal on the
// embedded one: WAL lets another session commit under the run's snapshot,
// a rollback journal makes that commit wait for the run.
struct Setting {
  const char* engine;
  const char* journal_mode;  // for the embedded engine; null on the server
};

class OneMoment : public testing::DemoExport, public ::testing::WithParamInterface<Setting> {
 protected:
  std::string engine() const override { return GetParam().engine; }

  void SetUp() override {
    testing::DemoExport::SetUp();
    if (IsSkipped() || HasFatalFailure() || !GetParam().journal_mode) return;
    sql::Transaction t;
    ASSERT_EQ(t.connect({db_->url()}), sql::kSuccess) << t.error_text;
    std::string mode;
    sql::Cursor c = t.open_cursor(std::string("PRAGMA journal_mode = ") + GetParam().journal_mode);
    ASSERT_EQ(c.fetch_into(mode), sql::kSuccess) << t.error_text;
    ASSERT_EQ(lower_case(mode), GetParam().journal_mode);
  }

  // The rows the Teacher query gives now, and those of its file (as
  // Python's csv module reads them).
  long teacher_query_rows() {
    datawindow::DataWindow dw(&fmtexport::catalogue());
    dw.set_data_object("d2_kova2k_teacher");
    dw.set_trans_object(host_->tran());
    return dw.retrieve({"2009-10", Value()});
  }
  long teacher_file_rows() {
    const std::string out = read_back({{"csv", (export_folder() / "Teacher.CSV").string()}}).at(0);
    return static_cast<long>(std::count(out.begin(), out.end(), '\n')) - 1;
  }

  long teachers() {
    long n = -1;
    EXPECT_EQ(host_->tran().select_into("Select Count(*) From Kova2k_Teacher Where Ac_Year = '2009-10'", {}, n),
              sql::kSuccess)
        << host_->tran().error_text;
    return n;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, OneMoment,
                         ::testing::Values(Setting{"sqlite", "wal"}, Setting{"sqlite", "delete"},
                                           Setting{"postgresql", nullptr}),
                         [](const auto& info) {
                           return std::string(info.param.engine) +
                                  (info.param.journal_mode ? std::string("_") + info.param.journal_mode : "");
                         });

TEST_P(OneMoment, AChangeCommittedDuringTheRunShowsInNoLaterFile) {
  const long before = teachers(), rows_before = teacher_query_rows();
  ASSERT_GT(before, 0);
  // Once Master is written, another session removes every teacher; Teacher
  // comes two queries later.
  bool changed = false;
  long commit = sql::kSuccess;
  std::string commit_error;
  const auto after_master = [&](const frame::RunProgress& p) {
    if (changed || !contains(p.saved, "\\Master.CSV")) return;
    changed = true;
    sql::Transaction other;
    ASSERT_EQ(other.connect({db_->url()}), sql::kSuccess) << other.error_text;
    ASSERT_EQ(other.execute("Delete From Kova2k_Teacher"), sql::kSuccess) << other.error_text;
    commit = other.commit();
    commit_error = other.error_text;
    other.rollback();
  };
  const frame::RunOutcome run = testing::run_directly(host_->tran(), testing::csv_request(), after_master).result.outcome;
  ASSERT_TRUE(changed);
  EXPECT_TRUE(run.succeeded()) << run.summary();
  EXPECT_EQ(teacher_file_rows(), rows_before) << "the teachers at the run's start";

  if (GetParam().journal_mode && std::string(GetParam().journal_mode) == "delete") {
    // The run's read lock holds every other commit until the busy timeout.
    EXPECT_EQ(commit, sql::kError);
    EXPECT_TRUE(contains(commit_error, "locked")) << commit_error;
    EXPECT_EQ(teachers(), before);
  } else {
    EXPECT_EQ(commit, sql::kSuccess) << commit_error;
    EXPECT_EQ(teachers(), 0) << "the change is in, after the run";
    // The next run shows it: the table is there, without rows.
    const frame::RunOutcome next = testing::run_directly(host_->tran(), testing::csv_request()).result.outcome;
    EXPECT_EQ(teacher_file_rows(), 0);
    EXPECT_NE(std::find(next.without_rows.begin(), next.without_rows.end(), "Teacher"), next.without_rows.end());
  }
}

// The session's read-only transaction refuses a change and ends with a
// rollback; the session takes changes again after it.
TEST_P(OneMoment, TheReadOnlyTransactionRefusesChanges) {
  sql::Transaction& t = host_->tran();
  const char* const change = "Update Kova2k_Teacher Set TchName = 'x' Where 1 = 0";
  ASSERT_EQ(t.execute(change), sql::kSuccess) << t.error_text;
  EXPECT_EQ(t.begin_read_only(), sql::kError) << "a transaction is open";
  EXPECT_TRUE(contains(t.error_text, "A transaction is open")) << t.error_text;
  ASSERT_EQ(t.commit(), sql::kSuccess) << t.error_text;

  ASSERT_EQ(t.begin_read_only(), sql::kSuccess) << t.error_text;
  EXPECT_EQ(t.execute(change), sql::kError);
  EXPECT_TRUE(contains(lower_case(t.error_text), "read")) << t.error_text;
  EXPECT_EQ(teachers() > 0, true) << "it still reads";
  ASSERT_EQ(t.rollback(), sql::kSuccess) << t.error_text;
  EXPECT_EQ(t.execute(change), sql::kSuccess) << t.error_text;
  EXPECT_EQ(t.commit(), sql::kSuccess) << t.error_text;
}

}  // namespace
}  // namespace kova
