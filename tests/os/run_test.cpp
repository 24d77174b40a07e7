// Starting programs and running one to its end.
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

// A file held open is what is read through its held name and what a program
// is given as its input, from its start, after its name was given to another
// file; a file that is not there cannot be held.
TEST(RunAndWait, AHeldFileIsTheProgramsInputWhateverItsNameNamesSince) {
  const fs::path folder = fs::temp_directory_path() / ("kova-held-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path checked = folder / "dump", other = folder / "other";
  std::ofstream(checked) << "checked\n";
  std::ofstream(other) << "put in its place\n";
  HeldFile held;
  std::string error;
  ASSERT_TRUE(held.open(checked.string(), &error)) << error;
  fs::rename(other, checked);
  std::string seen;
  std::getline(std::ifstream(held.path()), seen);
  EXPECT_EQ(seen, "checked");
  for (int round = 0; round < 2; ++round) {
    std::string out;
    EXPECT_EQ(run_and_wait({"cat"}, {}, &out, nullptr, &held), 0);
    EXPECT_EQ(out, "checked\n") << "round " << round;
  }
  HeldFile missing;
  EXPECT_FALSE(missing.open((folder / "missing").string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  fs::remove_all(folder);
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

// Each line reaches the watch while the program runs: the program waits
// for a file that the watch of its first line creates.
TEST_F(Run, AWatchedProgramTellsItsLinesAsTheyComeAndItsExitStatus) {
  const fs::path go = folder_ / "go";
  const std::string script = "echo 'one'; while [ ! -e " + go.string() +
                             " ]; do sleep 0.01; done; echo 'two' >&2; printf 'three\\r\\nlast'; exit 3";
  std::vector<std::string> lines;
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
  set_program("Slow.Exe", {"sh", {"-c", script}, {{"KOVA_X", "1"}}, false});
  std::string reason;
  EXPECT_EQ(run_and_watch("slow.exe", {}, watch, &reason), 3) << reason;
  clear_programs();
  EXPECT_EQ(lines, (Args{"one", "two", "three", "last"}));
  EXPECT_GT(waits, 0);
  EXPECT_EQ(children_of_this_process(), std::vector<std::string>{});

  // It reads nothing of ours: a program that reads its input ends at once.
  lines.clear();
  EXPECT_EQ(run_and_watch("sh -c \"read x; echo read=$?\"", {{"KOVA_X", "y"}}, watch), 0);
  EXPECT_EQ(lines, (Args{"read=1"}));
  lines.clear();
  EXPECT_EQ(run_and_watch("sh -c \"echo $KOVA_X\"", {{"KOVA_X", "a b"}}, watch), 0);
  EXPECT_EQ(lines, (Args{"a b"}));
}

TEST_F(Run, AWatchedProgramThatCannotStartGivesMinusOneAndWhy) {
  ProgramWatch watch;
  for (const std::string& line : {std::string(""), std::string("kova-no-such-program-anywhere x"),
                                 (folder_ / "missing").string(), folder_.string()}) {
    std::string reason;
    EXPECT_EQ(run_and_watch(line, {}, watch, &reason), -1) << line;
    EXPECT_FALSE(reason.empty()) << line;
  }
  EXPECT_EQ(children_of_this_process(), std::vector<std::string>{});
}

// The administrator's backup goes on when the program watching it is
// killed: it writes on after the watcher's death and reaches its end.
TEST_F(Run, AWatchedProgramOutlivesItsKilledWatcherAndRunsToItsEnd) {
  const fs::path pid_file = folder_ / "watched", done = folder_ / "done";
  const std::string script = "echo $$ > " + pid_file.string() + ".tmp && mv " + pid_file.string() + ".tmp " +
                             pid_file.string() + "; sleep 0.5; i=0; while [ $i -lt 2000 ]; do echo line $i; " +
                             "i=$((i+1)); done; echo ended > " + done.string();
  pid_t watcher = fork();
  ASSERT_GE(watcher, 0);
  if (watcher == 0) {
    ProgramWatch watch;
    run_and_watch(join_command_line({"sh", "-c", script}), {}, watch);
    _exit(0);
  }
  const pid_t watched = written_pid(pid_file);
  ASSERT_GT(watched, 0);
  kill(watcher, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
  EXPECT_TRUE(ends_within(watched, std::chrono::seconds(10)));
  std::string ended;
  std::getline(std::ifstream(done), ended);
  EXPECT_EQ(ended, "ended");
  kill(watched, SIGKILL);
}

}  // namespace
}  // namespace kova::os
