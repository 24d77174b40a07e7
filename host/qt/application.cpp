// The one Qt application object of the process, and its look.
#include "host/qt/application.h"

#include <QStyleFactory>
#include <cstdlib>

namespace kova::qt {

QApplication& application() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "kova-host";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends: widgets may still be released after the command returns.
  auto* app = new QApplication(argc, argv);
  // One look everywhere, so the windows and their pictures match.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  return *app;
}

bool has_display() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(variable); v && *v) return true;
  return false;
#endif
}

void use_offscreen_platform() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

}  // namespace kova::qt
