// The services a front end provides: the file-open dialog and the help viewer.
#include "runtime/os/os.h"

namespace kova::os {

namespace {
FileOpenDialog g_dialog;
HelpViewer g_help;
}  // namespace

void set_file_open_dialog(FileOpenDialog dialog) { g_dialog = std::move(dialog); }

int get_file_open_name(FileOpenRequest& request) { return g_dialog ? g_dialog(request) : -1; }

void set_help_viewer(HelpViewer viewer) { g_help = std::move(viewer); }

int show_help(const std::string& help_file, const std::string& keyword) {
  return g_help ? g_help(help_file, keyword) : -1;
}

}  // namespace kova::os
