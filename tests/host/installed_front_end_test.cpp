// A front end's parts reach the runtime while its installer lives, and only its own go when it ends.
#include <gtest/gtest.h>

#include "frame/installed_front_end.h"

namespace kova {
namespace {

struct SilentFrontEnd : ui::FrontEnd {
  int message_box(const ui::MessageBoxRequest&) override { return 1; }
};

bool help_of(int answer) { return os::show_help("\\Kova2001\\x.Hlp", "topic") == answer; }

TEST(InstalledFrontEnd, InstallsItsPartsAndRemovesOnlyItsOwn) {
  SilentFrontEnd outer_end, inner_end;
  int centred = 0;
  {
    frame::InstalledFrontEnd outer({&outer_end, [](os::FileOpenRequest&) { return 0; },
                                    [](const std::string&, const std::string&) { return 7; },
                                    [&](ui::Window&) { ++centred; }});
    EXPECT_EQ(ui::front_end(), &outer_end);
    EXPECT_TRUE(help_of(7));
    ui::Window window("w_any");
    frame::f_center_screen(window);
    EXPECT_EQ(centred, 1);
    {
      // A front end that gives no help viewer leaves the one there.
      frame::InstalledFrontEnd inner({&inner_end});
      EXPECT_EQ(ui::front_end(), &inner_end);
      EXPECT_TRUE(help_of(7));
    }
    EXPECT_EQ(ui::front_end(), nullptr) << "the inner front end was the one installed";
    EXPECT_TRUE(help_of(7));
    ui::set_front_end(&inner_end);
  }
  EXPECT_EQ(ui::front_end(), &inner_end) << "another front end installed since is left in place";
  EXPECT_TRUE(help_of(-1));
  ui::set_front_end(nullptr);
}

}  // namespace
}  // namespace kova
