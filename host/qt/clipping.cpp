// The clipping check of the window pictures: each text measured in its
// widget's own font against the room the widget gives it.
#include "host/qt/clipping.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "host/qt/layout.h"

namespace kova::qt {

namespace {

using ui::ControlKind;

// A word-wrapped label: every line it breaks into must lie inside it.
bool label_fits(const QLabel& label, const QString& text) {
  return wrapped_text_fits(label.font(), label.contentsRect().size(), text);
}

// One line beside a check mark, or centred on a button.
bool button_fits(const QAbstractButton& button, const QString& text, bool check_box) {
  QFontMetrics m(button.font());
  int room = button.width();
  if (check_box) {
    QStyleOptionButton o;
    o.initFrom(&button);
    room -= button.style()->pixelMetric(QStyle::PM_IndicatorWidth, &o, &button) +
            button.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &o, &button);
  } else {
    room -= 2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) / 2;
  }
  return m.horizontalAdvance(text) <= room && m.height() <= button.height();
}

bool group_title_fits(const QGroupBox& box, const QString& text) {
  return QFontMetrics(box.font()).horizontalAdvance(text) + 16 <= box.width();
}

}  // namespace

std::vector<ClippedText> clipped_texts(WindowView& view) {
  std::vector<ClippedText> clipped;
  for (const auto& owned : view.window().controls()) {
    const ui::Control& c = *owned;
    QWidget* w = view.widget_of(c);
    if (!w || !c.visible() || c.text().empty()) continue;
    const QString text = without_access_key(c.text());
    bool fits = true;
    if (c.kind() == ControlKind::StaticText) {
      if (auto* label = qobject_cast<QLabel*>(w)) fits = label_fits(*label, text);
    } else if (c.kind() == ControlKind::CheckBox || c.kind() == ControlKind::CommandButton) {
      if (auto* button = qobject_cast<QAbstractButton*>(w))
        fits = button_fits(*button, text, c.kind() == ControlKind::CheckBox);
    } else if (c.kind() == ControlKind::GroupBox) {
      if (auto* box = qobject_cast<QGroupBox*>(w)) fits = group_title_fits(*box, text);
    }
    if (!fits) clipped.push_back({c.name(), c.text()});
  }
  return clipped;
}

}  // namespace kova::qt
