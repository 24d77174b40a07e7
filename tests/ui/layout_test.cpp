// Windows made from layout tables: the rows' order and design values, and the
// faults of a layout or of a member's binding, found while the window is made.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "runtime/ui/layout.h"

namespace kova::ui {
namespace {

using enum ControlKind;

const ControlDesign kSample[] = {
    {.name = "st_name", .kind = StaticText, .text = "&Name", .rect = {10, 20, 300, 60}, .labels = "sle_name"},
    {.name = "sle_name",
     .kind = SingleLineEdit,
     .rect = {320, 20, 600, 90},
     .tab_order = 10,
     .flags = kPassword | kDisabled,
     .limit = 8,
     .font = {"Arial", 9, 700, true},
     .text_color = kRed,
     .back_color = kLightGrey,
     .alignment = Alignment::Right},
    {.name = "ddlb_kind",
     .kind = DropDownList,
     .tab_order = 20,
     .flags = kSorted | kVScroll | kHidden,
     .items = {"02 - North", "01 - East"}},
    {.name = "mle_log", .kind = MultiLineEdit, .text = "ready", .flags = kDisplayOnly},
    {.name = "cbx_on", .kind = CheckBox, .flags = kTicked | kOnTop},
    {.name = "cb_ok", .kind = CommandButton, .text = "Ok", .flags = kDefaultButton},
    {.name = "p_1", .kind = Picture, .picture = "c:\\kova2001\\kova2010.bmp"},
};

TEST(Layout, CreatesTheRowsInTheirOrderWithEveryDesignValue) {
  Window w("w_sample", kSample);
  std::vector<std::string> order;
  for (const auto& c : w.controls()) order.push_back(c->name());
  EXPECT_EQ(order, (std::vector<std::string>{"st_name", "sle_name", "ddlb_kind", "mle_log", "cbx_on", "cb_ok", "p_1"}));

  EXPECT_EQ(w.control("st_name").text(), "&Name");
  EXPECT_EQ(w.control("st_name").style.accelerator_target, "sle_name");
  const Control& edit = w.control("sle_name");
  EXPECT_EQ(edit.kind(), SingleLineEdit);
  const Rect& r = edit.style.rect;
  EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(320, 20, 600, 90));
  EXPECT_EQ(edit.style.tab_order, 10);
  EXPECT_TRUE(edit.style.password);
  EXPECT_EQ(edit.style.limit, 8);
  EXPECT_FALSE(edit.enabled());
  const Font& f = edit.style.font;
  EXPECT_EQ(std::tie(f.face, f.points, f.weight, f.italic), std::make_tuple("Arial", 9, 700, true));
  EXPECT_EQ(edit.style.text_color, kRed);
  EXPECT_EQ(edit.style.back_color, kLightGrey);
  EXPECT_EQ(edit.style.alignment, Alignment::Right);

  // Sorted before its items go in, so they go in sorted.
  const Control& list = w.control("ddlb_kind");
  EXPECT_EQ(list.items(), (std::vector<std::string>{"01 - East", "02 - North"}));
  EXPECT_TRUE(list.style.vscroll);
  EXPECT_FALSE(list.visible());
  EXPECT_TRUE(w.control("mle_log").style.display_only);
  EXPECT_TRUE(w.control("cbx_on").checked());
  EXPECT_TRUE(w.control("cbx_on").style.on_top);
  EXPECT_EQ(w.default_button(), &w.control("cb_ok"));
  EXPECT_EQ(w.control("p_1").style.picture_file, "c:\\kova2001\\kova2010.bmp");
  // What a row leaves out is the runtime's default.
  const Control& button = w.control("cb_ok");
  EXPECT_TRUE(button.enabled() && button.visible() && !button.style.on_top);
  EXPECT_EQ(button.style.font.face, Font{}.face);
  EXPECT_EQ(button.style.back_color, kWhite);
}

TEST(Layout, AFaultyLayoutFailsWhileTheWindowIsMade) {
  struct Case {
    const char* fault;
    std::vector<ControlDesign> rows;
    const char* said;
  };
  const Case cases[] = {
      {"a row without a name", {{.name = "cb_ok", .kind = CommandButton}, {.kind = StaticText}}, "no name"},
      {"a name twice, in another case", {{.name = "cb_ok", .kind = CommandButton}, {.name = "CB_OK"}}, "twice"},
      {"a label of no control", {{.name = "st_1", .text = "&Out", .labels = "sle_ot"}, {.name = "sle_out"}}, "sle_ot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    try {
      Window w("w_bad", c.rows);
      ADD_FAILURE() << "made a window with " << c.fault;
    } catch (const LayoutError& e) {
      EXPECT_NE(std::string(e.what()).find("w_bad"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

const ControlDesign kButtons[] = {
    {.name = "cb_ok", .kind = CommandButton, .text = "Ok"},
    {.name = "cb_cancel", .kind = CommandButton, .text = "Cancel"},
};

// A window whose members are bound to the names it is given.
struct w_bound : Window {
  Control& cb_ok;
  Control& cb_cancel;
  w_bound(const char* ok, const char* cancel) : Window("w_bound", kButtons), cb_ok(bind(ok)), cb_cancel(bind(cancel)) {}
};

TEST(Layout, MembersBindToTheirControlsAndABadNameFailsWhileTheWindowIsMade) {
  w_bound good("cb_ok", "cb_cancel");
  EXPECT_EQ(&good.cb_ok, &good.control("cb_ok"));
  EXPECT_EQ(good.cb_cancel.text(), "Cancel");

  struct Case {
    const char* fault;
    const char* ok;
    const char* cancel;
  };
  const Case cases[] = {
      {"a name the layout lacks", "cb_okk", "cb_cancel"},
      // Looking up a control ignores case; binding does not, so a name is written one way.
      {"a name in another case", "cb_ok", "CB_Cancel"},
      {"two members on one control", "cb_ok", "cb_ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_THROW(w_bound(c.ok, c.cancel), LayoutError);
  }
}

}  // namespace
}  // namespace kova::ui
