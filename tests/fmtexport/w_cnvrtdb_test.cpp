// The export window on each engine: its lists, the run and the files it writes.
#include <gtest/gtest.h>

#include <regex>

#include "fmtexport/catalogue.h"
#include "frame/frame.h"
#include "host/script/runner.h"
#include "tests/fmtexport/direct_run.h"
#include "tests/fmtexport/export_session.h"
#include "tests/fmtexport/window_run.h"

namespace kova {
namespace {

using testing::contains;
using testing::kCsvItem;

// One test body, every engine.
class ExportWindow : public testing::DemoExport, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string engine() const override { return GetParam(); }

  std::set<std::string> with_extension(const std::vector<std::string>& bases, const std::string& extension) {
    std::set<std::string> names;
    for (const auto& b : bases) names.insert(b + "." + extension);
    return names;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, ExportWindow, ::testing::ValuesIn(kova::testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(ExportWindow, OpeningListsTheYearsAndAYearFillsTheBlocks) {
  std::string out = host_->run(
      "open w_cnvrtdb\nshow window\nshow ddlb_year\nshow ddlb_1\nshow cb_ok\n"
      "select ddlb_year 2010-11\nshow ddlb_blk\nshow cb_ok\nselect ddlb_year 2009-10\nshow ddlb_blk\n");
  std::string formats;
  for (const auto& f : fmtexport::export_formats()) formats += (formats.empty() ? "" : ", ") + script::quote(f.item);
  // In order: the window as it opens, then the blocks of each year picked. The
  // block list is sorted, so the fixed item comes first and is selected; the
  // fourth block comes with the second year.
  EXPECT_EQ(testing::lines_starting(out, {"w_cnvrtdb:", "ddlb_year:", "ddlb_1:", "cb_ok:", "ddlb_blk:"}),
            (std::vector<std::string>{
                "w_cnvrtdb: title=\"Export data ( other formats )\" status=\"\" pointer=arrow focus=ddlb_1",
                "ddlb_year: enabled=yes visible=yes selected=0 items=[2009-10, 2010-11]",
                "ddlb_1: enabled=yes visible=yes selected=0 items=[" + formats + "] focused",
                "cb_ok: text=Ok enabled=no visible=yes",
                "ddlb_blk: enabled=yes visible=yes selected=1 \"00 - All Blocks\" items=[\"00 - All Blocks\", "
                "\"01 - Kalyanpur\", \"02 - Śāntinagar\", \"03 - D'Souza Nagar\", \"04 - Nīlgiri Pahāḍ\"] focused",
                "cb_ok: text=Ok enabled=yes visible=yes",
                "ddlb_blk: enabled=yes visible=yes selected=1 \"00 - All Blocks\" items=[\"00 - All Blocks\", "
                "\"01 - Kalyanpur\", \"02 - Śāntinagar\", \"03 - D'Souza Nagar\"] focused",
            }))
      << out;
  EXPECT_TRUE(contains(formats, "\"1 - Comma Seperated Value ( .CSV )\", \"2 - dBASE-III format ( .Dbf )\""));
  EXPECT_TRUE(contains(formats,
                       "\"12 - Windows Metafile format ( .Wmf )\", \"13 - Microsoft Excel 2007 workbook ( .Xlsx )\""));

  // The view is re-created at every opening.
  Row count;
  EXPECT_EQ(host_->tran().select_into("Select Count(*) From Kova2k_V_Enrolment09_Total", {}, count), sql::kSuccess)
      << host_->tran().error_text;
}

TEST_P(ExportWindow, AnEmptyMasterLeavesNoYearsButTheViewIsMade) {
  std::string out = host_->run(
      "sql \"Delete From Kova2k_Master\"\nsql \"Drop View Kova2k_V_Enrolment09_Total\"\nopen w_cnvrtdb\nshow "
      "ddlb_year\n"
      "show cb_ok\n");
  EXPECT_TRUE(contains(out, "ddlb_year: enabled=yes visible=yes selected=0 items=[]")) << out;
  EXPECT_TRUE(contains(out, "cb_ok: text=Ok enabled=no")) << out;
  EXPECT_EQ(
      count("Select Count(*) From Kova2k_V_Enrolment09_Total"),
      count("Select Count(*) From (Select Distinct SchCode, Ac_Year From Kova2k_Enrolment09 Where ITEMIDGROUP = 1) "
            "school_years"));
}

// The file is the user's: any SQLite client reads the view the window made.
TEST_P(ExportWindow, OtherSqliteClientsReadTheView) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "a server's views are read through the server";
  host_->run("open w_cnvrtdb\n");
  const std::string path = db_->url().substr(std::string("sqlite:").size());
  const std::string query = "Select Count(*), Sum(Tot1To8B) From Kova2k_V_Enrolment09_Total";
  Row ours;
  ASSERT_EQ(host_->tran().select_into(query, {}, ours), sql::kSuccess) << host_->tran().error_text;
  const std::string expected = ours.at(0).as_text() + "|" + ours.at(1).as_text() + "\n";
  std::string out, err;
  EXPECT_EQ(testing::run_process({"sqlite3", path, query}, &out, &err), 0) << err;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(
      testing::run_process({testing::kPython, "-c",
                            "import sqlite3, sys; r = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone(); "
                            "print('%s|%s' % r)",
                            path, query},
                           &out, &err),
      0)
      << err;
  EXPECT_EQ(out, expected);
}

TEST_P(ExportWindow, YearsWithoutBlocksAndTheEmptyYear) {
  testing::run_statements(host_->tran(), {"Insert Into Kova2k_Master (SchCode, Ac_Year) Values ('x', '1999-00')",
                                          "Insert Into Kova2k_Master (SchCode, Ac_Year) Values ('x', ' ')"});
  std::string out = host_->run(
      "open w_cnvrtdb\nselect ddlb_year 1999-00\nshow ddlb_blk\nshow cb_ok\n"
      "answer ok\nselect ddlb_year \" \"\nshow ddlb_blk\nshow ddlb_year\n");
  // In order: the one block item of a year without blocks, selected, with "Ok"; the empty year's box; the
  // block list as it was, no longer focused, and the focus back on the year.
  // (The years come in the engine's order.)
  std::vector<std::string> shown = testing::lines_starting(out, {"ddlb_blk:", "cb_ok:", "box ", "ddlb_year:"});
  ASSERT_EQ(shown.size(), 5u) << out;
  EXPECT_TRUE(std::regex_match(shown.back(), std::regex("ddlb_year: enabled=yes visible=yes selected=[1-4] \" \" "
                                                        "items=\\[.*\\] focused")))
      << shown.back();
  shown.pop_back();
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "ddlb_blk: enabled=yes visible=yes selected=1 \"00 - All Blocks\" items=[\"00 - All Blocks\"] "
                       "focused",
                       "cb_ok: text=Ok enabled=yes visible=yes",
                       "box information \"Export data to other formats\" \"Academic year not selected.\" -> ok",
                       "ddlb_blk: enabled=yes visible=yes selected=1 \"00 - All Blocks\" items=[\"00 - All Blocks\"]",
                   }))
      << out;
}

