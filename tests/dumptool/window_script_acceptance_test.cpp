// The dump window's fields typed through a script: a C:\ path with a blank
// reaches the field whole when quoted, and is refused, not cut at the blank,
// when it is not.
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace kova {
namespace {

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(DumpWindowScript, ATextWithABlankIsTypedWholeOrRefused) {
  testing::TestDatabase db("sqlite");
  {
    sql::Transaction setup;
    ASSERT_EQ(setup.connect({db.url(), "", "", true}), sql::kSuccess) << setup.error_text;
    testing::run_statements(setup, {"Create Table Kova2k_Master (SchCode Varchar(11), Ac_Year Varchar(9))"});
  }
  testing::HostSession host(db.url(), "KOVA", "kova");
  int rc = 0;
  std::string out = host.run(
      "open w_expinfo number 2\nclear sle_out\ntype sle_out \"C:\\\\Back Ups\\\\District One.Dmp\"  # quoted\n"
      "show sle_out\n",
      &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(has(out, "text=\"C:\\\\Back Ups\\\\District One.Dmp\"")) << out;
  out = host.run("open w_expinfo number 2\nclear sle_out\ntype sle_out District One.Dmp\nshow sle_out\n", &rc);
  EXPECT_NE(rc, 0) << out;
  EXPECT_TRUE(has(out, "put it in double quotes")) << out;
  EXPECT_FALSE(has(out, "text=District")) << out;
}

}  // namespace
}  // namespace kova
