// Replacing a file whole on Windows: written through to disk and moved over
// the target, names in UTF-8 whatever the code page, and every failure
// keeping the old file, a target another program holds open among them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/os/os.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;

// A UTF-8 text as a path, which a narrow string would read in the code page.
fs::path utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

class WindowsReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kova-replace-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_ / "busy" / "inside");
    target_ = dir_ / "Master.CSV";
    std::ofstream(target_, std::ios::binary) << "older file";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string utf8_target(const std::string& name) const {
    const std::u8string folder = dir_.u8string();
    return std::string(folder.begin(), folder.end()) + "\\" + name;
  }

  fs::path dir_, target_;
};

void write_lines(std::ostream& out) {
  for (int i = 0; i < 100000; ++i) out << "line " << i << "\r\n";
}

TEST_F(WindowsReplaceFile, TheNewFileTakesThePlaceOfTheOldWholeUnderItsUtf8Name) {
  std::string error;
  ASSERT_TRUE(replace_file(target_.string(), write_lines, &error)) << error;
  std::ostringstream expected;
  write_lines(expected);
  EXPECT_EQ(read(target_), expected.str());
  ASSERT_TRUE(replace_file(utf8_target("Ölkarte ā.Txt"), [](std::ostream& out) { out << "new"; }, &error)) << error;
  EXPECT_EQ(read(dir_ / utf8("Ölkarte ā.Txt")), "new");
  EXPECT_EQ(entries(), (std::vector<fs::path>{"Master.CSV", "busy", utf8("Ölkarte ā.Txt")}))
      << "no temporary file left";
}

TEST_F(WindowsReplaceFile, EveryFailureKeepsTheOldFileAndSaysWhy) {
  const struct {
    const char* what;
    fs::path target;
    std::function<void(std::ostream&)> write;
    const char* reason;
  } cases[] = {
      {"the writer refuses the data", target_,
       [](std::ostream& out) {
         write_lines(out);
         throw std::runtime_error("CSV cannot hold row 7");
       },
       "CSV cannot hold row 7"},
      {"the folder is missing", dir_ / "missing" / "x.csv", write_lines, "cannot create "},
      {"the target is a folder with files", dir_ / "busy", write_lines, "cannot replace "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(replace_file(c.target.string(), c.write, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(read(target_), "older file");
    EXPECT_EQ(entries(), (std::vector<fs::path>{"Master.CSV", "busy"})) << "no temporary file left";
    EXPECT_TRUE(fs::exists(dir_ / "busy" / "inside"));
  }
}

// A program that has the target open without letting others delete it (as
// an editor or a spreadsheet does) keeps it as it is.
TEST_F(WindowsReplaceFile, ATargetHeldOpenByAnotherProgramStaysAsItWas) {
  HANDLE held = CreateFileW(target_.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string error;
  const bool replaced = replace_file(target_.string(), write_lines, &error);
  CloseHandle(held);
  EXPECT_FALSE(replaced);
  EXPECT_NE(error.find("cannot replace "), std::string::npos) << error;
  EXPECT_EQ(read(target_), "older file");
  EXPECT_EQ(entries(), (std::vector<fs::path>{"Master.CSV", "busy"})) << "no temporary file left";
}

TEST_F(WindowsReplaceFile, AFileWrittenByAnotherProgramReplacesTheOldOnCommit) {
  const struct {
    const char* what;
    fs::path target;
    bool written, committed;
    const char* reason;  // empty: replaced; null: not committed
  } cases[] = {
      {"written and committed", target_, true, true, ""},
      {"written, never committed", target_, true, false, nullptr},
      {"the program wrote nothing", target_, false, true, "cannot open "},
      {"the target is a folder with files", dir_ / "busy", true, true, "cannot replace "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target_, std::ios::binary) << "older file";
    {
      FileReplacement replacement(c.target.string());
      if (c.written) std::ofstream(replacement.temporary(), std::ios::binary) << "new file";
      std::string error;
      if (c.committed) {
        EXPECT_EQ(replacement.commit(&error), !*c.reason) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      }
    }
    EXPECT_EQ(read(target_), c.reason && !*c.reason ? "new file" : "older file");
    EXPECT_EQ(entries(), (std::vector<fs::path>{"Master.CSV", "busy"})) << "no temporary file left";
  }
}

}  // namespace
}  // namespace kova::os