TEST_P(ExportWindow, OkAsksForAFormatThenForConfirmation) {
  std::string out = host_->run(
      "open w_cnvrtdb\nselect ddlb_year 2009-10\nanswer ok\nclick cb_ok\n"
      "select ddlb_1 \"9 - Tab-separated columns ( .Txt )\"\nanswer no\nclick cb_ok\nshow st_fname\nshow lb_tbls\n");
  // In order: no format yet, then the question answered No, after which the window is as it was.
  EXPECT_EQ(testing::lines_starting(out, {"box ", "st_fname:", "lb_tbls:"}),
            (std::vector<std::string>{
                "box information \"Export data to other formats\" "
                "\"Select a format to which you want to export the data.\" -> ok",
                "box question \"Export data to other formats\" "
                "\"Are You sure to export data into selected format ?\" default=yes -> no",
                "st_fname: text=\"Saving as: \" enabled=yes visible=yes",
                "lb_tbls: enabled=yes visible=yes selected=0 items=[]",
            }))
      << out;
  EXPECT_TRUE(testing::DemoExport::exported_files().empty());

  // After a run, No leaves its outcome on show.
  out = run_export(kCsvItem, "00 - All Blocks", "", "answer ok\nanswer no\nclick cb_ok\n");
  EXPECT_TRUE(contains(out, "st_fname: text=\"Exporting of data ( other formats ) process over.\"")) << out;
}

