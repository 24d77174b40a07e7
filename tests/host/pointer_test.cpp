// The pointer is the arrow again however a handler ends.
#include <gtest/gtest.h>

#include <sstream>

#include "host/launcher/modules.h"
#include "host/script/runner.h"

namespace kova {
namespace {

// A window whose handlers leave the pointer busy in every way a handler can end.
struct w_pointer : ui::Window {
  ui::Control& st_seen;
  w_pointer() : ui::Window("w_pointer"), st_seen(add("st_seen", ui::ControlKind::StaticText)) {
    auto button = [this](const char* name, std::function<void()> clicked) {
      add(name, ui::ControlKind::CommandButton).on("clicked", [clicked](const ui::Event&) { clicked(); });
    };
    // The hourglass by a bare call, then a runtime error (502).
    button("cb_fail", [this] {
      ui::set_pointer(ui::Pointer::HourGlass);
      control("no_such_control").set_text("x");
    });
    // The guard, and a runtime error in an event it triggers.
    button("cb_guarded", [this] {
      ui::BusyPointer busy;
      trigger_event("ue_fails");
    });
    // An inner handler's end leaves the outer one's pointer as it is.
    button("cb_nested", [this] {
      ui::set_pointer(ui::Pointer::HourGlass);
      trigger_event("ue_busy");
      st_seen.set_text(ui::pointer() == ui::Pointer::HourGlass ? "busy after ue_busy" : "arrow after ue_busy");
    });
    button("cb_post", [this] { post_event("ue_busy"); });
    // A box the script has no answer for fails the front end itself.
    button("cb_ask", [] {
      ui::set_pointer(ui::Pointer::HourGlass);
      ui::question_box("t", "go on?");
    });
    on("ue_fails", [this](const ui::Event&) { control("no_such_control"); });
    on("ue_busy", [](const ui::Event&) { ui::set_pointer(ui::Pointer::HourGlass); });
    on("open", [this](const ui::Event&) { post_event("ue_postopen"); });
    on("ue_postopen", [this](const ui::Event&) { st_seen.set_text("posted event ran"); });
  }
};

const frame::Module kModule{"pointer_test", "app_pointer", "w_pointer", [] { return std::make_unique<w_pointer>(); }};

// The headless front end, printing each pointer change where it happens.
struct PointerRunner : script::Runner {
  PointerRunner(host::Modules& modules, std::ostream& out) : Runner(modules, out), out(out) {}
  void pointer_changed(ui::Pointer p) override {
    out << "pointer " << (p == ui::Pointer::Arrow ? "arrow" : "hourglass") << "\n";
  }
  std::ostream& out;
};

std::string run(const std::string& script, int* exit_code = nullptr) {
  host::Modules modules;
  modules.add_linked(&kModule);
  std::ostringstream out;
  std::istringstream in(script);
  int rc;
  {
    PointerRunner runner(modules, out);
    rc = runner.run(in);
  }
  if (exit_code) *exit_code = rc;
  return out.str();
}

// Lines of text in this order, others between them allowed.
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const auto& l : lines) {
    at = out.find(l, at);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "no \"" << l << "\" in its place in\n" << out;
    at += l.size();
  }
  return ::testing::AssertionSuccess();
}

// However the outermost handler ends, even by a runtime error, the dispatcher
// shows the arrow, before the error is reported; an inner handler's end does not.
TEST(Pointer, TheOutermostHandlerEndsWithTheArrowHoweverItEnds) {
  struct Case {
    const char* button;
    std::vector<std::string> seen;
  } cases[] = {
      {"cb_fail", {"pointer hourglass", "pointer arrow", "runtime error 502"}},
      {"cb_guarded", {"pointer hourglass", "pointer arrow", "runtime error 502"}},
      {"cb_nested", {"pointer hourglass", "pointer hourglass", "pointer arrow", "busy after ue_busy"}},
      {"cb_post", {"pointer hourglass", "pointer arrow"}},
  };
  for (const auto& c : cases) {
    int rc = -1;
    const std::string out =
        run(std::string("open w_pointer\nclick ") + c.button + "\nshow st_seen\nshow window\n", &rc);
    SCOPED_TRACE(c.button);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(in_order(out, c.seen));
    EXPECT_TRUE(in_order(out, {"pointer=arrow"}));
    EXPECT_EQ(ui::pointer(), ui::Pointer::Arrow);
  }
}

// A failure of the front end that is no runtime error (a box the script did
// not answer) ends the handler too: the arrow is back, and the next window's
// posted events run as ever.
TEST(Pointer, AFailedFrontEndLeavesTheArrowAndTheDispatcherReady) {
  int rc = 0;
  const std::string failed = run("open w_pointer\nclick cb_ask\n", &rc);
  EXPECT_NE(rc, 0) << failed;
  EXPECT_TRUE(in_order(failed, {"pointer hourglass", "no answer queued", "pointer arrow"}));
  EXPECT_EQ(ui::pointer(), ui::Pointer::Arrow);
  EXPECT_TRUE(in_order(run("open w_pointer\nshow st_seen\n"), {"posted event ran"}));
}

}  // namespace
}  // namespace kova
