// The services a front end provides: key state, the file-open dialog, the help viewer.
#include <mutex>
#include <set>

#include "runtime/os/os.h"

namespace kova::os {

namespace {
std::mutex g_mutex;
std::set<Key> g_keys_down;
FileOpenDialog g_dialog;
HelpViewer g_help;
}  // namespace

void set_key_down(Key key, bool down) {
  std::lock_guard lock(g_mutex);
  if (down)
    g_keys_down.insert(key);
  else
    g_keys_down.erase(key);
}

bool key_down(Key key) {
  std::lock_guard lock(g_mutex);
  return g_keys_down.count(key) > 0;
}

void set_file_open_dialog(FileOpenDialog dialog) { g_dialog = std::move(dialog); }

int get_file_open_name(FileOpenRequest& request) { return g_dialog ? g_dialog(request) : -1; }

void set_help_viewer(HelpViewer viewer) { g_help = std::move(viewer); }

int show_help(const std::string& help_file, const std::string& keyword) {
  return g_help ? g_help(help_file, keyword) : -1;
}

}  // namespace kova::os
