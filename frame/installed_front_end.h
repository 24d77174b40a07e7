#pragma once
// A front end installed into the runtime for as long as this object lives:
// its boxes and pointer (ui), its file-open dialog and help viewer (os), and
// what the host contract asks of a front end (centring).
#include <functional>

#include "frame/frame.h"
#include "runtime/os/os.h"
#include "runtime/ui/ui.h"

namespace kova::frame {

// What a front end gives; a part left empty is neither installed nor removed.
struct FrontEndParts {
  ui::FrontEnd* front_end = nullptr;
  os::FileOpenDialog file_open_dialog = {};
  os::HelpViewer help_viewer = {};
  std::function<void(ui::Window&)> center_screen = {};
};

class InstalledFrontEnd {
 public:
  explicit InstalledFrontEnd(FrontEndParts parts);
  // Removes what it installed; the ui's front end only while it is still this one.
  ~InstalledFrontEnd();
  InstalledFrontEnd(const InstalledFrontEnd&) = delete;
  InstalledFrontEnd& operator=(const InstalledFrontEnd&) = delete;

 private:
  ui::FrontEnd* front_end_;
  bool file_open_dialog_, help_viewer_, center_screen_;
};

}  // namespace kova::frame
