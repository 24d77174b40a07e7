/* A preloaded library that fails, or kills its process at, one call of a
 * kind on the files under one folder: the Nth write, sync, rename or file
 * creation, as SQLite's own tests fail each I/O in turn. Built by the tests.
 *   KOVA_FAULT_DIR     the folder whose files count
 *   KOVA_FAULT_KIND    write | sync | rename | create
 *   KOVA_FAULT_AT      the call of that kind that fails (1 the first)
 *   KOVA_FAULT_KILL    set: the process is killed at that call instead
 *   KOVA_FAULT_COUNTS  a file that gets the calls of each kind at exit
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { WRITE, SYNC, RENAME, CREATE, KINDS };
static const char* const names[KINDS] = {"write", "sync", "rename", "create"};
static long calls[KINDS];

static int under_folder(const char* path) {
  const char* dir = getenv("KOVA_FAULT_DIR");
  return dir && path && strncmp(path, dir, strlen(dir)) == 0;
}

static int fd_under_folder(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  return under_folder(path);
}

/* Whether this call is the one to fail; kills the process when asked. */
static int fault(int kind) {
  ++calls[kind];
  const char* k = getenv("KOVA_FAULT_KIND");
  const char* at = getenv("KOVA_FAULT_AT");
  if (!k || !at || strcmp(k, names[kind]) != 0 || calls[kind] != atol(at)) return 0;
  if (getenv("KOVA_FAULT_KILL")) kill(getpid(), SIGKILL);
  errno = kind == WRITE ? ENOSPC : EIO;
  return 1;
}

__attribute__((destructor)) static void report(void) {
  const char* out = getenv("KOVA_FAULT_COUNTS");
  if (!out) return;
  FILE* f = fopen(out, "w");
  if (!f) return;
  for (int i = 0; i < KINDS; ++i) fprintf(f, "%s %ld\n", names[i], calls[i]);
  fclose(f);
}

#define REAL(name)                    \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  if (fd_under_folder(fd) && fault(WRITE)) return -1;
  return real_write(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite);
  if (fd_under_folder(fd) && fault(WRITE)) return -1;
  return real_pwrite(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite64);
  if (fd_under_folder(fd) && fault(WRITE)) return -1;
  return real_pwrite64(fd, buf, n, at);
}
int fsync(int fd) {
  REAL(fsync);
  if (fd_under_folder(fd) && fault(SYNC)) return -1;
  return real_fsync(fd);
}
int fdatasync(int fd) {
  REAL(fdatasync);
  if (fd_under_folder(fd) && fault(SYNC)) return -1;
  return real_fdatasync(fd);
}
int rename(const char* from, const char* to) {
  REAL(rename);
  if (under_folder(from) && fault(RENAME)) return -1;
  return real_rename(from, to);
}

/* A file creation is an open that may create, of a file not there yet. */
static int creates(const char* path, int flags) {
  struct stat st;
  return (flags & O_CREAT) && under_folder(path) && stat(path, &st) != 0;
}
#define OPEN(name, ...)                                                   \
  int name(__VA_ARGS__, int flags, ...) {                                 \
    REAL(name);                           \
    mode_t mode = 0;                                                      \
    if (flags & (O_CREAT | O_TMPFILE)) {                                  \
      va_list ap;                                                         \
      va_start(ap, flags);                                                \
      mode = va_arg(ap, mode_t);                                          \
      va_end(ap);                                                         \
    }
OPEN(open, const char* path)
  if (creates(path, flags) && fault(CREATE)) return -1;
  return real_open(path, flags, mode);
}
OPEN(open64, const char* path)
  if (creates(path, flags) && fault(CREATE)) return -1;
  return real_open64(path, flags, mode);
}
OPEN(openat, int dir, const char* path)
  if ((dir == AT_FDCWD || path[0] == '/') && creates(path, flags) && fault(CREATE)) return -1;
  return real_openat(dir, path, flags, mode);
}
OPEN(openat64, int dir, const char* path)
  if ((dir == AT_FDCWD || path[0] == '/') && creates(path, flags) && fault(CREATE)) return -1;
  return real_openat64(dir, path, flags, mode);
}
