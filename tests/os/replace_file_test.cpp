// A file is replaced only by a new one that is on disk whole; every failure
// keeps the old file and says why.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "runtime/os/os.h"
#include "tests/os/replace_file_fixture.h"
#include "tests/support/process.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;

TEST_F(ReplaceFile, TheNewFileTakesThePlaceOfTheOldWhole) {
  std::string error;
  ASSERT_TRUE(replace_file(target_.string(), write_lines, &error)) << error;
  std::ostringstream expected;
  write_lines(expected);
  EXPECT_EQ(read(target_), expected.str());
  EXPECT_EQ(entries(), std::vector<std::string>{"Master.CSV"}) << "no temporary file left";
  ASSERT_TRUE(replace_file((dir_ / "Ölkarte.Txt").string(), [](std::ostream& out) { out << "new"; }, &error)) << error;
  EXPECT_EQ(read(dir_ / "Ölkarte.Txt"), "new");
}

// A replaced file keeps the permissions its owner gave it, by either path;
// a new file gets those of the process's umask, as any file it creates.
TEST_F(ReplaceFile, AReplacedFileKeepsItsPermissions) {
  auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask); };
  std::string error;
  for (unsigned given : {0600u, 0640u, 0644u}) {
    fs::permissions(target_, static_cast<fs::perms>(given));
    ASSERT_TRUE(replace_file(target_.string(), write_lines, &error)) << error;
    EXPECT_EQ(mode(target_), given);
    FileReplacement replacement(target_.string());
    std::ofstream(replacement.temporary(), std::ios::binary) << "new file";
    ASSERT_TRUE(replacement.commit(&error)) << error;
    EXPECT_EQ(mode(target_), given);
  }
  const mode_t umask_was = ::umask(022);
  ASSERT_TRUE(replace_file((dir_ / "New.CSV").string(), write_lines, &error)) << error;
  ::umask(umask_was);
  EXPECT_EQ(mode(dir_ / "New.CSV"), 0644u);
}

// A process may write only small files (RLIMIT_FSIZE), as on a full disk:
// the write fails, and a writer that does not look is caught all the same.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(ReplaceFile, EveryFailureKeepsTheOldFileAndSaysWhy) {
  fs::create_directories(dir_ / "busy" / "inside");
  const struct {
    const char* what;
    fs::path target;
    std::function<void(std::ostream&)> write;
    const char* reason;
    rlim_t size_limit;
  } cases[] = {
      {"the writer refuses the data", target_,
       [](std::ostream& out) {
         write_lines(out);
         throw std::runtime_error("CSV cannot hold row 7");
       },
       "CSV cannot hold row 7", 0},
      {"the disk takes no more and the writer looks", target_,
       [](std::ostream& out) {
         write_lines(out);
         if (!out) throw std::runtime_error("writing the file failed");
       },
       "cannot write .*: File too large", 4096},
      {"the disk takes no more and the writer does not look", target_, write_lines, "cannot write .*: File too large",
       4096},
      {"the last bytes do not fit", target_, [](std::ostream& out) { out << std::string(5000, 'x'); },
       "cannot write .*: File too large", 4096},
      {"the folder is missing", dir_ / "missing" / "x.csv", write_lines, "cannot create .*: No such file or directory",
       0},
      {"the target is a folder with files", dir_ / "busy", write_lines, "cannot replace .*busy: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    bool replaced;
    {
      std::unique_ptr<FileSizeLimit> limit;
      if (c.size_limit) limit = std::make_unique<FileSizeLimit>(c.size_limit);
      replaced = replace_file(c.target.string(), c.write, &error);
    }
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(std::regex_search(error, std::regex(c.reason))) << error;
    EXPECT_EQ(read(target_), "older file");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Master.CSV", "busy"})) << "no temporary file left";
    EXPECT_TRUE(fs::exists(dir_ / "busy" / "inside"));
  }
}

