// Starting programs: from a command line as the runtime's Run does on
// Windows (no shell, the line split by the Windows rules, no waiting, no
// handle kept), and from a list of arguments, waiting for the exit; a
// program waited for dies with the program that waits.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/os/windows_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kova::os {

namespace {

// A mapped program name starts its mapping, its leading arguments first.
std::vector<std::string> apply_mapping(std::vector<std::string> args, Environment& environment) {
  auto mapped = mapped_program(args[0]);
  if (!mapped) return args;
  std::vector<std::string> out{mapped->path};
  out.insert(out.end(), mapped->leading_arguments.begin(), mapped->leading_arguments.end());
  out.insert(out.end(), args.begin() + 1, args.end());
  environment.insert(environment.begin(), mapped->environment.begin(), mapped->environment.end());
  return out;
}

// The arguments a command line starts, its mapping applied (with the
// mapping's environment added to environment); false, with the reason,
// when it names no program.
bool mapped_arguments(const std::string& command_line, std::vector<std::string>& args, Environment& environment,
                      std::string* reason = nullptr) {
  args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) {
    if (reason) *reason = "no program is named";
    return false;
  }
  args = apply_mapping(args, environment);
  return true;
}

// How long a watch sleeps between two looks at the program: never zero, so
// that a watch cannot spin.
int wait_interval(const ProgramWatch& watch) { return watch.interval_ms > 0 ? watch.interval_ms : 1; }

// Cuts what a program writes into lines as it comes, for a watch.
class LineCutter {
 public:
  explicit LineCutter(const ProgramWatch& watch) : watch_(watch) {}
  void add(const char* bytes, std::size_t size) {
    pending_.append(bytes, size);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      emit(pending_.substr(start, end - start));
    pending_.erase(0, start);
  }
  // The last line, when the program ended it without a line end.
  void finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }

 private:
  void emit(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (watch_.on_line) watch_.on_line(line);
  }
  const ProgramWatch& watch_;
  std::string pending_;
};

}  // namespace

#ifdef _WIN32

namespace {

// The inherited environment with the additions, as CreateProcessW takes it.
std::wstring environment_block(const Environment& environment) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* p = inherited; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      const std::wstring prefix = wide(name) + L"=";
      replaced = replaced || _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
    }
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : environment) block += wide(name + "=" + value) + L'\0';
  return block + L'\0';
}

// The job of the programs we wait for: closed by the system when this
// process ends, however it ends, which kills every process in it (their own
// children included). The handle is never inherited and never closed here.
HANDLE programs_job() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      made = nullptr;
    }
    return made;
  }();
  return job;
}

// The program is found first, so that an unquoted path with spaces can
// never start a shorter name. A program that must die with us starts
// suspended and runs only once it is in the job, so it cannot start a child
// outside it.
bool start(const std::vector<std::string>& args, const Environment& environment, HANDLE output, HANDLE errors,
           PROCESS_INFORMATION& process, bool die_with_us = false, DWORD more_flags = 0, HANDLE input = nullptr) {
  if (args.empty() || args[0].empty()) return false;
  wchar_t found[MAX_PATH];
  if (!SearchPathW(nullptr, wide(native_path(args[0])).c_str(), L".exe", MAX_PATH, found, nullptr)) return false;
  std::wstring line = wide(join_command_line(args));
  std::wstring block = environment_block(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input ? input : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errors;
  }
  HANDLE job = die_with_us ? programs_job() : nullptr;
  if (die_with_us && !job) return false;
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | more_flags | (die_with_us ? CREATE_SUSPENDED : 0);
  if (!CreateProcessW(found, line.data(), nullptr, nullptr, output != nullptr, flags, block.data(), nullptr, &startup,
                      &process))
    return false;
  if (die_with_us && (!AssignProcessToJobObject(job, process.hProcess) || ResumeThread(process.hThread) == DWORD(-1))) {
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return false;
  }
  return true;
}

// INVALID_HANDLE_VALUE when the temporary folder takes no file.
HANDLE temporary_file() {
  wchar_t folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"kova", 0, name)) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The empty input a watched program gets, as /dev/null is elsewhere: it
// runs on without us, so it must never read what is typed to us.
HANDLE no_input() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

std::string read_back(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

}  // namespace