TEST_P(ExportWindow, ARunWritesOneFilePerTableAndQuery) {
  ASSERT_FALSE(std::filesystem::exists(export_folder()));
  std::string out = run_export(kCsvItem);
  const std::vector<std::string> planned = testing::planned_files(host_->tran(), testing::csv_request());
  // One caste file without the option; one incentive file per type with rows.
  EXPECT_EQ(planned.size(), 36u);
  EXPECT_EQ(exported_files(), std::set<std::string>(planned.begin(), planned.end()))
      << "the missing export folder is created";
  // From the click on, in order: the closing box after the run, then what the window shows.
  // The status line names each real file as it is saved, after collecting each built table's definition.
  std::string steps;
  for (const auto& f : fmtexport::expand(host_->tran(), fmtexport::make_plan(testing::csv_request()))) {
    if (f.file.object.empty()) steps += "status \"Collecting Database Information for User 'KOVA'\"\n";
    steps += "status \"Saving as " + os::map_path("C:\\Kova2001\\KovaAsst\\Export\\" + f.file.base + ".CSV") + "\"\n";
  }
  const std::string closing = out.substr(out.find("click cb_ok\n"));
  EXPECT_EQ(std::regex_replace(closing, std::regex("Time Elapsed :- [0-9]+(\\.[0-9]+)? Sec\\."), "Time Elapsed :- T Sec."),
            "click cb_ok\n"
            "box question \"Export data to other formats\" \"Are You sure to export data into selected format ?\" "
            "default=yes -> yes\n" +
                steps +
                "status Ready\n"
            "box information \"Export data ( other formats )\" \"Data exporting to other format over.\" -> ok\n"
            "> show lb_tbls\nlb_tbls: enabled=yes visible=yes selected=0 items=[]\n"
            "> show st_fname\nst_fname: text=\"Exporting of data ( other formats ) process over.\" enabled=yes visible=yes\n"
            "> show st_tottime\nst_tottime: text=\"Time Elapsed :- T Sec.\" enabled=yes visible=yes\n"
            "> show cb_ok\ncb_ok: text=Ok enabled=yes visible=yes\n"
            "> show cb_cancel\ncb_cancel: text=Exit enabled=yes visible=yes\n"
            "> show window\nw_cnvrtdb: title=\"Export data ( other formats )\" status=Ready pointer=arrow focus=ddlb_blk\n")
      << out;

  // All blocks reach the queries as null: every school of the year.
  EXPECT_EQ(csv_rows("Master.CSV"), rows_of("master", {"2009-10", Value()}));
  EXPECT_EQ(csv_rows("ENRBYSUBJECTGRP.CSV"),
            count("Select Count(*) From Kova2k_ENRBYSUBJECTGRP Where Ac_Year = '2009-10'"))
      << "the year's rows of every block";
}

// The script the README runs: one year, all blocks, CSV; it lists the files.
TEST_P(ExportWindow, TheDemoScriptExportsAndListsTheFiles) {
  int exit_code = -1;
  std::string out = host_->run(testing::read_file(KOVA_SOURCE_DIR "/scripts/export-demo.kova"), &exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_TRUE(contains(out, "files \"C:\\\\Kova2001\\\\KovaAsst\\\\Export\\\\\": 36\n  Attendance09.CSV ")) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("\n  Master\\.CSV [1-9][0-9]*\n"))) << out;
  // In order: the files listed after the run, then what the window shows of it, then its closing.
  const std::string timed =
      std::regex_replace(out, std::regex("Time Elapsed :- [0-9]+(\\.[0-9]+)? Sec\\."), "Time Elapsed :- T Sec.");
  EXPECT_EQ(testing::lines_starting(timed, {"files ", "lb_tbls:", "st_fname:", "st_tottime:", "window "}),
            (std::vector<std::string>{
                "files \"C:\\\\Kova2001\\\\KovaAsst\\\\Export\\\\\": 36",
                "lb_tbls: enabled=yes visible=yes selected=0 items=[]",
                "st_fname: text=\"Exporting of data ( other formats ) process over.\" enabled=yes visible=yes",
                "st_tottime: text=\"Time Elapsed :- T Sec.\" enabled=yes visible=yes",
                "window w_cnvrtdb closed",
            }))
      << out;
}

