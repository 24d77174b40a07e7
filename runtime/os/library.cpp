// Loading a shared library and its symbols, and the folder of the running program.
#include "runtime/os/os.h"
#include "runtime/os/windows_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace kova::os {

// Wraps the system's loader: open stores a handle, symbol looks names up through it, and the
// destructor releases it, so an address obtained from symbol must not be used once the Library is
// gone. The naming and folder helpers stand apart and keep no state.
Library::~Library() {
#ifdef _WIN32
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
  if (handle_) dlclose(handle_);
#endif
}

bool Library::open(const std::string& path, std::string* error) {
#ifdef _WIN32
  handle_ = LoadLibraryW(wide(path).c_str());
  if (!handle_ && error) *error = "cannot load " + path;
#else
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_ && error) *error = dlerror();
#endif
  return handle_ != nullptr;
}

void* Library::symbol(const std::string& name) const {
  // glibc reads a null handle as RTLD_DEFAULT, which would search the whole program.
  if (!handle_) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
  return dlsym(handle_, name.c_str());
#endif
}

std::string library_file_name(const std::string& name) {
#ifdef _WIN32
  return name + ".dll";
#else
  return "lib" + name + ".so";
#endif
}

std::string program_folder() {
#ifdef _WIN32
  // A path longer than the buffer comes back cut, filling it: grow and ask again.
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()))) == buf.size())
    buf.resize(buf.size() * 2);
  std::string p = n > 0 ? narrow(buf.substr(0, n)) : std::string(".");
#else
  char buf[PATH_MAX];
  // readlink writes no terminating null, so the string is built from n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(".");
#endif
  auto slash = p.find_last_of("/\\");
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace kova::os
