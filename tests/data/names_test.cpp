// Name patterns in brace notation expand in order.
#include <gtest/gtest.h>

#include "runtime/data/names.h"

namespace kova {
namespace {

// Runs each pattern text through expand_name_patterns and compares the whole list, order included.
// The last group varies fastest, so C{1..2}_{B,G} gives C1_B, C1_G, C2_B, C2_G.
TEST(NamePatterns, ExpandLeftmostGroupSlowest) {
  using Names = std::vector<std::string>;
  struct Case {
    // Blanks, tabs and newlines separate patterns; a falling range such as {3..1} yields no names.
    const char* patterns;
    Names names;
  } cases[] = {
      {"SchCode", {"SchCode"}},
      {"C{1..3}", {"C1", "C2", "C3"}},
      {"C{1..2}_{B,G}", {"C1_B", "C1_G", "C2_B", "C2_G"}},
      {"{Tot,Sum}1To{5,8}B", {"Tot1To5B", "Tot1To8B", "Sum1To5B", "Sum1To8B"}},
      {"Age{5,1{0..1}}", {"Age5", "Age10", "Age11"}},
      {"E{,_Old}", {"E", "E_Old"}},
      {"  Ac_Year \t SchCode\n{A,B}_YN ", {"Ac_Year", "SchCode", "A_YN", "B_YN"}},
      {"", {}},
      {"C{3..1}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_name_patterns(c.patterns), c.names) << '"' << c.patterns << '"';
}

}  // namespace
}  // namespace kova
