#pragma once
// How the window model's design values become Qt values: layout units to
// pixels, Windows RGB numbers to colours, design fonts to installed fonts,
// and texts with ampersand access keys to what a widget shows.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <string>

#include "runtime/ui/ui.h"

namespace kova::qt {

// Layout units are fractions of the system font's character cell. For the
// 8-point system font at 96 dpi a pixel is 32/7 (about 4.6) units across and
// 4 units down; every window and control uses this one conversion.
constexpr double kUnitsPerPixelX = 32.0 / 7.0;
constexpr double kUnitsPerPixelY = 4.0;
int pixels_across(int units);
int pixels_down(int units);
int units_across(int pixels);
int units_down(int pixels);
QRect pixel_rect(const ui::Rect& units);

// A window's design size is its outer size: less the frame and title bar of
// the time, what remains is the client area the controls are placed in.
constexpr int kFramePixels = 4, kCaptionPixels = 19;
QSize client_size(const ui::Rect& outer_units);

// red + 256 * green + 65536 * blue.
QColor color_of(long rgb);

// The design face, or the nearest installed face with the same metrics.
QFont font_of(const ui::Font& font);

// Whether the text, broken into lines at word ends, lies inside the room.
bool wrapped_text_fits(const QFont& font, const QSize& room, const QString& text);
// The design font, or the largest of up to two pixels smaller that lets the
// text fit the room: the free faces run wider than the bitmap face the
// designs were measured in, and a text cut off at its field's edge is lost.
QFont font_fitting(const ui::Font& design, const QSize& room, const QString& text);

QString text_of(const std::string& utf8);
std::string utf8_of(const QString& text);

// "&Old password" as a widget that draws no mnemonic of its own shows it:
// "Old password" (plain) or with the access key underlined (HTML).
QString without_access_key(const std::string& text);
QString with_access_key_underlined(const std::string& text);
bool has_access_key(const std::string& text);

}  // namespace kova::qt
