#pragma once
// One Qt widget per control kind of the window model, and bringing a widget
// in line with its control.
#include <QWidget>

#include "runtime/ui/ui.h"

namespace kova::qt {

QWidget* make_widget(const ui::Control& control, QWidget* parent);
// Text, items, selection, tick, place, font, colours, enabled and visible
// from the model; changes nothing the model did not change.
void refresh_widget(const ui::Control& control, QWidget* widget);
// Whether the kind ever holds the keyboard focus.
bool takes_focus(ui::ControlKind kind);
bool is_edit(ui::ControlKind kind);

// Windows edits keep "\r\n" line ends; Qt shows "\n".
QString shown_text(const std::string& model_text);
std::string model_text(const QString& shown_text, bool multi_line);

}  // namespace kova::qt
