#pragma once
// One CSV export in a window of its own, with a front end that answers every
// box and can act in the middle of the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/run_outcome.h"
#include "host/launcher/modules.h"
#include "runtime/ui/ui.h"

namespace kova::testing {

// Answers every box with Yes or OK and keeps its text; on_change sees every
// change of the window while the run is on.
class Answering : public ui::FrontEnd {
 public:
  int message_box(const ui::MessageBoxRequest& r) override {
    boxes.push_back(r.text);
    return 1;
  }
  void changed(ui::Window& w, ui::Control* c) override {
    if (on_change && c) on_change(w, *c);
  }
  std::vector<std::string> boxes;
  std::function<void(ui::Window&, ui::Control&)> on_change;
};

struct WindowRun {
  frame::RunOutcome outcome;
  std::vector<std::string> lines;  // lb_tbls
  std::vector<std::string> boxes;
};

// One CSV export of the first year, all blocks, in a window of its own.
inline WindowRun export_in_window(Answering& front_end) {
  WindowRun run;
  ui::set_front_end(&front_end);
  host::Modules modules(KOVA_BINARY_DIR "/lib");
  std::string error;
  const frame::Module* m = modules.find("w_cnvrtdb", &error);
  EXPECT_TRUE(m) << error;
  if (m) {
    host::OpenWindow open(*m, {}, {});
    ui::Window& w = open.window();
    ui::dispatch([&] { w.control("ddlb_year").user_select(1); });
    ui::dispatch([&] { w.control("ddlb_1").user_select(1); });
    ui::dispatch([&] { w.control("cb_ok").user_click(); });
    run.outcome = dynamic_cast<frame::RunOutcomeSource&>(w).run_outcome();
    run.lines = w.control("lb_tbls").items();
  }
  ui::set_front_end(nullptr);
  run.boxes = front_end.boxes;
  return run;
}

}  // namespace kova::testing
