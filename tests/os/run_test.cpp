// Splitting and quoting command lines, starting programs and running one to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/os/os.h"
#include "tests/dumptool/fake_utility/records.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    Args args;
  } cases[] = {
      {"Exp.Exe UserId=a/b  File=x.dmp  Compress=Y ", {"Exp.Exe", "UserId=a/b", "File=x.dmp", "Compress=Y"}},
      {"p \"a b\" c\td", {"p", "a b", "c", "d"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\" x", {"p", "", "x"}},
      // Backslashes count only before a quote: 2n give n and a delimiter, 2n+1 give n and a quote.
      {R"(p a\\b \\\"c a\\\\"b c" d)", {"p", R"(a\\b)", R"(\"c)", R"(a\\b c)", "d"}},
      {R"(p "c:\temp\" x)", {"p", R"(c:\temp" x)"}},
      {R"(p "c:\temp\\" x)", {"p", R"(c:\temp\)", "x"}},
      // A doubled quote inside quotes is a literal quote and closes the quoted part.
      {R"(p "a""b c)", {"p", R"(a"b)", "c"}},
      // The program name: up to the next quote when quoted, no escapes in it.
      {R"("C:\Program Files\x.exe" -a)", {R"(C:\Program Files\x.exe)", "-a"}},
      {R"(C:\dir\ -a)", {R"(C:\dir\)", "-a"}},
      {R"("a b"c d)", {"a b", "c", "d"}},
      // Leading blanks make the program name empty.
      {"  x y", {"", "x", "y"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

// Quoting and splitting are one pair: every argument comes back as it went in,
// alone and after a fixed key as the dump window writes its fields.
TEST(QuoteArgument, TheSplitGivesEveryHostileValueBack) {
  const Args values = {
      "",          " ",         "plain",   "a b",       "p w\"d;x",           "\"",       "\"\"",
      "\\",        "a\\",       "a\\\\",   "c:\\dir\\", "c:\\my dir\\",       "\\\"",     "a\\\"b",
      "tab\there", "new\nline", "\"a b\"", "x\"\"y",    "&|;<>$(x)`y`%PATH%", "'single'", "\\\\server\\share\\a b\\"};
  for (const auto& v : values) {
    EXPECT_EQ(split_command_line(join_command_line({"prog", v, "last"})), (Args{"prog", v, "last"})) << v;
    EXPECT_EQ(split_command_line("prog File=" + quote_argument(v) + " x"), (Args{"prog", "File=" + v, "x"})) << v;
    EXPECT_EQ(split_command_line("prog " + quote_argument(v, true)), (Args{"prog", v})) << v;
  }
  EXPECT_EQ(quote_argument("a.dmp"), "a.dmp");
  EXPECT_EQ(quote_argument("a b.dmp"), "\"a b.dmp\"");
  EXPECT_EQ(join_command_line({"C:\\Program Files\\x.exe", "a"}), "\"C:\\Program Files\\x.exe\" a");
  EXPECT_EQ(split_command_line(join_command_line({"C:\\Program Files\\x.exe", "a b"})),
            (Args{"C:\\Program Files\\x.exe", "a b"}));
}

// The ids of the processes whose parent is this test program.
std::vector<std::string> children_of_this_process() {
  std::string self = fs::read_symlink("/proc/self").string();
  std::vector<std::string> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self) children.push_back(entry.path().filename().string() + " " + state);
  }
  return children;
}

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("kova-run-" + std::to_string(rd()) + std::to_string(rd()));
    testing::install_fake_utility(folder_ / "utility");
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string utility() const { return (folder_ / "utility").string(); }

  fs::path folder_;
};

TEST_F(Run, StartsTheProgramWithExactlyTheArgumentsOfTheLineAndLeavesNoChild) {
  const std::string line = utility() + " UserId=KOVA/Tiger77@db File=a.dmp  Compress=Y  Tables=( A, B ) ";
  EXPECT_EQ(run(line), 1);
  // The intermediate child is reaped before run returns; the program itself
  // belongs to init.
  EXPECT_EQ(children_of_this_process(), std::vector<std::string>{});
  auto starts = testing::recorded_starts(folder_, 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], split_command_line(line));
  EXPECT_EQ(starts[0],
            (Args{utility(), "UserId=KOVA/Tiger77@db", "File=a.dmp", "Compress=Y", "Tables=(", "A,", "B", ")"}));
  EXPECT_EQ(children_of_this_process(), std::vector<std::string>{});
}

TEST_F(Run, ShellTextInTheLineIsPassedOnAndNeverRun) {
  const std::string line = utility() + " a&b;c \"x y\" $(touch " + (folder_ / "p1").string() + ") `touch " +
                           (folder_ / "p2").string() + "` | touch " + (folder_ / "p3").string() + " ; " + utility();
  EXPECT_EQ(run(line), 1);
  auto starts = testing::recorded_starts(folder_, 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], split_command_line(line));
  EXPECT_EQ(starts[0][1], "a&b;c");
  EXPECT_EQ(starts[0][2], "x y");
  for (const char* made : {"p1", "p2", "p3"}) EXPECT_FALSE(fs::exists(folder_ / made)) << made;
}

TEST_F(Run, ProgramsThatCannotStartGiveMinusOne) {
  const fs::path plain = folder_ / "plain.txt";
  std::ofstream(plain) << "not a program\n";
  const fs::path garbage = folder_ / "garbage";
  std::ofstream(garbage) << "\x7f"
                            "ELF garbage";
  fs::permissions(garbage, fs::perms::owner_all, fs::perm_options::add);
  struct Case {
    std::string line;
  } cases[] = {
      {""},
      {"   "},
      {" UserId=KOVA/x File=a.dmp"},            // an empty program field
      {"kova-no-such-program-anywhere a b"},    // not on PATH
      {(folder_ / "missing").string() + " a"},  // a path that does not exist
      {plain.string()},                         // not executable
      {folder_.string()},                       // a folder
      {garbage.string() + " x"},                // executable bit, but exec refuses it
      {"\"" + utility() + " x\""},              // quoted: the name includes " x"
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), -1) << c.line;
  EXPECT_EQ(children_of_this_process(), std::vector<std::string>{});
  EXPECT_TRUE(testing::recorded_starts(folder_, 0, std::chrono::milliseconds(0)).empty());
}