// A rename would put the file in place of a pipe or a device as well: those
// are left as they are (a superuser's /dev/null stays the device).
TEST_F(ReplaceFile, APipeOrDeviceIsNeverReplaced) {
  const fs::path pipe = dir_ / "Teacher.CSV";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(replace_file(pipe.string(), write_lines, &error));
  EXPECT_NE(error.find("no ordinary file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_EQ(entries(), (std::vector<std::string>{"Master.CSV", "Teacher.CSV"})) << "no temporary file left";
}

// A file another program writes under the temporary name replaces the
// target on commit; a run that fails or never commits leaves the old file.
TEST_F(ReplaceFile, AFileWrittenByAnotherProgramReplacesTheOldOnCommit) {
  fs::create_directories(dir_ / "busy" / "inside");
  const struct {
    const char* what;
    fs::path target;
    bool written, committed;
    const char* reason;  // empty: replaced
  } cases[] = {
      {"written and committed", target_, true, true, ""},
      {"written, never committed", target_, true, false, nullptr},
      {"the program wrote nothing", target_, false, true, "cannot open .*: No such file or directory"},
      {"the target is a folder with files", dir_ / "busy", true, true, "cannot replace .*busy: "},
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
        EXPECT_TRUE(std::regex_search(error, std::regex(c.reason))) << error;
      }
    }
    EXPECT_EQ(read(target_), c.reason && !*c.reason ? "new file" : "older file");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Master.CSV", "busy"})) << "no temporary file left";
  }
}

// What the system is asked, in order, seen by strace: the temporary file is
// synced before the rename, and the folder after it.
TEST_F(ReplaceFile, SyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  if (const char* target = std::getenv("KOVA_TRACED_REPLACE")) {
    // The traced run, in a process of its own.
    std::string error;
    ASSERT_TRUE(replace_file(target, write_lines, &error)) << error;
    return;
  }
  if (testing::run_process({"strace", "-o", "/dev/null", "true"}) != 0) GTEST_SKIP() << "strace cannot run here";
  const fs::path log = dir_ / "trace.log";
  std::string out, err;
  ASSERT_EQ(testing::run_process(
                {"env", "KOVA_TRACED_REPLACE=" + target_.string(), "strace", "-f", "-qq", "-o", log.string(), "-e",
                 "trace=openat,open,fsync,fdatasync,close,rename,renameat,renameat2", KOVA_BINARY_DIR "/bin/test_os",
                 "--gtest_filter=ReplaceFile.SyncsTheFileBeforeTheRenameAndTheFolderAfter"},
                &out, &err),
            0)
      << out << err;
  EXPECT_EQ(read(target_).substr(0, 7), "line 0\n");

  // Each step's line, by the descriptor it returns or uses.
  std::vector<std::string> lines;
  std::istringstream in(read(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto find = [&](const std::regex& pattern, std::size_t from, std::smatch* m = nullptr) {
    for (std::size_t i = from; i < lines.size(); ++i) {
      std::smatch local;
      if (std::regex_search(lines[i], m ? *m : local, pattern)) return i;
    }
    return lines.size();
  };
  const std::string folder = dir_.string();
  std::smatch m;
  std::size_t created = find(std::regex("open(at)?\\(.*\"" + folder +
                                        "/\\.Master\\.CSV\\.kova-[0-9]+-[0-9]+\\.tmp\", "
                                        "O_WRONLY\\|O_CREAT\\|O_EXCL.* = ([0-9]+)$"),
                             0, &m);
  ASSERT_LT(created, lines.size()) << read(log);
  const std::string file = m[2];
  std::size_t file_synced = find(std::regex("fsync\\(" + file + "\\) += 0"), created);
  std::size_t file_closed = find(std::regex("close\\(" + file + "\\) += 0"), created);
  std::size_t renamed = find(std::regex("rename(at2?)?\\(.*\\.Master\\.CSV\\.kova-[0-9]+-[0-9]+\\.tmp\", .*\"" +
                                        folder + "/Master\\.CSV\".* = 0"),
                             created);
  std::size_t folder_opened =
      find(std::regex("open(at)?\\(.*\"" + folder + "\", O_RDONLY.*O_DIRECTORY.* = ([0-9]+)$"), renamed, &m);
  ASSERT_LT(folder_opened, lines.size()) << read(log);
  std::size_t folder_synced = find(std::regex("fsync\\(" + std::string(m[2]) + "\\) += 0"), folder_opened);
  EXPECT_LT(file_synced, file_closed);
  EXPECT_LT(file_closed, renamed);
  EXPECT_LT(renamed, folder_synced);
  EXPECT_LT(folder_synced, lines.size()) << read(log);
}

}  // namespace
}  // namespace kova::os
