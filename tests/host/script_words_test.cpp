// The script's commands take the words their grammar gives and no more: a
// word after them stops the script with an error naming the command and the
// word, before the command does anything; a comment may follow any command.
#include <gtest/gtest.h>

#include <sstream>

#include "frame/frame.h"
#include "host/launcher/modules.h"
#include "host/script/runner.h"
#include "tests/host/linked_script.h"
#include "tests/support/support.h"

namespace kova {
namespace {

// A window with one control of each kind the commands act on; "Go" counts its
// clicks in st_count and says so in a box.
struct w_words : ui::Window {
  w_words() : ui::Window("w_words") {
    add("sle_name", ui::ControlKind::SingleLineEdit);
    add("ddlb_pick", ui::ControlKind::DropDownList).with_items({"a", "b c"});
    ui::Control& st_count = add("st_count", ui::ControlKind::StaticText);
    st_count.set_text("0");
    add("cb_go", ui::ControlKind::CommandButton).on("clicked", [&st_count](const ui::Event&) {
      st_count.set_text(std::to_string(std::stoi(st_count.text()) + 1));
      ui::message_box("Go", "clicked");
    });
  }
};

const frame::Module kModule{"words_test", "app_words", "w_words", [] { return std::make_unique<w_words>(); }};

std::string run(const std::string& script, int& exit_code) { return testing::run_script_on(kModule, script, exit_code); }

TEST(ScriptWords, AWordACommandDoesNotTakeStopsTheScriptNamingBoth) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"open w_words extra", "open: words the command does not take: extra (open WINDOW [number N | text T])"},
      {"open w_words number 1 2", "open: words the command does not take: 2 (open WINDOW [number N | text T])"},
      {"answer ok yes", "answer: words the command does not take: yes (answer yes|no|ok)"},
      {"file a.dmp b.dmp", "file: words the command does not take: b.dmp (file PATH|cancel)"},
      {"today 2011-03-05 2012-01-01", "today: words the command does not take: 2012-01-01 (today YYYY-MM-DD)"},
      {"files C:\\\\ now", "files: words the command does not take: now (files FOLDER)"},
      {"sql \"Delete From t\" Where", "sql: words the command does not take: Where (sql STATEMENT)"},
      {"type sle_name two words", "type: the text holds a blank; put it in double quotes"},
      {"clear sle_name ddlb_pick", "clear: words the command does not take: ddlb_pick (clear CONTROL)"},
      {"focus sle_name now", "focus: words the command does not take: now (focus CONTROL)"},
      {"leave sle_name now", "leave: words the command does not take: now (leave CONTROL)"},
      {"tab 2", "tab: words the command does not take: 2 (tab)"},
      {"select ddlb_pick b c", "select: words the command does not take: c (select CONTROL ITEM)"},
      {"click cb_go twice \"and again\"",
       "click: words the command does not take: twice \"and again\" (click CONTROL)"},
      {"enter 2", "enter: words the command does not take: 2 (enter)"},
      {"alt g o", "alt: words the command does not take: o (alt LETTER)"},
      {"key esc f1", "key: words the command does not take: f1 (key F1|Esc)"},
      {"show window st_count", "show: words the command does not take: st_count (show CONTROL|window)"},
      {"close now", "close: words the command does not take: now (close)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const bool opens = std::string(c.line).rfind("open ", 0) == 0;
    const std::string script = (opens ? "" : "open w_words\n") + std::string(c.line) + "\nshow st_count\n";
    int rc = 0;
    const std::string out = run(script, rc);
    EXPECT_EQ(rc, 2) << out;
    // The line is echoed, then refused: nothing of it ran, nothing after it.
    const int at = opens ? 1 : 2;
    EXPECT_EQ(out, std::string(opens ? "" : "> open w_words\n") + "> " + c.line + "\nerror at line " +
                       std::to_string(at) + ": " + c.error + "\n");
  }
}

// Each command with its own words, and a comment after it, runs as before.
TEST(ScriptWords, EveryCommandWithItsWordsAndACommentRuns) {
  int rc = -1;
  const std::string out = run(
      "open w_words # the window\n"
      "type sle_name \"x y\" # quoted\n"
      "show sle_name # its text\n"
      "clear sle_name # emptied\n"
      "focus sle_name # and back\n"
      "leave sle_name # away\n"
      "tab # on\n"
      "select ddlb_pick \"b c\" # the second\n"
      "show ddlb_pick # chosen\n"
      "answer ok # for the box\n"
      "click cb_go # once\n"
      "show st_count # counted\n"
      "enter # no default button\n"
      "alt g # nothing answers\n"
      "key F1 # no help\n"
      "files \"C:\\\\Nowhere\" # not there\n"
      "show window # all of it\n"
      "close # done\n",
      rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(testing::lines_starting(out, {"sle_name:", "ddlb_pick:", "st_count:", "box ", "window "}),
            (std::vector<std::string>{
                       "sle_name: text=\"x y\" enabled=yes visible=yes focused",
                       "ddlb_pick: enabled=yes visible=yes selected=2 \"b c\" items=[a, \"b c\"]",
                       "box information Go clicked -> ok",
                       "st_count: text=1 enabled=yes visible=yes",
                       "window w_words closed",
                   }))
      << out;
}

}  // namespace
}  // namespace kova
