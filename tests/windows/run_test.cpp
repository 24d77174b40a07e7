// Starting programs on Windows: the command line each program is given, its
// output, errors and exit status, the lines a watch is told, and the job that
// ends a program waited for together with us. The programs started are the
// stand-in utility, which records its arguments, and this test program itself
// in the part of a test that a variable of its environment selects.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/os/os.h"
#include "tests/dumptool/fake_utility/records.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// In a copy of this program started by a test, the part that variable
// selects; empty in the test itself.
std::string child_part() {
  const char* part = std::getenv("KOVA_CHILD_PART");
  return part ? part : "";
}

// What a copy of this program wrote, without the line GoogleTest's main
// writes first.
std::string own_output(const std::string& output) {
  const std::string banner = "Running main() from ";
  if (output.compare(0, banner.size(), banner) != 0) return output;
  const auto end = output.find('\n');
  return end == std::string::npos ? std::string() : output.substr(end + 1);
}

// This program started for one part of test (the test's own name), with
// GoogleTest printing nothing of its own.
Args this_program_for(const std::string& test) {
  return {program_folder() + "\\test_os.exe", "--gtest_brief=1", "--gtest_filter=" + test};
}

class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("kova-run-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder_);
    fs::copy_file(fs::path(program_folder()) / "fake_utility.exe", folder_ / "fake_utility.exe");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string utility() const { return (folder_ / "fake_utility.exe").string(); }

  fs::path folder_;
};

// CreateProcess takes one line that the program splits again: every argument
// must come back as it was, quotes, backslashes and the shell's signs among
// them, and no shell may see the line.
TEST_F(WindowsRun, TheProgramGetsExactlyTheArgumentsOfTheLine) {
  const std::string line = quote_program(utility()) + " UserId=KOVA/Tiger77@db File=\"a b.dmp\" \"x\\\"y\" " +
                           "c:\\dir\\ \"c:\\my dir\\\\\" a&b|c>d %PATH% \"\" Tables=(A, B)";
  EXPECT_EQ(run(line), 1);
  auto starts = testing::recorded_starts(folder_, 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], split_command_line(line));
  EXPECT_EQ(starts[0], (Args{utility(), "UserId=KOVA/Tiger77@db", "File=a b.dmp", "x\"y", "c:\\dir\\", "c:\\my dir\\",
                             "a&b|c>d", "%PATH%", "", "Tables=(A,", "B)"}));
  EXPECT_FALSE(fs::exists(folder_ / "d")) << "a shell redirected the output";
}

TEST_F(WindowsRun, AMappedNameStartsItsProgramWithItsLeadingArguments) {
  set_program("Exp.Exe", {utility(), {"export"}, {}, false});
  EXPECT_EQ(run("EXP UserId=KOVA File=\"a b.dmp\""), 1);
  clear_programs();
  auto starts = testing::recorded_starts(folder_, 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Args{utility(), "export", "UserId=KOVA", "File=a b.dmp"}));
}

TEST_F(WindowsRun, ProgramsThatCannotStartGiveMinusOne) {
  std::ofstream(folder_ / "plain.txt") << "not a program\n";
  std::ofstream(folder_ / "garbage.exe") << "MZ garbage";
  for (const std::string& line :
       {std::string(), std::string("   "), std::string("kova-no-such-program-anywhere a b"),
        (folder_ / "missing.exe").string(), (folder_ / "plain.txt").string(), folder_.string(),
        (folder_ / "garbage.exe").string(), "\"" + utility() + " x\""})
    EXPECT_EQ(run(line), -1) << line;
  std::string errors;
  EXPECT_EQ(run_and_wait({(folder_ / "missing.exe").string()}, {}, nullptr, &errors), -1);
  EXPECT_NE(errors.find("missing.exe"), std::string::npos) << errors;
  std::string reason;
  EXPECT_EQ(run_and_watch(quote_program((folder_ / "missing.exe").string()), {}, {}, &reason), -1);
  EXPECT_NE(reason.find("missing.exe"), std::string::npos) << reason;
  EXPECT_TRUE(testing::recorded_starts(folder_, 0, std::chrono::milliseconds(0)).empty());
}