TEST_F(Run, BareNamesAreLookedUpOnPathWithoutRegardToCase) {
  EXPECT_EQ(run("true"), 1);
  EXPECT_EQ(run("TRUE ignored arguments"), 1);
  EXPECT_EQ(run("True.Exe"), -1);  // an extension given is not taken away
}

TEST_F(Run, WindowsPathsGoThroughTheDriveMapping) {
  set_drive_folder('Q', folder_.string());
  testing::install_fake_utility(folder_ / "Orant" / "Bin" / "EXP.EXE");
  EXPECT_EQ(run("q:\\orant\\bin\\exp.exe File=x"), 1);
  auto starts = testing::recorded_starts(folder_ / "Orant" / "Bin", 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Args{"q:\\orant\\bin\\exp.exe", "File=x"}));
}

// A mapped name starts its program with the leading arguments first and the
// mapping's environment beside the caller's; a path is never mapped.
TEST_F(Run, AMappedNameStartsItsProgramWithItsLeadingArguments) {
  set_program("Exp.Exe", {utility(), {"export"}, {{"KOVA_X", "1"}}, true});
  EXPECT_EQ(run("exp.exe UserId=KOVA File=\"a b.dmp\""), 1);
  EXPECT_EQ(run("EXP Log=x"), 1);
  auto starts = testing::recorded_starts(folder_, 2);
  clear_programs();
  ASSERT_EQ(starts.size(), 2u);
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts[0], (Args{utility(), "export", "Log=x"}));
  EXPECT_EQ(starts[1], (Args{utility(), "export", "UserId=KOVA", "File=a b.dmp"}));
  EXPECT_FALSE(mapped_program("exp.exe"));
  set_program("Exp.Exe", {utility(), {}, {}, false});
  EXPECT_FALSE(mapped_program("C:\\Orant\\Bin\\Exp.Exe"));
  EXPECT_FALSE(mapped_program("bin/Exp.Exe"));
  clear_programs();
}

TEST(RunAndWait, GivesTheOutputErrorsExitStatusAndTheAddedEnvironment) {
  std::string out, err;
  EXPECT_EQ(
      run_and_wait({"sh", "-c", "echo \"$KOVA_X|$HOME\"; echo oops >&2; exit 3"}, {{"KOVA_X", "a b;\"c"}}, &out, &err),
      3);
  EXPECT_EQ(out, std::string("a b;\"c|") + std::getenv("HOME") + "\n");
  EXPECT_EQ(err, "oops\n");
  EXPECT_EQ(std::getenv("KOVA_X"), nullptr) << "our own environment stays as it was";
  // More than a pipe holds, on both streams at once.
  EXPECT_EQ(run_and_wait({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}, {}, &out, &err), 0);
  EXPECT_EQ(out.size(), 300000u);
  EXPECT_EQ(err.size(), 300000u);
  EXPECT_EQ(run_and_wait({"kova-no-such-program-anywhere"}, {}, &out, &err), -1);
  EXPECT_NE(err.find("kova-no-such-program-anywhere"), std::string::npos);
}

// A process that is running: a zombie that nobody reaped yet has ended.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !running(pid);
}

// The process id a started shell wrote into the file, once it is there.
pid_t written_pid(const fs::path& file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in(file);
    long pid = 0;
    if (in >> pid && in.peek() == '\n') return static_cast<pid_t>(pid);
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A parent killed with SIGKILL while it waits (the utility killed during a
// restore): the program it waits for dies with it, whichever moment it is
// killed at, while a program it started without waiting lives on.
TEST_F(Run, AProgramWaitedForDiesWithItsKilledParentAndOneStartedBesideItLivesOn) {
  const auto sleeper = [&](const char* name) {
    return "echo $$ > " + (folder_ / name).string() + ".tmp && mv " + (folder_ / name).string() + ".tmp " +
           (folder_ / name).string() + " && exec sleep 60";
  };
  for (int round = 0; round < 3; ++round) {
    for (const char* name : {"waited", "beside"}) fs::remove(folder_ / name);
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      run("sh -c \"" + sleeper("beside") + "\"");
      run_and_wait({"sh", "-c", sleeper("waited")}, {}, nullptr, nullptr);
      _exit(0);
    }
    const pid_t waited = written_pid(folder_ / "waited"), beside = written_pid(folder_ / "beside");
    ASSERT_GT(waited, 0);
    ASSERT_GT(beside, 0);
    EXPECT_TRUE(running(waited));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
    kill(parent, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(ends_within(waited, std::chrono::seconds(5))) << "the program waited for outlived its parent";
    EXPECT_TRUE(running(beside)) << "the program started beside its parent died with it";
    for (pid_t left : {waited, beside}) kill(left, SIGKILL);
  }
}

// A parent that ends normally has waited: nothing is killed early, and the
// exit status of the program is its own.
TEST(RunAndWait, AProgramThatOutlivesNoOneRunsToItsEnd) {
  std::string out, err;
  EXPECT_EQ(run_and_wait({"sh", "-c", "sleep 0.2; echo done; exit 4"}, {}, &out, &err), 4);
  EXPECT_EQ(out, "done\n");
}

}  // namespace
}  // namespace kova::os
