// Replacing a file whole: a temporary file beside it, written (by us or by
// another program) and synced to disk, then renamed over it, the folder
// synced after, so that a power cut leaves the old file or the new one,
// never an empty or half one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <streambuf>
#include <vector>

#include "runtime/os/os.h"

#ifdef _WIN32
// The C++ library of MinGW defines it already.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kova::os {

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 texts; on Windows a narrow path would be read in the
// ANSI code page.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
std::string utf8_text(const fs::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

#ifdef _WIN32

using Handle = HANDLE;
const Handle kNoFile = INVALID_HANDLE_VALUE;

std::string last_error() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text ? text : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

Handle create_new(const fs::path& path) {
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// FlushFileBuffers needs a handle that may write.
Handle open_existing(const fs::path& path) {
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(Handle h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool sync_file(Handle h) { return FlushFileBuffers(h) != 0; }
// The sync at the end writes it all.
void start_writeback(Handle, std::uint64_t, std::uint64_t) {}
bool close_file(Handle h) { return CloseHandle(h) != 0; }

// MOVEFILE_WRITE_THROUGH returns only once the move is on disk, which
// stands for the folder's sync.
bool rename_over(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
bool sync_folder_entries(const fs::path&) { return true; }

long long current_process_id() { return static_cast<long long>(GetCurrentProcessId()); }
bool process_running(long long id) {
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (!p) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
  CloseHandle(p);
  return running;
}

// Windows keeps no permission bits a replacement could lose.
bool take_mode_of(const fs::path&, const fs::path&) { return true; }

#else

using Handle = int;
const Handle kNoFile = -1;

std::string last_error() { return std::strerror(errno); }

Handle open_file(const fs::path& path, int flags) {
  Handle fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}
Handle create_new(const fs::path& path) { return open_file(path, O_WRONLY | O_CREAT | O_EXCL); }
Handle open_existing(const fs::path& path) { return open_file(path, O_WRONLY); }

bool write_all(Handle fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sync_file(Handle fd) { return ::fsync(fd) == 0; }

// Sends the file's bytes [from, from + size) on their way to the disk
// without waiting for them, so that the sync at the end waits only for the
// last of them: a large file's writing to the disk goes on while its next
// bytes are made. Where the system has no such call the sync does it all.
void start_writeback(Handle fd, std::uint64_t from, std::uint64_t size) {
#ifdef __linux__
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)from, (void)size;
#endif
}
// Some file systems (NFS) report a failed write only at the close. An
// interrupted close has still closed the file, whose data is synced already.
bool close_file(Handle fd) { return ::close(fd) == 0 || errno == EINTR; }
bool rename_over(const fs::path& from, const fs::path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

// The rename is durable only once the folder's own entries are on disk.
bool sync_folder_entries(const fs::path& folder) {
  Handle fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system without a sync of folders (EINVAL) keeps no separate
  // folder data to write.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int sync_errno = errno;
  bool closed = ::close(fd) == 0;
  if (!synced) errno = sync_errno;
  return synced && closed;
}

long long current_process_id() { return static_cast<long long>(::getpid()); }
// A process of another user (EPERM) is running too.
bool process_running(long long id) {
  return id > 0 && id <= static_cast<long long>(std::numeric_limits<pid_t>::max()) &&
         (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

// A replaced file keeps who may read it: the new file gets the target's
// permission bits (a new target keeps those it was created with).
bool take_mode_of(const fs::path& target, const fs::path& temp) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  return ::chmod(temp.c_str(), st.st_mode & 07777) == 0;
}

#endif

// ".NAME.kova-PID-RANDOM.tmp": hidden beside its target, and telling which
// process writes it, so that a later run knows one whose writer is gone.
std::string temporary_prefix(const std::string& target) {
  return "." + utf8_text(utf8_path(target).filename()) + ".kova-";
}

std::string temporary_beside(const std::string& target) {
  const fs::path t = utf8_path(target);
  std::random_device rd;
  return utf8_text(t.parent_path() / utf8_path(temporary_prefix(target) + std::to_string(current_process_id()) + "-" +
                                               std::to_string(rd()) + ".tmp"));
}

// The files an engine keeps beside a database it writes (its rollback
// journal, write-ahead log and its index), which go with the file.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// The stream a writer writes into: blocks of the buffer go straight to the
// file; the first failure is kept with its reason, and the stream goes bad.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(Handle h) : handle_(h), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  const std::string& failure() const { return failure_; }
  bool drain() {
    if (!failure_.empty()) return false;
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n && !write_bytes(pbase(), n)) return false;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n >= static_cast<std::streamsize>(buffer_.size())) {
      if (!drain()) return 0;
      return write_bytes(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    return std::streambuf::xsputn(s, n);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  // Every few MiB written start on their way to the disk.
  static constexpr std::uint64_t kWritebackEvery = 1 << 20;

  bool write_bytes(const char* data, std::size_t n) {
    if (!write_all(handle_, data, n)) {
      failure_ = last_error();
      return false;
    }
    written_ += n;
    if (written_ - sent_ >= kWritebackEvery) {
      start_writeback(handle_, sent_, written_ - sent_);
      sent_ = written_;
    }
    return true;
  }

  Handle handle_;
  std::vector<char> buffer_;
  std::string failure_;
  std::uint64_t written_ = 0, sent_ = 0;
};

// The steps after the last byte is written, each checked: the file synced
// and closed, renamed over the target, the folder synced. *renamed says
// whether the target was replaced; before that nothing touched it.
bool finish(Handle h, const std::string& temp, const std::string& target, FolderSync folder_sync, bool& renamed,
            std::string& why) {
  renamed = false;
  // A rename would put the new file in place of a folder's entry of any kind:
  // a device or a pipe (a superuser's /dev/null) is never ours to replace.
  std::error_code ec;
  const auto status = fs::symlink_status(utf8_path(target), ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
    why = "cannot replace " + target + ": it is no ordinary file";
    close_file(h);
    return false;
  }
  if (!take_mode_of(utf8_path(target), utf8_path(temp))) {
    why = "cannot give " + temp + " the permissions of " + target + ": " + last_error();
    close_file(h);
    return false;
  }
  if (!sync_file(h)) {
    why = "cannot write " + temp + " to disk: " + last_error();
    close_file(h);
    return false;
  }
  if (!close_file(h)) return why = "cannot close " + temp + ": " + last_error(), false;
  if (!rename_over(utf8_path(temp), utf8_path(target)))
    return why = "cannot replace " + target + ": " + last_error(), false;
  renamed = true;
  if (folder_sync == FolderSync::Now && !sync_folder_entries(utf8_path(target).parent_path()))
    return why = "the new " + target + " is in place, but its folder could not be written to disk: " + last_error(),
           false;
  return true;
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(utf8_path(path), ignored);
}

}  // namespace

struct WrittenReplacement::File {
  Handle handle;
  std::string temporary, target;
  FolderSync folder_sync;
  bool open = true, committed = false;
};

WrittenReplacement::WrittenReplacement(std::unique_ptr<File> file) : file_(std::move(file)) {}

WrittenReplacement::~WrittenReplacement() {
  if (file_->committed) return;
  if (file_->open) close_file(file_->handle);
  remove_quietly(file_->temporary);
}

bool WrittenReplacement::commit(std::string* error) {
  File& f = *file_;
  bool renamed = false;
  std::string why;
  f.open = false;  // finish closes it, whatever becomes of it
  if (finish(f.handle, f.temporary, f.target, f.folder_sync, renamed, why)) return f.committed = true;
  // Once renamed the new file is the target: only the folder's sync failed.
  f.committed = renamed;
  if (error) *error = why;
  return false;
}

std::unique_ptr<WrittenReplacement> write_replacement(const std::string& target,
                                                      const std::function<void(std::ostream&)>& write,
                                                      std::string* error, FolderSync folder_sync) {
  const std::string temp = temporary_beside(target);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  Handle h = create_new(utf8_path(temp));
  if (h == kNoFile) return fail("cannot create " + temp + ": " + last_error());
  // Whatever fails, the temporary file goes and the target stays as it was.
  auto written = std::make_unique<WrittenReplacement>(
      std::make_unique<WrittenReplacement::File>(WrittenReplacement::File{h, temp, target, folder_sync}));
  FileBuffer buffer(h);
  std::ostream out(&buffer);
  try {
    write(out);
  } catch (const std::exception& e) {
    // A writer that met a failed write says so in its own words; the
    // system's reason is the one that helps.
    if (!buffer.failure().empty()) return fail("cannot write " + temp + ": " + buffer.failure());
    return fail(e.what());
  }
  out.flush();
  if (!out || !buffer.drain())
    return fail("cannot write " + temp + ": " + (buffer.failure().empty() ? "the stream failed" : buffer.failure()));
  return written;
}

bool replace_file(const std::string& target, const std::function<void(std::ostream&)>& write, std::string* error,
                  FolderSync folder_sync) {
  const std::unique_ptr<WrittenReplacement> written = write_replacement(target, write, error, folder_sync);
  return written && written->commit(error);
}

FileReplacement::FileReplacement(std::string target)
    : target_(std::move(target)), temporary_(temporary_beside(target_)) {}

FileReplacement::~FileReplacement() {
  if (!renamed_) remove_quietly(temporary_);
  for (const char* suffix : kCompanionSuffixes) remove_quietly(temporary_ + suffix);
}

bool sync_folder(const std::string& folder, std::string* error) {
  if (sync_folder_entries(utf8_path(folder))) return true;
  if (error) *error = "cannot write the folder " + folder + " to disk: " + last_error();
  return false;
}

bool start_writeback(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
#ifndef _WIN32
  start_writeback(::fileno(stream), 0, 0);  // 0 bytes: to the file's end
#endif
  return true;
}

bool FileReplacement::commit(std::string* error, FolderSync folder_sync) {
  std::string why;
  Handle h = open_existing(utf8_path(temporary_));
  if (h == kNoFile)
    why = "cannot open " + temporary_ + ": " + last_error();
  else if (finish(h, temporary_, target_, folder_sync, renamed_, why))
    return true;
  if (!renamed_) remove_quietly(temporary_);
  if (error) *error = why;
  return false;
}

void create_files_private() {
#ifndef _WIN32
  ::umask(077);
#endif
}

std::vector<std::string> remove_stale_replacements(const std::string& target) {
  std::vector<std::string> removed;
  const fs::path t = utf8_path(target);
  const fs::path folder = t.parent_path().empty() ? fs::path(".") : t.parent_path();
  const std::string prefix = temporary_prefix(target);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8_text(it->path().filename());
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The writer's number up to the "-", then the random part and ".tmp",
    // then perhaps a companion's suffix.
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || rest.find(".tmp", dash) == std::string::npos) continue;
    if (rest.find_first_not_of("0123456789") != dash || dash > 18) continue;
    const long long writer = std::stoll(rest.substr(0, dash));
    if (process_running(writer)) continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone)) removed.push_back(utf8_text(it->path()));
  }
  return removed;
}

}  // namespace kova::os
