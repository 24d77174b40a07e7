#pragma once
// Series of names written once as a pattern, as the schema's tables and the
// stored queries spell their class and caste columns.
#include <string>
#include <vector>

namespace kova {

// Expands a list of name patterns separated by blanks. A brace group is a
// list "{B,G}" or a range "{1..12}", groups may nest, and the leftmost group
// varies slowest: "C{1..2}_{B,G}" gives C1_B C1_G C2_B C2_G.
std::vector<std::string> expand_name_patterns(const std::string& patterns);

}  // namespace kova
