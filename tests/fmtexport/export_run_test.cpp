// The export run without its window, as the export command and the
// benchmark call it: what a request reads and writes on each engine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fmtexport/catalogue.h"
#include "tests/fmtexport/direct_run.h"
#include "tests/fmtexport/export_session.h"

namespace kova {
namespace {

using testing::csv_request;
using testing::run_directly;

class ExportRun : public testing::DemoExport, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string engine() const override { return GetParam(); }

  testing::DirectRun run(const fmtexport::ExportRequest& request) {
    testing::DirectRun r = run_directly(host_->tran(), request);
    EXPECT_TRUE(r.result.outcome.ran);
    return r;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, ExportRun, ::testing::ValuesIn(kova::testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(ExportRun, AChosenBlockLimitsTheQueriesButNotTheCodeTables) {
  ASSERT_TRUE(run(csv_request()).result.outcome.succeeded());
  const long all_villages = csv_rows("Village.CSV"), all_subjects = csv_rows("ENRBYSUBJECTGRP.CSV");
  fmtexport::ExportRequest block = csv_request();
  block.block = "02";
  ASSERT_TRUE(run(block).result.outcome.succeeded());
  EXPECT_EQ(csv_rows("Village.CSV"), all_villages);
  EXPECT_EQ(csv_rows("Master.CSV"), rows_of("master", {"2009-10", "02"}));
  EXPECT_LT(csv_rows("Master.CSV"), rows_of("master", {"2009-10", Value()}));
  EXPECT_EQ(csv_rows("ENRBYSUBJECTGRP.CSV"), count("Select Count(*) From Kova2k_ENRBYSUBJECTGRP Where Ac_Year = "
                                                   "'2009-10' And SubStr( SchCode, 1, 2 ) = '02'"));
  EXPECT_LT(csv_rows("ENRBYSUBJECTGRP.CSV"), all_subjects);
}

// Each step in order: the files of the plan, the failed ones in their places
// with the reason the file could not be written; the run goes on.
TEST_P(ExportRun, AFileThatCannotBeWrittenGivesOneLineInItsPlaceAndTheRunGoesOn) {
  std::filesystem::create_directories(export_folder() / "Master.CSV");
  std::filesystem::create_directories(export_folder() / "Incentives09_Type2.CSV");
  const std::vector<std::string> planned = testing::planned_files(host_->tran(), csv_request());
  const testing::DirectRun r = run(csv_request());
  ASSERT_EQ(r.steps.size(), planned.size());
  const std::string folder = "C:\\Kova2001\\KovaAsst\\Export\\";
  for (std::size_t i = 0; i < planned.size(); ++i) {
    SCOPED_TRACE(planned[i]);
    EXPECT_EQ(r.steps[i].entry, static_cast<int>(i + 1));
    EXPECT_EQ(r.steps[i].entries, static_cast<int>(planned.size()));
    if (planned[i] == "Master.CSV" || planned[i] == "Incentives09_Type2.CSV") {
      const std::string base = planned[i].substr(0, planned[i].find('.'));
      const std::string line = "Error in exporting " + std::string(base == "Master" ? "" : folder) + base +
                               " table into .CSV: " + r.steps[i].reason;
      EXPECT_EQ(r.steps[i].failure, line);
      EXPECT_GT(r.steps[i].reason.size(), 5u);
      EXPECT_TRUE(r.steps[i].saved.empty());
    } else {
      EXPECT_EQ(r.steps[i].saved, folder + planned[i]);
    }
  }
  EXPECT_EQ(r.result.outcome.files_written, static_cast<int>(planned.size()) - 2);
  EXPECT_EQ(r.result.stop, fmtexport::Stop::None);
}

// What a killed run left beside its files (its temporaries, named after the
// process that wrote them) is removed by the next run; a run still going
// keeps its own.
TEST_P(ExportRun, TheTemporariesOfAKilledRunAreRemovedByTheNext) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  std::filesystem::create_directories(export_folder());
  const auto stale = export_folder() / (".Teacher.CSV.kova-" + std::to_string(gone) + "-1.tmp");
  const auto running = export_folder() / (".Teacher.CSV.kova-" + std::to_string(getpid()) + "-2.tmp");
  std::ofstream(stale) << "half a file of the district";
  std::ofstream(running) << "a file being written";
  ASSERT_TRUE(run(csv_request()).result.outcome.succeeded());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(export_folder() / "Teacher.CSV"));
}

// A cell the type cannot hold, in the last school of the year, refuses that
// table's file after the rows before it were written (on the server, as they
// came): the older file stays whole, the line says which cell, and the
// tables after it are retrieved and written on the same session.
TEST_P(ExportRun, ATableTheTypeCannotHoldIsListedAndTheRunGoesOn) {
  // The last of the schools the file lists: those with codes of every kind.
  const std::string last_school =
      " Where Ac_Year = '2009-10' And SchCode = (Select Max(m.SchCode) From Kova2k_Master m Join Kova2k_Resitype r On "
      "m.ResiType = r.ResiType_Id Join Kova2k_SchCat c On m.SchCat = c.SchCat_Id Join Kova2k_SchMgt g On m.SchMgt = "
      "g.SchMgt_Id Where m.Ac_Year = '2009-10')";
  if (engine() == "postgresql")
    testing::run_statements(host_->tran(), {"Update Kova2k_Master Set DistHQ = 'NaN'" + last_school});
  else
    testing::run_statements(host_->tran(), {"PRAGMA ignore_check_constraints = ON",
                                            "Update Kova2k_Master Set DistHQ = 9e999" + last_school});
  std::filesystem::create_directories(export_folder());
  std::ofstream(export_folder() / "Master.CSV") << "older file";
  const std::vector<std::string> planned = testing::planned_files(host_->tran(), csv_request());
  const testing::DirectRun r = run(csv_request());
  const std::vector<std::string> failures = r.failures();
  ASSERT_EQ(failures.size(), 1u);
  const std::string& failure = failures[0];
  EXPECT_EQ(failure.rfind("Error in exporting Master table into .CSV: DISTHQ, row ", 0), 0u) << failure;
  EXPECT_NE(failure.find(": the number is not finite"), std::string::npos) << failure;
  EXPECT_EQ(r.result.outcome.files_written, static_cast<int>(planned.size()) - 1);
  EXPECT_EQ(r.result.stop, fmtexport::Stop::None);
  EXPECT_EQ(testing::read_file(export_folder() / "Master.CSV"), "older file");
  EXPECT_EQ(csv_rows("Bldeqp09.CSV"), rows_of("bldeqp09", {"2009-10", Value()}));
}

TEST_P(ExportRun, CasteAndSupplementaryOptions) {
  fmtexport::ExportRequest request = csv_request();
  request.all_castes = request.supplementary = true;
  const testing::DirectRun r = run(request);
  ASSERT_TRUE(r.result.outcome.succeeded()) << r.result.outcome.summary();
  auto files = exported_files();
  // A null caste id is listed as 0, so it adds no file of its own.
  for (int caste = 0; caste <= 5; ++caste)
    EXPECT_TRUE(files.count("EnrAgeByCaste_Caste" + std::to_string(caste) + ".CSV")) << caste;
  EXPECT_FALSE(files.count("EnrAgeByCaste_Caste6.CSV"));
  for (const char* s :
       {"suppvar", "suppvarentry1to50", "suppvarentry51to100", "suppvarentry101to150", "suppvarentry151to200"})
    EXPECT_TRUE(files.count(std::string(s) + ".CSV")) << s;
  EXPECT_EQ(csv_rows("EnrAgeByCaste_Caste3.CSV"), rows_of("enragebycaste", {"2009-10", Value(), 3}));
}

TEST_P(ExportRun, QuotedYearAndFailedRetrievalAreHandled) {
  // A year holding a quote is data, not part of a statement.
  testing::run_statements(
      host_->tran(),
      {"Insert Into Kova2k_Master (SchCode, Ac_Year, SchName, SchCat, SchMgt, ResiType) Select SchCode, "
       "'2011''12', SchName, SchCat, SchMgt, ResiType From Kova2k_Master Where Ac_Year = '2009-10' And SchCode = "
       "(Select Min(SchCode) From Kova2k_Master)",
       "Insert Into Kova2k_ENRBYSUBJECTGRP (SchCode, Ac_Year, SubjectGrp) Values ('01001000101', '2011''12', 1)",
       "Drop Table Kova2k_MDM"});
  const testing::DirectRun r = run(csv_request("2011'12"));
  EXPECT_EQ(csv_rows("Master.CSV"), 1);
  EXPECT_EQ(csv_rows("ENRBYSUBJECTGRP.CSV"), 1);
  // A query that fails is listed with the engine's reason; an empty one is not.
  EXPECT_EQ(r.failures(), std::vector<std::string>{"Error in retrieving MDM: " + missing_table("Kova2k_MDM")});
  EXPECT_EQ(r.result.stop, fmtexport::Stop::None);
}

// A list of values that cannot be read is one entry of the run, listed as
// one failure in its place: the files written and the tables failed add up
// to the entries, and every step's number runs on from the last.
TEST_P(ExportRun, AListThatCannotBeReadIsOneEntryAndOneFailure) {
  testing::run_statements(host_->tran(), {"Drop Table Kova2k_EnrAgeByCaste", "Drop Table Kova2k_Incentives09"});
  fmtexport::ExportRequest request = csv_request();
  request.all_castes = true;
  const testing::DirectRun r = run(request);
  EXPECT_EQ(r.failures(), (std::vector<std::string>{
                              "Error in retrieving EnrAgeByCaste: " + missing_table("Kova2k_EnrAgeByCaste"),
                              "Error in retrieving incentives09: " + missing_table("Kova2k_Incentives09"),
                          }));
  const frame::RunOutcome& outcome = r.result.outcome;
  EXPECT_EQ(outcome.files_written + static_cast<int>(outcome.failures.size()), r.result.entries)
      << outcome.summary() << " Of " << r.result.entries;
  ASSERT_EQ(r.steps.size(), static_cast<std::size_t>(r.result.entries));
  for (std::size_t i = 0; i < r.steps.size(); ++i) {
    EXPECT_EQ(r.steps[i].entry, static_cast<int>(i + 1));
    EXPECT_EQ(r.steps[i].entries, r.result.entries);
  }
  EXPECT_EQ(r.result.stop, fmtexport::Stop::None);
}

}  // namespace
}  // namespace kova