int run(const std::string& command_line, const Environment& environment) {
  std::vector<std::string> args;
  Environment env = environment;
  if (!mapped_arguments(command_line, args, env)) return -1;
  PROCESS_INFORMATION process{};
  if (!start(args, env, nullptr, nullptr, process)) return -1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

// Output goes to temporary files, which take any size without a pipe to
// drain while the program runs.
// Opened without write or delete sharing: while held, no one changes, renames or replaces it.
bool HeldFile::open(const std::string& path, std::string* error) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(wide(native_path(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  path_ = path;
  return true;
}

HeldFile::~HeldFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int run_and_wait(const std::vector<std::string>& args, const Environment& environment, std::string* output,
                 std::string* errors, const HeldFile* input) {
  HANDLE out = temporary_file(), err = temporary_file();
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    for (HANDLE h : {out, err})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (errors) *errors = "cannot create a file for the program's output (error " + std::to_string(code) + ")";
    return -1;
  }
  PROCESS_INFORMATION process{};
  HANDLE in = input ? reinterpret_cast<HANDLE>(input->handle()) : nullptr;
  if (in) SetFilePointer(in, 0, nullptr, FILE_BEGIN);
  if (!start(args, environment, out, err, process, true, 0, in)) {
    CloseHandle(out);
    CloseHandle(err);
    if (errors) *errors = "cannot start " + (args.empty() ? std::string() : args[0]);
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::string o = read_back(out), e = read_back(err);
  if (output) *output = o;
  if (errors) *errors = e;
  return static_cast<int>(status);
}

namespace {

// A watched program writes into a temporary file rather than a pipe, so
// that our death never makes its writes fail; we read it through a handle
// of our own, with its own position. The file goes when both are closed.
bool watched_output(HANDLE& write, HANDLE& read) {
  wchar_t folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"kova", 0, name)) return false;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  write = CreateFileW(name, GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (write == INVALID_HANDLE_VALUE) return false;
  read = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (read != INVALID_HANDLE_VALUE) return true;
  CloseHandle(write);
  return false;
}

void read_new_output(HANDLE file, LineCutter& cutter) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) cutter.add(buffer, got);
}

}  // namespace

// In a process group of its own, so that the console's Ctrl+C meant for us
// does not reach it, and in no job of ours, so that it lives on without us.
int run_and_watch(const std::string& command_line, const Environment& environment, const ProgramWatch& watch,
                  std::string* reason) {
  std::vector<std::string> args;
  Environment env = environment;
  if (!mapped_arguments(command_line, args, env, reason)) return -1;
  HANDLE write = nullptr, read = nullptr;
  if (!watched_output(write, read)) {
    if (reason) *reason = "cannot create a file for the program's output";
    return -1;
  }
  HANDLE input = no_input();
  if (input == INVALID_HANDLE_VALUE) {
    CloseHandle(write);
    CloseHandle(read);
    if (reason) *reason = "cannot open the empty input for the program";
    return -1;
  }
  PROCESS_INFORMATION process{};
  const bool started = start(args, env, write, write, process, false, CREATE_NEW_PROCESS_GROUP, input);
  CloseHandle(write);
  CloseHandle(input);
  if (!started) {
    CloseHandle(read);
    if (reason) *reason = "cannot start " + args[0];
    return -1;
  }
  CloseHandle(process.hThread);
  LineCutter cutter(watch);
  for (;;) {
    read_new_output(read, cutter);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait_interval(watch))) != WAIT_TIMEOUT)
      break;
    if (watch.on_wait) watch.on_wait();
  }
  read_new_output(read, cutter);
  cutter.finish();
  CloseHandle(read);
  DWORD status = kUnreadStatus;
  if (!GetExitCodeProcess(process.hProcess, &status) && reason) *reason = "the program's end could not be read";
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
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
  if (program.find_first_of("/\\") != std::string::npos || native_path(program) != program)
    return fs::path(native_path(program));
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

// The inherited environment with the additions, built before fork: the
// child may only make async-signal-safe calls.
std::vector<std::string> environment_entries(const Environment& environment) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : environment)
      replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
    if (!replaced) entries.emplace_back(*e);
  }
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

void write_error(int fd, int error) {
  while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

// In the started program's process, before exec: only async-signal-safe
// calls. The program gets a clean signal state and none of our open files,
// as a Windows process started without inherited handles would.
[[noreturn]] void exec_program(const char* file, char* const* argv, char* const* envp, int report_fd) {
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
  execve(file, argv, envp);
  write_error(report_fd, errno);
  _exit(127);
}

// In a waited-for program's process, before exec: it is killed when its
// parent dies, however that dies (kill -9 included), so that no server
// restore commits and no dump goes on writing after the utility is gone.
// A parent that died before the request took effect is seen as a changed
// parent id. The program stays in its parent's process group, so that the
// terminal's Ctrl-C reaches both as before.
void die_with_parent(pid_t parent, int report_fd) {
#ifdef __linux__
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    write_error(report_fd, errno);
    _exit(127);
  }
#endif
  (void)report_fd;
  if (getppid() != parent) _exit(127);
}

// What exec needs, prepared before fork.
struct Launch {
  std::string file;
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
};

bool prepare(const std::vector<std::string>& args, const Environment& environment, Launch& launch) {
  if (args.empty() || args[0].empty()) return false;
  auto file = find_program(args[0]);
  if (!file) return false;
  launch.file = file->string();
  launch.args = args;
  launch.env = environment_entries(environment);
  launch.argv = pointers(launch.args);
  launch.envp = pointers(launch.env);
  return true;
}

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Reads both pipes to their end together, so that neither fills while the
// program writes the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

