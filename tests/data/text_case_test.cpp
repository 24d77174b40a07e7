// Letter case of every script.
#include <gtest/gtest.h>

#include "runtime/data/text_case.h"

namespace kova {
namespace {

// Names, list items and typed texts arrive in any case and any script; every
// letter folds, by Unicode's rules and not by a language's.
TEST(TextCase, EveryLetterFoldsNotOnlyAscii) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ue_PostOpen", "UE_POSTOPEN", true},
      {"", "", true},
      {"Ärger", "ärger", true},
      {"Müller", "MÜLLER", true},
      {"ΣΟΦΊΑ", "σοφία", true},
      {"Москва", "МОСКВА", true},
      {"Straße", "STRASSE", true},
      {"ǅemal", "ǆEMAL", true},
      {"Müller", "Muller", false},
      {"cb_ok", "cb_ok2", false},
      {"sle_a", "sle_b", false},
      // Bytes that are not UTF-8 compare as they are, and never as a letter.
      {"caf\xe9", "CAF\xe9", true},
      {"caf\xe9", "CAF\xc9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_TRUE(starts_with_ignoring_case("Ärger im Block", "ärger"));
  EXPECT_TRUE(starts_with_ignoring_case("x", ""));
  EXPECT_FALSE(starts_with_ignoring_case("Bl", "block"));
  EXPECT_FALSE(starts_with_ignoring_case("Arger", "ärger"));
}

TEST(TextCase, ConversionsChangeEveryLetterAndKeepEverythingElse) {
  EXPECT_EQ(lower_case("Kova2k_School ÉCOLE"), "kova2k_school école");
  EXPECT_EQ(upper_case("w_cnvrtdb é ß"), "W_CNVRTDB É SS");
  EXPECT_EQ(upper_case("Istanbul"), "ISTANBUL") << "no language's own rules";
  EXPECT_EQ(folded_case("ΣΟΦΊΑ Straße"), folded_case("σοφία STRASSE"));
  EXPECT_EQ(upper_case("a\xff"
                       "b"),
            "A\xff"
            "B");
  EXPECT_EQ(lower_case(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace kova
