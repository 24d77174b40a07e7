#pragma once
// A window's controls as design data: one row of design values per control.
// The window creates its controls in the rows' order, and that order is their
// stacking order: an earlier row lies above a later one.
#include <string>
#include <vector>

#include "runtime/ui/ui.h"

namespace kova::ui {

// The switches of a control's design; a row ors together those it has.
enum DesignFlag : unsigned {
  kDisabled = 1u << 0,
  kHidden = 1u << 1,
  kTicked = 1u << 2,
  kPassword = 1u << 3,  // an edit that shows stars
  kDisplayOnly = 1u << 4,
  kVScroll = 1u << 5,
  kSorted = 1u << 6,  // a list that keeps its items sorted
  kDefaultButton = 1u << 7,
  kOnTop = 1u << 8,  // kept above every other control
};

// One control as designed. Rows name their fields (designated initializers)
// and leave out what is the runtime's default.
struct ControlDesign {
  const char* name = "";
  ControlKind kind = ControlKind::StaticText;
  const char* text = "";
  Rect rect{};
  int tab_order = 0;  // 0: no tab stop
  unsigned flags = 0;
  int limit = 0;  // maximum characters of an edit, 0 = none
  Font font{};
  long text_color = kBlack;
  long back_color = kWhite;
  Alignment alignment = Alignment::Left;
  const char* labels = "";   // the control a label's access key focuses
  const char* picture = "";  // Windows path of a picture
  std::vector<std::string> items{};
};

}  // namespace kova::ui
