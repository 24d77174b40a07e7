#pragma once
// What the dump utility's tests share: kova-dump run as the dump window
// starts it, on a demo district of the engine, and the state of its tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/os/os.h"
#include "schema/schema.h"
#include "tests/support/export_table_list.h"
#include "tests/support/support.h"

namespace kova::testing {

using Args = std::vector<std::string>;
using Contents = TableRows;

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The Tables= clause as the dump window writes it, one argument a word.
inline Args tables_clause(const std::vector<std::string>& names) {
  Args args{"Tables=("};
  for (std::size_t i = 0; i < names.size(); ++i) args.push_back(names[i] + (i + 1 < names.size() ? "," : ""));
  args.push_back(")");
  return args;
}

inline std::vector<std::string> export_list() { return {std::begin(kExportTables), std::end(kExportTables)}; }

// Each table's row count and a checksum of its sorted rows (FNV-1a), so that
// two states compare table by table and a difference names its table.
inline std::map<std::string, std::pair<std::size_t, std::uint64_t>> checksums(const Contents& contents) {
  std::map<std::string, std::pair<std::size_t, std::uint64_t>> out;
  for (const auto& [table, rows] : contents) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& row : rows)
      for (unsigned char c : row + "\n") h = (h ^ c) * 1099511628211ull;
    out[table] = {rows.size(), h};
  }
  return out;
}

// A district without rows but its administrator password ("kova"), as
// create-schema --admin-password-file makes it: where a restore goes.
inline void create_empty_district(const std::string& url) {
  sql::Transaction t;
  std::string error;
  if (t.connect({url, "", "", true}) != sql::kSuccess || schema::create_main_schema(t, &error) != 1 ||
      schema::set_administrator_password(t, "kova", &error) != 1)
    throw std::runtime_error("cannot make an empty district: " + error + t.error_text);
}

class DumpFixture : public ::testing::Test {
 protected:
  void make_demo(const std::string& engine) {
    db_ = std::make_unique<TestDatabase>(engine);
    create_small_demo(db_->url());
  }

  // Runs kova-dump with the password in its environment, as the window starts
  // it; with a size limit no file it writes may grow past that many bytes, as
  // on a full disk (the write fails instead of ending the program).
  int dump(Args args, std::string* output = nullptr, const std::string& url = "", const std::string& password = "kova",
           long size_limit = 0, const os::Environment& more = {}) {
    args.insert(args.begin(), KOVA_BINARY_DIR "/bin/kova-dump");
    if (size_limit)
      args.insert(
          args.begin(),
          {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(size_limit) + " -- \"$0\" \"$@\""});
    std::string out, err;
    os::Environment env{{"KOVA_DB", url.empty() ? this->url() : url}, {"KOVA_PASSWORD", password}};
    env.insert(env.end(), more.begin(), more.end());
    int rc = os::run_and_wait(args, env, &out, &err);
    if (output) *output = out + err;
    return rc;
  }

  // Every table of the list that the database has, with its rows.
  Contents contents(const std::vector<std::string>& tables, const std::string& url = "") {
    return table_rows(url.empty() ? this->url() : url, tables);
  }

  void change(const std::vector<std::string>& statements, const std::string& url = "") {
    sql::Transaction t;
    ASSERT_EQ(t.connect({url.empty() ? this->url() : url}), sql::kSuccess) << t.error_text;
    run_statements(t, statements);
    ASSERT_EQ(t.commit(), sql::kSuccess) << t.error_text;
  }

  std::string file(const std::string& name) const { return scratch_.file(name); }
  // The district's database: the test database's, or one of the test's own.
  std::string url() const { return url_.empty() ? db_->url() : url_; }

  // What a run left under a temporary name.
  Args temporary_files() const {
    Args names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      if (entry.path().filename().string().find(".tmp") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }

  ScratchFolder scratch_{"kova-dumputil"};
  std::unique_ptr<TestDatabase> db_;
  std::string url_;
};

}  // namespace kova::testing
