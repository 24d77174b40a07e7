#pragma once
// One tool window opened under the Qt front end, with its module's
// application object; closing the window does not destroy it, the owner does.
#include <memory>
#include <optional>
#include <string>

#include "host/launcher/modules.h"
#include "host/qt/front_end.h"
#include "host/qt/window_view.h"

namespace kova::qt {

class ToolWindow {
 public:
  // Opens the window (its open handler and posted events run); throws when
  // the module could not make it.
  ToolWindow(QtFrontEnd& front_end, const frame::Module& module, std::optional<double> open_number = {},
             std::optional<std::string> open_text = {});
  ~ToolWindow();
  ToolWindow(const ToolWindow&) = delete;
  ToolWindow& operator=(const ToolWindow&) = delete;

  ui::Window& window() { return open_->window(); }
  WindowView* view() { return front_end_.view_of(open_->window()); }
  bool is_closed() const { return open_->is_closed(); }

 private:
  QtFrontEnd& front_end_;
  std::unique_ptr<host::OpenWindow> open_;
};

}  // namespace kova::qt