// Output and errors apart, more of each than a pipe holds, the status, and
// the variables added to the program's environment only.
TEST(WindowsRunAndWait, GivesTheOutputErrorsExitStatusAndTheAddedEnvironment) {
  if (child_part() == "streams") {
    std::cout << std::getenv("KOVA_X") << "|" << std::string(300000, 'o') << std::flush;
    std::cerr << "oops|" << std::string(300000, 'e') << std::flush;
    std::_Exit(3);
  }
  std::string out, err;
  EXPECT_EQ(run_and_wait(this_program_for("WindowsRunAndWait.Gives*"),
                         {{"KOVA_CHILD_PART", "streams"}, {"KOVA_X", "a b;\"c"}}, &out, &err),
            3)
      << err.substr(0, 200);
  out = own_output(out);
  EXPECT_EQ(out.substr(0, 7), "a b;\"c|");
  EXPECT_EQ(out.size(), 7 + 300000u);
  EXPECT_EQ(out.find_first_not_of('o', 7), std::string::npos);
  EXPECT_EQ(err.substr(0, 5), "oops|");
  EXPECT_EQ(err.size(), 5 + 300000u);
  EXPECT_EQ(err.find_first_not_of('e', 5), std::string::npos);
  EXPECT_EQ(std::getenv("KOVA_X"), nullptr) << "our own environment stays as it was";
}

