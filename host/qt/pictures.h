#pragma once
// Pictures of the tool windows as they open, rendered by the program itself
// on Qt's offscreen platform (no screen or window manager needed).
#include <QImage>
#include <optional>
#include <string>

#include "host/launcher/commands.h"
#include "host/qt/window_view.h"

namespace kova::qt {

// The window's client area and status line under a caption with its title:
// offscreen windows have no frame of their own.
QImage picture_of(QWidget& window);

// The file name of an entry's picture: the window, then its mode ("w_users-CU.png").
std::string picture_name(const std::string& window, std::optional<double> open_number,
                         const std::optional<std::string>& open_text);

// kova-host screenshot WINDOW [number N | text T] FILE.png
int run_screenshot(host::CommandContext& context);
// kova-host screens FOLDER [YYYY-MM-DD]: a picture of the launcher and of
// every window of its list, on that day if one is given.
int run_screens(host::CommandContext& context);

}  // namespace kova::qt
