#include <gtest/gtest.h>

#include "runtime/data/text_case.h"

namespace kova {
namespace {

// Names arrive in any case from scripts, catalogues and engines; only the
// ASCII letters fold, so UTF-8 bytes pass through whole.
TEST(TextCase, FoldsAsciiLettersOnly) {
  EXPECT_EQ(lower_case("Kova2k_School ÉCOLE"), "kova2k_school École");
  EXPECT_EQ(upper_case("w_cnvrtdb é"), "W_CNVRTDB é");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ue_PostOpen", "UE_POSTOPEN", true}, {"", "", true},       {"Müller", "MüLLER", true},
      {"Müller", "MÜLLER", false},          {"cb_ok", "cb_ok2", false}, {"sle_a", "sle_b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_TRUE(starts_with_ignoring_case("Block ALL", "block"));
  EXPECT_TRUE(starts_with_ignoring_case("x", ""));
  EXPECT_FALSE(starts_with_ignoring_case("Bl", "block"));
}

}  // namespace
}  // namespace kova
