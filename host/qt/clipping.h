#pragma once
// Whether the texts of a window fit their fields at the fonts the layout
// gives them: a text cut off at its field's edge is a fault of the layout.
#include <string>
#include <vector>

#include "host/qt/window_view.h"

namespace kova::qt {

struct ClippedText {
  std::string control;
  std::string text;
};

// Every static text, check box, button and group box title of the window
// that does not fit its field as shown.
std::vector<ClippedText> clipped_texts(WindowView& view);

}  // namespace kova::qt
