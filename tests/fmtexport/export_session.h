#pragma once
// The demo district behind a host session, and what a run leaves in the
// export folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "fmtexport/catalogue.h"
#include "runtime/data/text_case.h"
#include "schema/schema.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace kova::testing {

// The script of one run: open, pick the year, the block item and the format
// item, confirm and run, then show what the window shows of it.
inline std::string export_script(const std::string& format_item, const std::string& block_item = "00 - All Blocks",
                                 const std::string& before = "", const std::string& answers = "answer ok\n",
                                 const std::string& year = "2009-10") {
  return "open w_cnvrtdb\n" + before + "select ddlb_year " + year + "\nselect ddlb_blk \"" + block_item +
         "\"\nselect ddlb_1 \"" + format_item + "\"\nanswer yes\n" + answers +
         "click cb_ok\nshow lb_tbls\nshow st_fname\nshow st_tottime\nshow cb_ok\nshow cb_cancel\nshow window\n";
}

// The demo district, as create-demo makes it, in the database of url.
inline void make_demo_district(const std::string& url) {
  sql::Transaction setup;
  if (setup.connect({url, "", "", true}) != sql::kSuccess) throw std::runtime_error(setup.error_text);
  std::string error;
  if (schema::create_demo(setup, {}, &error) != 1) throw std::runtime_error("cannot make the demo: " + error);
}

// The demo district on the engine the test runs on (each fixture says which).
class DemoExport : public ::testing::Test {
 protected:
  virtual std::string engine() const = 0;

  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(engine());
    if (engine() == "sqlite") {
      db_ = std::make_unique<TestDatabase>(engine());
      if (!copy_of_the_demo_file()) {
        ASSERT_NO_THROW(make_demo_district(db_->url()));
      }
    } else {
      // Made once for the test program; each test works on a copy of it.
      db_ = std::make_unique<TestDatabase>(engine(), shared_database("the demo district", engine(), make_demo_district));
    }
    host_ = std::make_unique<HostSession>(db_->url());
  }

  // On the embedded engine, the demo district made once for the whole run
  // (when the tests run under CTest) is copied over the test's own file.
  bool copy_of_the_demo_file() {
#ifdef KOVA_DEMO_DISTRICT
    std::error_code ec;
    if (engine() != "sqlite" || !std::filesystem::exists(KOVA_DEMO_DISTRICT, ec)) return false;
    const std::string file = db_->url().substr(std::string("sqlite:").size());
    std::filesystem::copy_file(KOVA_DEMO_DISTRICT, file, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    return !ec;
#else
    return false;
#endif
  }

  // The engine's words for a table it does not have.
  std::string missing_table(const std::string& name) const {
    if (engine() == "sqlite") return "no such table: " + name;
    return "ERROR:  relation \"" + lower_case(name) + "\" does not exist";
  }

  std::filesystem::path export_folder() const { return host_->drive_c() / "Kova2001" / "KovaAsst" / "Export"; }

  // The rows a stored object returns, for comparing with what a file holds.
  long rows_of(const std::string& entry, const std::vector<Value>& arguments) {
    datawindow::DataWindow dw(&fmtexport::catalogue());
    dw.set_data_object("d2_kova2k_" + entry);
    dw.set_trans_object(host_->tran());
    return dw.retrieve(arguments);
  }

  long count(const std::string& query) {
    long n = -1;
    EXPECT_EQ(host_->tran().select_into(query, {}, n), sql::kSuccess) << host_->tran().error_text;
    return n;
  }

  // Data rows of a CSV file, as Python's csv module reads them (one line a row).
  long csv_rows(const std::string& file) {
    std::string out = read_back({{"csv", (export_folder() / file).string()}}).at(0);
    return static_cast<long>(std::count(out.begin(), out.end(), '\n')) - 1;
  }

  std::set<std::string> exported_files() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(export_folder(), ec))
      names.insert(e.path().filename().string());
    return names;
  }

  // Opens the window, picks the year, the block item and the format item,
  // confirms and runs; `before` comes after the open, `answers` are the
  // boxes the run is expected to show.
  std::string run_export(const std::string& format_item, const std::string& block_item = "00 - All Blocks",
                         const std::string& before = "", const std::string& answers = "answer ok\n",
                         const std::string& year = "2009-10") {
    return host_->run(export_script(format_item, block_item, before, answers, year));
  }

  // What the real readers print for saved files (tests/saveas/text_readers.py
  // describes the canonical cells), one text per list of reader arguments;
  // one interpreter reads them all.
  std::vector<std::string> read_back(const std::vector<std::vector<std::string>>& files) {
    std::vector<std::string> args = {kPython, KOVA_SOURCE_DIR "/tests/fmtexport/read_many.py"};
    for (const auto& arguments : files) {
      args.insert(args.end(), arguments.begin(), arguments.end());
      args.push_back("--");
    }
    std::string out, err;
    EXPECT_EQ(run_process(args, &out, &err), 0) << err;
    std::istringstream in(out);
    std::vector<std::string> texts(1);
    for (std::string line; std::getline(in, line);) {
      if (line == "#=end")
        texts.emplace_back();
      else
        texts.back() += line + "\n";
    }
    texts.pop_back();
    EXPECT_EQ(texts.size(), files.size());
    return texts;
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<HostSession> host_;
};

inline const char* const kCsvItem = "1 - Comma Seperated Value ( .CSV )";

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kova::testing
