// Layout units of the model to pixels and back, and window sizes.
#include "host/qt/layout.h"

#include <QFontMetrics>
#include <cmath>
#include <vector>

namespace kova::qt {

int pixels_across(int units) { return static_cast<int>(std::lround(units / kUnitsPerPixelX)); }
int pixels_down(int units) { return static_cast<int>(std::lround(units / kUnitsPerPixelY)); }
int units_across(int pixels) { return static_cast<int>(std::lround(pixels * kUnitsPerPixelX)); }
int units_down(int pixels) { return static_cast<int>(std::lround(pixels * kUnitsPerPixelY)); }

QRect pixel_rect(const ui::Rect& r) {
  return QRect(pixels_across(r.x), pixels_down(r.y), pixels_across(r.width), pixels_down(r.height));
}

QSize client_size(const ui::Rect& outer) {
  return QSize(std::max(1, pixels_across(outer.width) - 2 * kFramePixels),
               std::max(1, pixels_down(outer.height) - 2 * kFramePixels - kCaptionPixels));
}

QColor color_of(long rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

namespace {

struct FaceSubstitute {
  const char* face;
  std::vector<QString> families;  // tried in order after the face itself
  QFont::StyleHint hint;
};

// Faces of the design tables with metric-compatible free faces.
const FaceSubstitute kFaces[] = {
    {"MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"}, QFont::SansSerif},
    {"Arial", {"Liberation Sans", "Arimo"}, QFont::SansSerif},
    {"Times New Roman", {"Liberation Serif", "Tinos"}, QFont::Serif},
    {"Courier New", {"Liberation Mono", "Cousine"}, QFont::TypeWriter},
};

}  // namespace

QFont font_of(const ui::Font& f) {
  QStringList families{text_of(f.face)};
  QFont::StyleHint hint = QFont::AnyStyle;
  for (const auto& s : kFaces) {
    if (QString::compare(text_of(f.face), s.face, Qt::CaseInsensitive) != 0) continue;
    for (const auto& family : s.families) families << family;
    hint = s.hint;
  }
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  // Points at 96 dpi, as pixels: the layout is in pixels of that screen too.
  // The free faces run wider than the bitmap system face the designs were
  // measured in; the lower whole pixel keeps design texts inside their boxes.
  font.setPixelSize(std::max(1, static_cast<int>(std::floor(f.points * 96.0 / 72.0))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  font.setItalic(f.italic);
  return font;
}

bool wrapped_text_fits(const QFont& font, const QSize& room, const QString& text) {
  QRect needed = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), room), Qt::TextWordWrap, text);
  return needed.width() <= room.width() && needed.height() <= room.height();
}

QFont font_fitting(const ui::Font& design, const QSize& room, const QString& text) {
  QFont font = font_of(design);
  for (int smaller = 0; smaller < 2 && !wrapped_text_fits(font, room, text) && font.pixelSize() > 6; ++smaller)
    font.setPixelSize(font.pixelSize() - 1);
  return wrapped_text_fits(font, room, text) ? font : font_of(design);
}

QString text_of(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string utf8_of(const QString& text) { return text.toStdString(); }

namespace {

// Walks the text: "&&" is a literal ampersand, "&x" marks x as the access key.
template <class Plain, class Key>
void walk_access_keys(const QString& text, Plain plain, Key key) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] == '&')
        plain(text[i]);
      else
        key(text[i]);
    } else {
      plain(text[i]);
    }
  }
}

}  // namespace

QString without_access_key(const std::string& text) {
  QString out;
  auto add = [&](QChar c) { out += c; };
  walk_access_keys(text_of(text), add, add);
  return out;
}

QString with_access_key_underlined(const std::string& text) {
  QString out = "<span style=\"white-space:pre-wrap\">";
  walk_access_keys(
      text_of(text), [&](QChar c) { out += QString(c).toHtmlEscaped(); },
      [&](QChar c) { out += "<u>" + QString(c).toHtmlEscaped() + "</u>"; });
  return out + "</span>";
}

bool has_access_key(const std::string& text) {
  bool found = false;
  walk_access_keys(
      text_of(text), [](QChar) {}, [&](QChar) { found = true; });
  return found;
}

}  // namespace kova::qt
