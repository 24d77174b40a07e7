// The script's open command: the number a window is opened with is the whole word, or the line is refused.
#include <gtest/gtest.h>

#include <sstream>

#include "frame/frame.h"
#include "host/launcher/modules.h"
#include "host/script/runner.h"
#include "tests/host/linked_script.h"

namespace kova {
namespace {

// A window that shows the number it was opened with.
struct w_number : ui::Window {
  w_number() : ui::Window("w_number") {
    ui::Control& st_number = add("st_number", ui::ControlKind::StaticText);
    on("open", [&st_number](const ui::Event&) {
      auto n = frame::message().open_number;
      st_number.set_text(n ? format_decimal(*n) : "none");
    });
  }
};

const frame::Module kModule{"open_test", "app_open", "w_number", [] { return std::make_unique<w_number>(); }};

std::string run(const std::string& script, int& exit_code) { return testing::run_script_on(kModule, script, exit_code); }

TEST(OpenCommand, TheNumberIsTheWholeWordOrTheLineIsRefused) {
  for (const char* word : {"12abc", "12 ", "", "1e", "0x10", "nan", "inf", "1,5"}) {
    SCOPED_TRACE(word);
    int rc = 0;
    const std::string out = run(std::string("open w_number number \"") + word + "\"\nshow st_number\n", rc);
    EXPECT_EQ(rc, 2) << out;
    EXPECT_NE(out.find("the number to open the window with must be a number, not " + script::quote(word) + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("st_number:"), std::string::npos) << "no window opened";
  }
  for (const auto& [word, shown] : std::vector<std::pair<std::string, std::string>>{
           {"12", "12"}, {"-2.5", "-2.5"}, {"1e3", "1000"}}) {
    int rc = -1;
    const std::string out = run("open w_number number " + word + "\nshow st_number\n", rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("st_number: text=" + shown + " "), std::string::npos) << out;
  }
  int rc = 0;
  EXPECT_NE(run("open w_number number 1 2\n", rc).find("open WINDOW [number N | text T]"), std::string::npos);
  EXPECT_EQ(rc, 2);
}

}  // namespace
}  // namespace kova
