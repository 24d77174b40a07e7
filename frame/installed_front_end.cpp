// Installing a front end's parts into the runtime's globals, and removing them again.
#include "frame/installed_front_end.h"

namespace kova::frame {

InstalledFrontEnd::InstalledFrontEnd(FrontEndParts parts)
    : front_end_(parts.front_end),
      file_open_dialog_(static_cast<bool>(parts.file_open_dialog)),
      help_viewer_(static_cast<bool>(parts.help_viewer)),
      center_screen_(static_cast<bool>(parts.center_screen)) {
  if (front_end_) ui::set_front_end(front_end_);
  if (file_open_dialog_) os::set_file_open_dialog(std::move(parts.file_open_dialog));
  if (help_viewer_) os::set_help_viewer(std::move(parts.help_viewer));
  if (center_screen_) host().center_screen = std::move(parts.center_screen);
}

InstalledFrontEnd::~InstalledFrontEnd() {
  if (center_screen_) host().center_screen = nullptr;
  if (help_viewer_) os::set_help_viewer({});
  if (file_open_dialog_) os::set_file_open_dialog({});
  if (front_end_ && ui::front_end() == front_end_) ui::set_front_end(nullptr);
}

}  // namespace kova::frame
