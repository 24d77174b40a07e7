// The conversions every window shares: units to pixels, colour numbers,
// access-key texts and file-dialog filters.
#include <gtest/gtest.h>

#include "host/qt/front_end.h"
#include "host/qt/layout.h"

namespace kova {
namespace {

// Pixels are rounded to the nearest: 1655 units are 362.03 pixels across, so 362, and 413.75 down,
// so 414. The client size at the end takes 8 pixels off the width, 362 to 354, and 27 off the
// height, 257 to 230.
TEST(QtLayout, UnitsBecomePixelsOfTheSystemFont) {
  struct Case {
    int units, across, down;
  } cases[] = {{0, 0, 0}, {4, 1, 1}, {460, 101, 115}, {1655, 362, 414}, {2926, 640, 732}};
  for (const auto& c : cases) {
    EXPECT_EQ(qt::pixels_across(c.units), c.across) << c.units;
    EXPECT_EQ(qt::pixels_down(c.units), c.down) << c.units;
  }
  // Pixels back to units land within one pixel's worth of units.
  EXPECT_NEAR(qt::units_across(qt::pixels_across(1655)), 1655, 3);
  // 1028 is a multiple of 4, so the way down and back is exact. Across, a pixel is about 4.6 units
  // and rounding can lose up to half of that, hence the tolerance above.
  EXPECT_EQ(qt::units_down(qt::pixels_down(1028)), 1028);
  // The outer size less the frame and caption of the time.
  EXPECT_EQ(qt::client_size({0, 0, 1655, 1029}), QSize(354, 230));
}

// Red is the lowest byte, the reverse of Qt's own packed colours, so a number must not be passed
// to QColor as it is. For example 12632256 is 192 * (1 + 256 + 65536), the light grey.
TEST(QtLayout, ColourNumbersAreRedPlus256GreenPlus65536Blue) {
  struct Case {
    long rgb;
    QColor colour;
  } cases[] = {{0, QColor(0, 0, 0)},
               {255, QColor(255, 0, 0)},
               {65535, QColor(255, 255, 0)},
               {128, QColor(128, 0, 0)},
               {12632256, QColor(192, 192, 192)},
               {16711680, QColor(0, 0, 255)},
               {16777215, QColor(255, 255, 255)}};
  for (const auto& c : cases) EXPECT_EQ(qt::color_of(c.rgb), c.colour) << c.rgb;
}

// A single ampersand marks the next letter, a double one stands for itself, and one at the end
// marks nothing and stays. The underlined form is HTML, so other special characters in it must be
// escaped.
TEST(QtLayout, AccessKeysShowUnderlinedOrNotAtAll) {
  struct Case {
    const char* text;
    const char* plain;
    const char* underlined_part;  // inside the HTML
    bool key;
  } cases[] = {
      {"&Old password", "Old password", "<u>O</u>ld password", true}, {"E&xit", "Exit", "E<u>x</u>it", true},
      {"Fish && Chips", "Fish & Chips", "Fish &amp; Chips", false},   {"a < b", "a < b", "a &lt; b", false},
      {"Trailing &", "Trailing &", "Trailing &amp;", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qt::without_access_key(c.text), c.plain) << c.text;
    EXPECT_TRUE(qt::with_access_key_underlined(c.text).contains(c.underlined_part)) << c.text;
    EXPECT_EQ(qt::has_access_key(c.text), c.key) << c.text;
  }
}

// The filter is a flat list in which descriptions and patterns take turns. Semicolons between
// patterns become spaces, a pattern already in the description is not repeated, and a last
// description without a pattern, such as "Logs", matches everything.
TEST(QtLayout, FileDialogFiltersFromDescriptionAndPatternPairs) {
  struct Case {
    const char* filter;
    const char* qt;
  } cases[] = {
      {"Executable Files (*.Exe),*.Exe", "Executable Files (*.Exe)"},
      {"Export Files (*.DMP),*.DMP", "Export Files (*.DMP)"},
      {"Texts,*.txt;*.csv,All Files,*.*", "Texts (*.txt *.csv);;All Files (*.*)"},
      {"Dumps,*.dmp,Logs", "Dumps (*.dmp);;Logs (*)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qt::file_dialog_filter(c.filter), c.qt) << c.filter;
}

TEST(QtLayout, DesignFontsFindAFaceWithTheirMetrics) {
  QFont f = qt::font_of({"Times New Roman", 20, 700, true});
  // Liberation Serif has the same letter widths as Times New Roman, so design texts keep their
  // length where the original face is not installed.
  EXPECT_TRUE(f.families().contains("Liberation Serif"));
  EXPECT_EQ(f.pixelSize(), 26);
  EXPECT_EQ(f.weight(), QFont::Bold);
  EXPECT_TRUE(f.italic());
  // A font with nothing set still gets a definite size.
  EXPECT_EQ(qt::font_of({}).pixelSize(), 10);
}

}  // namespace
}  // namespace kova