TEST_P(ExportWindow, FormatTenIsReadAsTen) {
  // (The district's names with letters beyond the format's code page cannot
  // be saved in it; those saves are listed, with the same extension.)
  std::string out = run_export("10 - Lotus 1-2-3 format ( .Wks )");
  EXPECT_TRUE(exported_files().count("District.WKS")) << "10, not 1";
  EXPECT_FALSE(exported_files().count("District.CSV"));
  // The line says which cell the type could not hold, and why.
  EXPECT_TRUE(std::regex_search(out, std::regex(R"("Error in exporting Master table into \.WKS: \w+, row \d+: )"
                                                R"('[^']+' \(U\+[0-9A-F]{4}\) is not in code page 437")")))
      << out;
}

TEST_P(ExportWindow, AGridGenerationErrorEndsTheRunAfterFourTables) {
  std::string out = run_export(kCsvItem, "00 - All Blocks", "sql \"Drop Table Kova2k_School\"\n");
  EXPECT_EQ(exported_files(), with_extension({"District", "Block", "Village", "Cluster"}, "CSV"));
  // In order: the confirmation, the caution box and no closing one, then what the window shows: the last
  // file saved, no time, the buttons back, the status line of the table that failed.
  EXPECT_EQ(testing::lines_starting(out, {"box ", "st_fname:", "st_tottime:", "cb_ok:", "cb_cancel:", "w_cnvrtdb:"}),
            (std::vector<std::string>{
                "box question \"Export data to other formats\" \"Are You sure to export data into selected format ?\" "
                "default=yes -> yes",
                "box information \"Export data ( other formats ) - Caution\" " +
                    script::quote("SyntaxFromSQL caused these errors: " + missing_table("Kova2k_School")) + " -> ok",
                "st_fname: text=\"Saving as C:\\\\Kova2001\\\\KovaAsst\\\\Export\\\\Cluster.CSV\" enabled=yes visible=yes",
                "st_tottime: text=\"Total Time: \" enabled=yes visible=yes",
                "cb_ok: text=Ok enabled=yes visible=yes",
                "cb_cancel: text=Exit enabled=yes visible=yes",
                "w_cnvrtdb: title=\"Export data ( other formats )\" "
                "status=\"Collecting Database Information for User 'KOVA'\" pointer=arrow focus=ddlb_blk",
            }))
      << out;
}

// The run writes into its fixed folder whatever the field that shows the
// folder holds; the older form of the run, raised by hand, runs the window's
// choices as "Ok" does, and does nothing without a year and a format.
TEST_P(ExportWindow, TheFolderIsTheRunsOwnAndTheOlderEventRunsTheChoices) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the window's own rules, the same on every engine";
  testing::Answering front_end;
  ui::set_front_end(&front_end);
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* m = modules.find("w_cnvrtdb", &error);
  ASSERT_TRUE(m) << error;
  {
    host::OpenWindow open(*m, {}, {});
    ui::Window& w = open.window();
    ui::dispatch([&] { w.trigger_event("ue_convert"); });
    EXPECT_TRUE(front_end.boxes.empty()) << "without a year and a format nothing runs";
    EXPECT_FALSE(std::filesystem::exists(export_folder()));
    w.control("sle_log").set_text("C:\\Elsewhere");
    ui::dispatch([&] { w.control("ddlb_year").user_select(1); });
    ui::dispatch([&] { w.control("ddlb_1").user_select(1); });
    ui::dispatch([&] { w.trigger_event("Ue_Convert"); });
    EXPECT_EQ(w.control("st_fname").text(), "Exporting of data ( other formats ) process over.");
  }
  ui::set_front_end(nullptr);
  EXPECT_EQ(front_end.boxes, std::vector<std::string>{"Data exporting to other format over."});
  const std::vector<std::string> planned = testing::planned_files(host_->tran(), testing::csv_request());
  EXPECT_EQ(exported_files(), std::set<std::string>(planned.begin(), planned.end()));
  EXPECT_FALSE(std::filesystem::exists(host_->drive_c() / "Elsewhere"));
}

