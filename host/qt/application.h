#pragma once
// The process's one QApplication, made on first use.
#include <QApplication>

namespace kova::qt {

QApplication& application();
// Whether there is a screen to show windows on (an X or Wayland display, or
// a platform named in QT_QPA_PLATFORM); Windows and macOS always have one.
bool has_display();
// Renders windows without a screen (pictures of windows); call before application().
void use_offscreen_platform();

}  // namespace kova::qt