// Double fork: the intermediate child exits at once and is reaped here, so
// the program is adopted by init and never stays behind as our zombie. A
// close-on-exec pipe tells whether exec succeeded: it closes unread on
// success and carries errno on failure.
int run(const std::string& command_line, const Environment& environment) {
  std::vector<std::string> args;
  Environment env = environment;
  Launch launch;
  if (!mapped_arguments(command_line, args, env) || !prepare(args, env, launch)) return -1;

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
    if (program == 0) exec_program(launch.file.c_str(), launch.argv.data(), launch.envp.data(), report[1]);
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

bool HeldFile::open(const std::string& path, std::string* error) {
  const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  handle_ = fd;
  path_ = "/dev/fd/" + std::to_string(fd);
  return true;
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int run_and_wait(const std::vector<std::string>& args, const Environment& environment, std::string* output,
                 std::string* errors, const HeldFile* input) {
  Launch launch;
  if (!prepare(args, environment, launch)) {
    if (errors) *errors = "cannot find the program " + (args.empty() ? std::string() : args[0]);
    return -1;
  }
  int out[2], err[2], report[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {out[0], out[1]}) close(fd);
    return -1;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return -1;
  }
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child == 0) {
    die_with_parent(parent, report[1]);
    // The program reads the file from its start, whatever was read through the held descriptor before.
    if (input && (dup2(static_cast<int>(input->handle()), 0) < 0 || lseek(0, 0, SEEK_SET) < 0)) {
      write_error(report[1], errno);
      _exit(127);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    exec_program(launch.file.c_str(), launch.argv.data(), launch.envp.data(), report[1]);
  }
  for (int fd : {out[1], err[1], report[1]}) close(fd);
  std::string o, e;
  if (child > 0)
    drain(out[0], err[0], o, e);
  else
    for (int fd : {out[0], err[0]}) close(fd);
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  if (child > 0)
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  if (child < 0 || got > 0) {
    if (errors) *errors = "cannot start " + launch.file + ": " + std::strerror(child < 0 ? errno : error);
    return -1;
  }
  if (output) *output = o;
  if (errors) *errors = e;
  return exit_status(status);
}

namespace {

// A file nobody else can open: created for us alone and unlinked at once.
// A watched program writes into it rather than into a pipe, so that our
// death never makes its writes fail or raise SIGPIPE; the space goes when
// the last of us closes it.
int anonymous_file(std::string* reason) {
  std::string name = (fs::temp_directory_path() / "kova-output-XXXXXX").string();
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = "cannot create a file for the program's output: " + std::string(std::strerror(errno));
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

// Hands what the program has written since offset to the cutter.
void read_new_output(int fd, off_t& offset, LineCutter& cutter) {
  char buffer[65536];
  for (;;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    offset += got;
    cutter.add(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

int run_and_watch(const std::string& command_line, const Environment& environment, const ProgramWatch& watch,
                  std::string* reason) {
  std::vector<std::string> args;
  Environment env = environment;
  if (!mapped_arguments(command_line, args, env, reason)) return -1;
  Launch launch;
  if (!prepare(args, env, launch)) {
    if (reason) *reason = "cannot find the program " + args[0];
    return -1;
  }
  const int output = anonymous_file(reason);
  if (output < 0) return -1;
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int report[2];
  if (nothing < 0 || pipe2(report, O_CLOEXEC) != 0) {
    if (reason) *reason = "cannot start " + launch.file + ": " + std::strerror(errno);
    for (int fd : {output, nothing})
      if (fd >= 0) close(fd);
    return -1;
  }
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(nothing, 0);
    dup2(output, 1);
    dup2(output, 2);
    exec_program(launch.file.c_str(), launch.argv.data(), launch.envp.data(), report[1]);
  }
  const int fork_error = errno;
  close(nothing);
  close(report[1]);
  // The pipe closes unread once exec has succeeded.
  int error = child < 0 ? fork_error : 0;
  ssize_t got = 0;
  if (child > 0)
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
  close(report[0]);
  int status = 0;
  if (child < 0 || got > 0) {
    if (child > 0)
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    close(output);
    if (reason) *reason = "cannot start " + launch.file + ": " + std::strerror(error);
    return -1;
  }
  LineCutter cutter(watch);
  off_t offset = 0;
  for (;;) {
    read_new_output(output, offset, cutter);
    pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      if (reason) *reason = "the program's end could not be read: " + std::string(std::strerror(errno));
      close(output);
      return kUnreadStatus;
    }
    if (watch.on_wait) watch.on_wait();
    poll(nullptr, 0, wait_interval(watch));
  }
  read_new_output(output, offset, cutter);
  cutter.finish();
  close(output);
  return exit_status(status);
}

#endif

}  // namespace kova::os