// Watches the window while the run is on: a front end sees every change.
class RunObserver : public ui::FrontEnd {
 public:
  int message_box(const ui::MessageBoxRequest& r) override {
    boxes.push_back(r.text);
    status_under_box = window ? window->status_text() : "";
    return 1;  // Yes to the confirmation, OK to the closing message
  }
  void changed(ui::Window& w, ui::Control* c) override {
    window = &w;
    if (!c || c->name() != "st_fname" || c->text().rfind("Saving as C:", 0) != 0) return;
    if (++saves == fail_at_save) throw ui::RuntimeError(-1, "the front end failed");
    buttons_enabled_while_saving |= w.control("cb_ok").enabled() || w.control("cb_cancel").enabled();
    busy_while_saving &= ui::pointer() == ui::Pointer::HourGlass;
    // The status line names the real file of the Windows path the field shows.
    status_names_real_file &= w.status_text() == "Saving as " + os::map_path(c->text().substr(10));
  }
  void runtime_error(const ui::RuntimeError& e) override { runtime_errors.push_back(e.what()); }
  ui::Window* window = nullptr;
  std::vector<std::string> boxes;
  std::vector<std::string> runtime_errors;
  int fail_at_save = 0;
  int saves = 0;
  bool buttons_enabled_while_saving = false, busy_while_saving = true, status_names_real_file = true;
  std::string status_under_box;
};

// The first year and format exported under the observer's eyes; the buttons are back at the end.
void run_watched(RunObserver& observer) {
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* m = modules.find("w_cnvrtdb", &error);
  ASSERT_TRUE(m) << error;
  ui::set_front_end(&observer);
  {
    host::OpenWindow open(*m, {}, {});
    ui::Window& w = open.window();
    ui::dispatch([&] { w.control("ddlb_year").user_select(1); });
    ui::dispatch([&] { w.control("ddlb_1").user_select(1); });
    ui::dispatch([&] { w.control("cb_ok").user_click(); });
    EXPECT_TRUE(w.control("cb_ok").enabled());
    EXPECT_TRUE(w.control("cb_cancel").enabled());
  }
  ui::set_front_end(nullptr);
}

TEST_P(ExportWindow, ButtonsAreDisabledWhileTheRunIsOn) {
  RunObserver observer;
  run_watched(observer);
  EXPECT_GT(observer.saves, 30);
  EXPECT_FALSE(observer.buttons_enabled_while_saving);
  EXPECT_TRUE(observer.busy_while_saving);
  EXPECT_TRUE(observer.status_names_real_file);
  EXPECT_EQ(observer.status_under_box, "Ready") << "the status line ends with the run";
  EXPECT_EQ(observer.boxes, (std::vector<std::string>{"Are You sure to export data into selected format ?",
                                                      "Data exporting to other format over."}));
  EXPECT_EQ(ui::pointer(), ui::Pointer::Arrow);
}

// A runtime error in the middle of the run ends it; the buttons come back all the same.
TEST_P(ExportWindow, ARunEndedByARuntimeErrorGivesTheButtonsBack) {
  RunObserver observer;
  observer.fail_at_save = 3;
  run_watched(observer);
  EXPECT_EQ(observer.saves, 3) << "the run ends at the error";
  EXPECT_EQ(observer.runtime_errors, (std::vector<std::string>{"the front end failed"}));
  EXPECT_EQ(ui::pointer(), ui::Pointer::Arrow);
}

}  // namespace
}  // namespace kova
