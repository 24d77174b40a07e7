// Replacing a file whole on Windows: written through to disk and moved over
// the target, names in UTF-8 whatever the code page, and every failure
// keeping the old file, a target another program holds open among them.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/os/os.h"
#include "tests/os/replace_file_fixture.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A UTF-8 text as a path, which a narrow string would read in the code page.
fs::path utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

TEST_F(ReplaceFile, TheNewFileTakesThePlaceOfTheOldWholeUnderItsUtf8Name) {
  std::string error;
  ASSERT_TRUE(replace_file(target_.string(), write_lines, &error)) << error;
  std::ostringstream expected;
  write_lines(expected);
  EXPECT_EQ(read(target_), expected.str());
  const std::u8string folder = dir_.u8string();
  const std::string name = "Ölkarte ā.Txt";
  ASSERT_TRUE(replace_file(std::string(folder.begin(), folder.end()) + "\\" + name,
                           [](std::ostream& out) { out << "new"; }, &error))
      << error;
  EXPECT_EQ(read(dir_ / utf8(name)), "new");
  EXPECT_EQ(entries(), (Names{"Master.CSV", name})) << "no temporary file left";
}

// The failures a writer, the folder or the target can cause, and a target
// that a program holds open without letting others delete it (as an editor
// or a spreadsheet does), by either replacement.
TEST_F(ReplaceFile, EveryFailureKeepsTheOldFileAndSaysWhy) {
  fs::create_directories(dir_ / "busy" / "inside");
  HANDLE held = CreateFileW((dir_ / "Held.CSV").wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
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
      {"the target is held open", dir_ / "Held.CSV", write_lines, "cannot replace "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(replace_file(c.target.string(), c.write, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(read(target_), "older file");
    EXPECT_EQ(entries(), (Names{"Held.CSV", "Master.CSV", "busy"})) << "no temporary file left";
    EXPECT_TRUE(fs::exists(dir_ / "busy" / "inside"));
  }
  FileReplacement replacement((dir_ / "Held.CSV").string());
  std::ofstream(replacement.temporary(), std::ios::binary) << "new file";
  std::string error;
  EXPECT_FALSE(replacement.commit(&error));
  EXPECT_NE(error.find("cannot replace "), std::string::npos) << error;
  CloseHandle(held);
  EXPECT_EQ(read(dir_ / "Held.CSV"), "");
  EXPECT_EQ(entries(), (Names{"Held.CSV", "Master.CSV", "busy"})) << "no temporary file left";
}

// A file another program wrote under the temporary name replaces the target
// on commit; one it never wrote cannot.
TEST_F(ReplaceFile, AFileWrittenByAnotherProgramReplacesTheOldOnCommit) {
  std::string error;
  {
    FileReplacement nothing_written(target_.string());
    EXPECT_FALSE(nothing_written.commit(&error));
    EXPECT_NE(error.find("cannot open "), std::string::npos) << error;
  }
  FileReplacement replacement(target_.string());
  std::ofstream(replacement.temporary(), std::ios::binary) << "new file";
  EXPECT_TRUE(replacement.commit(&error)) << error;
  EXPECT_EQ(read(target_), "new file");
  EXPECT_EQ(entries(), Names{"Master.CSV"}) << "no temporary file left";
}

}  // namespace
}  // namespace kova::os