// A held file is the program's input, from its start, and no one renames
// another file over it or writes it while it is held.
TEST(WindowsRunAndWait, AHeldFileIsTheProgramsInputAndCannotBeReplacedWhileHeld) {
  if (child_part() == "input") {
    std::string line;
    std::getline(std::cin, line);
    std::cout << "read:" << line << std::flush;
    std::_Exit(0);
  }
  const fs::path folder = fs::temp_directory_path() / ("kova-held-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const fs::path checked = folder / "dump", other = folder / "other";
  std::ofstream(checked) << "checked\n";
  std::ofstream(other) << "put in its place\n";
  {
    HeldFile held;
    std::string error;
    ASSERT_TRUE(held.open(checked.string(), &error)) << error;
    EXPECT_FALSE(MoveFileExW(other.wstring().c_str(), checked.wstring().c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(std::ofstream(checked, std::ios::app)) << "written while held";
    for (int round = 0; round < 2; ++round) {
      std::string out, err;
      EXPECT_EQ(run_and_wait(this_program_for("WindowsRunAndWait.AHeldFile*"), {{"KOVA_CHILD_PART", "input"}}, &out,
                             &err, &held),
                0)
          << err;
      EXPECT_EQ(own_output(out), "read:checked") << "round " << round;
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Each line reaches the watch while the program runs: the program waits for
// a file that the watch of its first line creates.
TEST(WindowsRunAndWatch, TellsTheLinesAsTheyComeAndTheExitStatus) {
  const fs::path go = fs::temp_directory_path() / "kova-watch-go";
  if (child_part() == "lines") {
    std::cout << "one\n" << std::flush;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(go) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::cerr << "two\n" << std::flush;
    // Text mode ends the line with CR LF.
    std::cout << "three\nlast" << std::flush;
    std::_Exit(fs::exists(go) ? 3 : 9);
  }
  fs::remove(go);
  Args lines;
  int waits = 0;
  ProgramWatch watch;
  // The program goes on only once a wait has followed its first line, so the
  // line was told while the program still ran, and the wait was called, on a
  // busy machine as on an idle one.
  watch.on_line = [&](const std::string& line) { lines.push_back(line); };
  watch.on_wait = [&] {
    ++waits;
    if (!lines.empty()) std::ofstream(go).put('x');
  };
  const Args self = this_program_for("WindowsRunAndWatch.*");
  set_program("Slow.Exe", {self[0], {self[1], self[2]}, {{"KOVA_CHILD_PART", "lines"}}, false});
  std::string reason;
  EXPECT_EQ(run_and_watch("slow.exe", {}, watch, &reason), 3) << reason;
  clear_programs();
  fs::remove(go);
  ASSERT_FALSE(lines.empty());
  if (lines.front().rfind("Running main() from ", 0) == 0) lines.erase(lines.begin());
  EXPECT_EQ(lines, (Args{"one", "two", "three", "last"}));
  EXPECT_GT(waits, 0);
}

// A watched program runs on without us, so it reads nothing typed to us: its
// input is empty even while ours holds a line.
TEST(WindowsRunAndWatch, TheProgramReadsNoneOfOurInput) {
  if (child_part() == "input") {
    std::string line;
    std::cout << (std::getline(std::cin, line) ? "read:" + line : std::string("no input")) << "\n" << std::flush;
    std::_Exit(0);
  }
  HANDLE read = nullptr, write = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(write, "ours\n", 5, &put, nullptr));
  CloseHandle(write);
  HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, read);
  const Args self = this_program_for("WindowsRunAndWatch.TheProgramReadsNone*");
  set_program("Reader.Exe", {self[0], {self[1], self[2]}, {{"KOVA_CHILD_PART", "input"}}, false});
  Args lines;
  ProgramWatch watch;
  watch.on_line = [&](const std::string& line) { lines.push_back(line); };
  std::string reason;
  const int status = run_and_watch("reader.exe", {}, watch, &reason);
  SetStdHandle(STD_INPUT_HANDLE, own);
  clear_programs();
  CloseHandle(read);
  EXPECT_EQ(status, 0) << reason;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "no input");
}

// A folder whose name has letters outside ASCII: the program finds its own
// folder, and a library there loads.
TEST(WindowsPrograms, AFolderWithLettersOutsideAsciiIsFoundAndLoadedFrom) {
  if (child_part() == "folder") {
    std::cout << program_folder() << "\n" << std::flush;
    std::_Exit(0);
  }
  const std::string name = "kova-\xc4\x81\xc3\xbc-" + std::to_string(std::random_device{}());
  const fs::path folder = fs::temp_directory_path() / fs::path(std::u8string(name.begin(), name.end()));
  fs::create_directories(folder);
  // This program with the libraries it loads from its folder.
  for (const auto& entry : fs::directory_iterator(program_folder()))
    if (entry.path().extension() == ".dll" || entry.path().filename() == "test_os.exe")
      fs::copy_file(entry.path(), folder / entry.path().filename());
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  fs::copy_file(fs::path(system) / L"version.dll", folder / L"version.dll");
  const auto u8 = folder.u8string();
  const std::string folder_text(u8.begin(), u8.end());
  {
    Library library;
    std::string error;
    ASSERT_TRUE(library.open(folder_text + "\\version.dll", &error)) << error;
    EXPECT_NE(library.symbol("GetFileVersionInfoW"), nullptr);
  }
  std::string out, err;
  EXPECT_EQ(run_and_wait({folder_text + "\\test_os.exe", "--gtest_brief=1",
                          "--gtest_filter=WindowsPrograms.AFolderWithLetters*"},
                         {{"KOVA_CHILD_PART", "folder"}}, &out, &err),
            0)
      << err;
  out = own_output(out);
  EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), folder_text);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The process id a started program wrote into the file, once it is there.
DWORD written_id(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::ifstream in(file);
    unsigned long id = 0;
    if (in >> id && in.peek() == '\n') return static_cast<DWORD>(id);
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Writes this process's id into the file whole, then waits.
[[noreturn]] void write_id_and_sleep(const fs::path& file) {
  std::ofstream(file.string() + ".tmp") << GetCurrentProcessId() << "\n";
  fs::rename(file.string() + ".tmp", file);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  std::_Exit(0);
}

bool ends_within(HANDLE process, std::chrono::milliseconds timeout) {
  return WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

// A parent killed while it waits: the program it waits for ends with it,
// while a program it started without waiting lives on.
TEST(WindowsRunAndWait, AProgramWaitedForEndsWithItsKilledParentAndOneStartedBesideItLivesOn) {
  const fs::path folder = fs::temp_directory_path();
  const fs::path waited_file = folder / "kova-job-waited", beside_file = folder / "kova-job-beside",
                 parent_file = folder / "kova-job-parent";
  const Args self = this_program_for("WindowsRunAndWait.AProgramWaitedFor*");
  if (child_part() == "waited") write_id_and_sleep(waited_file);
  if (child_part() == "beside") write_id_and_sleep(beside_file);
  if (child_part() == "parent") {
    run(join_command_line(self), {{"KOVA_CHILD_PART", "beside"}});
    std::ofstream(parent_file) << GetCurrentProcessId() << "\n";
    std::_Exit(run_and_wait(self, {{"KOVA_CHILD_PART", "waited"}}, nullptr, nullptr));
  }
  for (const auto& f : {waited_file, beside_file, parent_file}) fs::remove(f);
  ASSERT_EQ(run(join_command_line(self), {{"KOVA_CHILD_PART", "parent"}}), 1);
  const DWORD parent_id = written_id(parent_file), waited_id = written_id(waited_file),
              beside_id = written_id(beside_file);
  ASSERT_NE(parent_id, 0u);
  ASSERT_NE(waited_id, 0u);
  ASSERT_NE(beside_id, 0u);
  HANDLE parent = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parent_id);
  HANDLE waited = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, waited_id);
  HANDLE beside = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, beside_id);
  ASSERT_TRUE(parent && waited && beside);
  TerminateProcess(parent, 1);
  EXPECT_TRUE(ends_within(parent, std::chrono::seconds(5)));
  EXPECT_TRUE(ends_within(waited, std::chrono::seconds(5))) << "the program waited for outlived its parent";
  EXPECT_FALSE(ends_within(beside, std::chrono::milliseconds(0))) << "the program started beside died with its parent";
  for (HANDLE left : {waited, beside}) TerminateProcess(left, 1);
  for (HANDLE h : {parent, waited, beside}) CloseHandle(h);
  for (const auto& f : {waited_file, beside_file, parent_file}) fs::remove(f);
}

}  // namespace
}  // namespace kova::os
