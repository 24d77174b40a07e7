// Starting a program from a command line, as the runtime's Run does on
// Windows: no shell, the line split by the Windows rules, no waiting and no
// handle kept.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kova::os {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The program name ends at the first blank, or, when it starts with a quote,
// at the next quote; backslashes mean nothing in it.
std::size_t split_program(const std::string& line, std::string& program) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    auto close = line.find('"', 1);
    program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !is_blank(line[i])) program += line[i++];
  }
  return i;
}

// One argument after the program, starting at a non-blank character; returns
// the position after it. Backslashes count only before a quote: 2n of them
// give n and a quote that opens or closes a quoted part, 2n+1 give n and a
// literal quote. Inside quotes a doubled quote is a literal quote that also
// ends the quoted part.
std::size_t split_argument(const std::string& line, std::size_t i, std::string& argument) {
  bool quoted = false;
  while (i < line.size() && (quoted || !is_blank(line[i]))) {
    char c = line[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        argument.append(n / 2, '\\');
        if (n % 2) {
          argument += '"';
          ++i;
        }
      } else {
        argument.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      ++i;
      if (quoted && i < line.size() && line[i] == '"') {
        argument += '"';
        ++i;
        quoted = false;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    argument += c;
    ++i;
  }
  return i;
}

}  // namespace

std::vector<std::string> split_command_line(const std::string& command_line) {
  std::vector<std::string> out;
  if (command_line.empty()) return out;
  std::string program;
  std::size_t i = split_program(command_line, program);
  out.push_back(program);
  while (true) {
    while (i < command_line.size() && is_blank(command_line[i])) ++i;
    if (i >= command_line.size()) break;
    std::string argument;
    i = split_argument(command_line, i, argument);
    out.push_back(argument);
  }
  return out;
}

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

int run(const std::string& command_line) {
  auto args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) return -1;
  // The program is found first, so that an unquoted path with spaces can
  // never start a shorter name.
  wchar_t found[MAX_PATH];
  if (!SearchPathW(nullptr, wide(args[0]).c_str(), L".exe", MAX_PATH, found, nullptr)) return -1;
  std::wstring line = wide(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(found, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

#else

namespace {

namespace fs = std::filesystem;

bool is_program_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// A file of the folder whose name matches without regard to case, as a
// Windows folder would answer.
std::optional<fs::path> find_in_folder(const fs::path& folder, const std::string& name) {
  if (is_program_file(folder / name)) return folder / name;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (same_ignoring_case(it->path().filename().string(), name) && is_program_file(it->path())) return it->path();
  return std::nullopt;
}

// A bare name is looked up on PATH (".exe" added when it has no extension,
// as Windows does); a Windows path goes through the drive mapping; a path
// with slashes is taken as it stands.
std::optional<fs::path> find_program(const std::string& program) {
  if (program.find('\\') != std::string::npos ||
      (program.size() >= 2 && std::isalpha(static_cast<unsigned char>(program[0])) && program[1] == ':'))
    return fs::path(map_path(program));
  if (program.find('/') != std::string::npos) return fs::path(program);
  std::vector<std::string> names{program};
  if (fs::path(program).extension().empty()) names.push_back(program + ".exe");
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    auto end = std::min(folders.find(':', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;  // an empty entry would mean the current folder
    for (const auto& name : names)
      if (auto found = find_in_folder(folder, name)) return found;
  }
  return std::nullopt;
}

void write_error(int fd, int error) {
  while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

// In the started program's process, before exec: only async-signal-safe
// calls. The utility gets a clean signal state and none of the host's open
// files, as a Windows process started without inherited handles would.
[[noreturn]] void exec_program(const char* file, char* const* argv, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &fallback, nullptr);
#if defined(__linux__) && defined(CLOSE_RANGE_CLOEXEC)
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
  execv(file, argv);
  write_error(report_fd, errno);
  _exit(127);
}

}  // namespace

// Double fork: the intermediate child exits at once and is reaped here, so
// the program is adopted by init and never stays behind as our zombie. A
// close-on-exec pipe tells whether exec succeeded: it closes unread on
// success and carries errno on failure.
int run(const std::string& command_line) {
  auto args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) return -1;
  auto file = find_program(args[0]);
  if (!file) return -1;
  const std::string file_name = file->string();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t intermediate = fork();
  if (intermediate < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (intermediate == 0) {
    close(report[0]);
    pid_t program = fork();
    if (program == 0) exec_program(file_name.c_str(), argv.data(), report[1]);
    if (program < 0) write_error(report[1], errno);
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return got == 0 ? 1 : -1;
}

#endif

}  // namespace kova::os
