// Windows paths mapped to folders of this system, matching each component without regard to case.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

namespace kova::os {
namespace fs = std::filesystem;

namespace {

// Turns Windows paths into native ones by swapping a drive for a folder and walking the rest
// component by component, each matched against what is on disk. Drive folders and the current
// drive sit behind one mutex that is not recursive, so drive_folder and current_drive must not be
// called with it held. native_path and file_exists go through map_path, while ignores_letter_case
// asks the reverse question: whether a native path falls under a mapped folder.
std::mutex g_mutex;
std::map<char, std::string> g_drives;
char g_current_drive = 'C';

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// An empty XDG_DATA_HOME counts as unset; with HOME=/home/u drive 'C' then becomes
// /home/u/.local/share/kova/drives/c. Takes no lock itself, since drive_folder calls it while
// holding the mutex.
std::string default_drive_folder(char drive) {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home ? home : ".") / ".local" / "share";
  }
  return (base / "kova" / "drives" / std::string(1, static_cast<char>(std::tolower(drive)))).string();
}

#ifndef _WIN32
// Appends one component, taking the spelling that exists when one matches
// without regard to case (Windows itself does so; only the drive mapping
// needs it).
fs::path append_matching(const fs::path& dir, const std::string& component) {
  fs::path exact = dir / component;
  std::error_code ec;
  // The exact spelling wins where two names differ only by case, and finding it saves the folder
  // scan.
  if (fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (same_ignoring_case(it->path().filename().string(), component)) return it->path();
  }
  // Nothing matched or the folder could not be read: the caller's spelling is kept, so a new file
  // can still be named.
  return exact;
}
#endif

}  // namespace

void set_drive_folder(char drive, const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_drives[upper(drive)] = folder;
}

std::string drive_folder(char drive) {
  std::lock_guard lock(g_mutex);
  auto it = g_drives.find(upper(drive));
  return it != g_drives.end() ? it->second : default_drive_folder(drive);
}

void set_current_drive(char drive) {
  std::lock_guard lock(g_mutex);
  g_current_drive = upper(drive);
}

char current_drive() {
  std::lock_guard lock(g_mutex);
  return g_current_drive;
}

std::string map_path(const std::string& windows_path) {
#ifdef _WIN32
  return windows_path;
#else
  std::string p = windows_path;
  std::replace(p.begin(), p.end(), '\\', '/');
  fs::path root;
  std::string rest;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    root = drive_folder(p[0]);
    rest = p.substr(2);
  } else if (!p.empty() && p[0] == '/') {
    root = drive_folder(current_drive());
    rest = p;
  } else {
    root = ".";
    rest = p;
  }
  fs::path out = root;
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string component = rest.substr(start, end - start);
    if (!component.empty() && component != ".") out = append_matching(out, component);
    start = end + 1;
  }
  // Normalising drops the leading "./" that the root added, so "Export\a.txt" gives
  // "Export/a.txt".
  if (root == "." && !(p.size() > 0 && p[0] == '/')) {
    auto s = out.lexically_normal().string();
    return s;
  }
  // A trailing separator (a folder name) stays, so callers can append a file.
  std::string s = out.string();
  if (!p.empty() && p.back() == '/' && s.back() != '/') s += '/';
  return s;
#endif
}

std::string native_path(const std::string& path) {
  const bool windows_form = path.find('\\') != std::string::npos ||
                            (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
  // A native "/tmp/x" is returned as it is; map_path would put it under the current drive's
  // folder.
  return windows_form ? map_path(path) : path;
}

bool file_exists(const std::string& windows_path) {
  std::error_code ec;
  return fs::is_regular_file(map_path(windows_path), ec);
}

#ifdef _WIN32
bool ignores_letter_case(const std::string&) { return true; }
#else
namespace {

// Compares whole components, so "/data/drives2" is not within "/data/drives". The path must
// already be canonical, as only the folder is resolved here.
bool lies_within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  auto p = path.begin();
  for (auto f = base.begin(); f != base.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last part of a folder given with its slash
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

bool ignores_letter_case(const std::string& path) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  // The parent of the default C folder covers the default folders of all drives, including those
  // never set.
  std::vector<fs::path> folders{fs::path(default_drive_folder('C')).parent_path()};
  {
    std::lock_guard lock(g_mutex);
    for (const auto& [drive, folder] : g_drives) folders.emplace_back(folder);
  }
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return lies_within(resolved, f); });
}
#endif

}  // namespace kova::os
