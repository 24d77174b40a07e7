// A tool window opened in Qt: the model's window and its view.
#include "host/qt/tool_window.h"

#include <stdexcept>

namespace kova::qt {

ToolWindow::ToolWindow(QtFrontEnd& front_end, const frame::Module& module, std::optional<double> open_number,
                       std::optional<std::string> open_text)
    : front_end_(front_end) {
  front_end_.run([&] { open_ = std::make_unique<host::OpenWindow>(module, open_number, open_text); });
  if (!open_) throw std::runtime_error("the window " + module.window + " could not be opened");
}

ToolWindow::~ToolWindow() {
  if (!open_) return;
  front_end_.forget(open_->window());
  open_.reset();
}

}  // namespace kova::qt
