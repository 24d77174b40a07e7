// The window model: events, keys, check boxes, lists, closed windows; the frame's application object.
#include <gtest/gtest.h>

#include <vector>

#include "frame/frame.h"
#include "runtime/ui/ui.h"

namespace kova::ui {
namespace {

// A front end that records what it is asked and answers from a queue.
struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> log;
  std::vector<int> answers;
  int message_box(const MessageBoxRequest& r) override {
    log.push_back((r.kind == MessageBoxRequest::Kind::Question ? "question " : "box ") + r.text);
    int a = answers.empty() ? 1 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  }
  void runtime_error(const RuntimeError& e) override { log.push_back("error " + std::to_string(e.number)); }
  RecordingFrontEnd() { set_front_end(this); }
  ~RecordingFrontEnd() override { set_front_end(nullptr); }
};

struct Sample : Window {
  std::vector<std::string>& log;
  Control& sle_a;
  Control& sle_b;
  Control& cbx;
  Control& cb_ok;
  explicit Sample(std::vector<std::string>& l)
      : Window("w_sample"),
        log(l),
        sle_a(add("sle_a", ControlKind::SingleLineEdit).with_tab_order(10).with_limit(3)),
        sle_b(add("sle_b", ControlKind::SingleLineEdit).with_tab_order(20)),
        cbx(add("cbx", ControlKind::CheckBox).with_text("&Tick").with_tab_order(30)),
        cb_ok(add("cb_ok", ControlKind::CommandButton).with_text("Ok").as_default_button().with_tab_order(40)) {
    on("open", [this](const Event&) {
      log.push_back("open");
      post_event("Ue_PostOpen");
      log.push_back("open ends");
    });
    on("ue_postopen", [this](const Event&) { log.push_back("postopen"); });
    sle_a.on("ue_keydown",
             [this](const Event& e) { log.push_back("key " + e.character + " on '" + sle_a.text() + "'"); });
    sle_a.on("modified", [this](const Event&) { log.push_back("modified " + sle_a.text()); });
    sle_a.on("losefocus", [this](const Event&) { log.push_back("losefocus"); });
    sle_b.on("getfocus", [this](const Event&) { log.push_back("getfocus b"); });
    cbx.on("clicked", [this](const Event&) { log.push_back(cbx.checked() ? "ticked" : "unticked"); });
    cb_ok.on("clicked", [this](const Event&) {
      log.push_back("ok");
      if (question_box("t", "go on?", 2) != 1) return;
      log.push_back("went on");
      control("no_such_control").set_text("x");
      log.push_back("not reached");
    });
  }
};

TEST(WindowModel, PostedEventRunsAfterOpenReturns) {
  RecordingFrontEnd fe;
  Sample w(fe.log);
  w.open();
  EXPECT_EQ(fe.log, (std::vector<std::string>{"open", "open ends", "postopen"}));
  EXPECT_EQ(w.focused(), &w.sle_a) << "the focus starts on the first tab stop";
}

TEST(WindowModel, KeysArriveBeforeTheTextChangesAndLeavingCommits) {
  RecordingFrontEnd fe;
  Sample w(fe.log);
  w.open();
  fe.log.clear();
  for (const char* k : {"a", "b", "c", "d"}) dispatch([&] { w.sle_a.user_key(k); });
  EXPECT_EQ(w.sle_a.text(), "abc") << "the limit holds";
  w.user_tab();
  EXPECT_EQ(fe.log, (std::vector<std::string>{"key a on ''", "key b on 'a'", "key c on 'ab'", "key d on 'abc'",
                                              "modified abc", "losefocus", "getfocus b"}));
  fe.log.clear();
  w.sle_a.set_text("code");  // from code: no modified
  w.user_focus(w.sle_a);
  w.user_tab();
  EXPECT_EQ(fe.log, (std::vector<std::string>{"losefocus", "getfocus b"}));
}

TEST(WindowModel, CheckBoxTogglesOnClickButNotFromCode) {
  RecordingFrontEnd fe;
  Sample w(fe.log);
  w.open();
  fe.log.clear();
  w.cbx.set_checked(true);
  dispatch([&] { w.cbx.user_click(); });
  EXPECT_EQ(fe.log, (std::vector<std::string>{"unticked"}));
  EXPECT_TRUE(w.user_accelerator('t'));
  EXPECT_TRUE(w.cbx.checked());
}

TEST(WindowModel, EnterPressesTheDefaultButtonAndARuntimeErrorEndsTheHandler) {
  RecordingFrontEnd fe;
  Sample w(fe.log);
  w.open();
  fe.log.clear();
  fe.answers = {2};
  w.user_enter();
  EXPECT_EQ(fe.log, (std::vector<std::string>{"ok", "question go on?"}));
  fe.log.clear();
  fe.answers = {1};
  w.user_enter();
  EXPECT_EQ(fe.log, (std::vector<std::string>{"ok", "question go on?", "went on", "error 502"}));
  w.cb_ok.set_enabled(false);
  fe.log.clear();
  w.user_enter();
  EXPECT_TRUE(fe.log.empty());
}

TEST(WindowModel, ClosedWindowDropsPostsAndItsControlsRaise543) {
  RecordingFrontEnd fe;
  Sample w(fe.log);
  w.on("open", [&](const Event&) {
    w.post_event("ue_postopen");
    w.close();
  });
  w.open();
  EXPECT_TRUE(fe.log.empty());
  EXPECT_THROW(w.sle_a.parent(), RuntimeError);
}

TEST(WindowModel, ListsSortFindAndSelect) {
  RecordingFrontEnd fe;
  Window w("w");
  Control& sorted = w.add("ddlb", ControlKind::DropDownList).as_sorted();
  for (const char* i : {"02 - North", "00 - All Blocks", "01 - East"}) sorted.add_item(i);
  EXPECT_EQ(sorted.items(), (std::vector<std::string>{"00 - All Blocks", "01 - East", "02 - North"}));
  EXPECT_EQ(sorted.select_item("01 - EAST", 0), 2);
  EXPECT_EQ(sorted.text(), "01 - East");
  EXPECT_EQ(sorted.find_item("03"), -1);
  sorted.reset();
  EXPECT_EQ(sorted.text(), "");
  Control& plain = w.add("lb", ControlKind::ListBox);
  plain.add_item("b");
  plain.add_item("a");
  EXPECT_EQ(plain.item(1), "b");
}

// Without a session or an open application, the contract raises the null reference.
TEST(Frame, HostContractWithoutASession) {
  frame::host().tran_orcl = nullptr;
  EXPECT_THROW(frame::tran_orcl(), RuntimeError);
  EXPECT_THROW(frame::message(), RuntimeError);
}

}  // namespace
}  // namespace kova::ui
