// Expanding name patterns in brace notation ("C{1..12}_{B,G}").
#include "runtime/data/names.h"

#include <cctype>

namespace kova {

namespace {

void expand_into(const std::string& pattern, std::vector<std::string>& out);

// The alternatives of one brace group: "a,b{1..2}" gives a b1 b2, "1..3" gives 1 2 3.
std::vector<std::string> alternatives(const std::string& group) {
  std::vector<std::string> out;
  auto dots = group.find("..");
  if (dots != std::string::npos && group.find_first_of(",{") == std::string::npos) {
    int from = std::stoi(group.substr(0, dots)), to = std::stoi(group.substr(dots + 2));
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
  }
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= group.size(); ++i) {
    char c = i < group.size() ? group[i] : ',';
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (c == ',' && depth == 0) {
      expand_into(group.substr(start, i - start), out);
      start = i + 1;
    }
  }
  return out;
}

void expand_into(const std::string& pattern, std::vector<std::string>& out) {
  auto open = pattern.find('{');
  if (open == std::string::npos) {
    out.push_back(pattern);
    return;
  }
  std::size_t close = open;
  for (int depth = 0; close < pattern.size(); ++close) {
    if (pattern[close] == '{') ++depth;
    if (pattern[close] == '}' && --depth == 0) break;
  }
  std::string head = pattern.substr(0, open), tail = close < pattern.size() ? pattern.substr(close + 1) : "";
  for (const auto& a : alternatives(pattern.substr(open + 1, close - open - 1))) expand_into(head + a + tail, out);
}

}  // namespace

std::vector<std::string> expand_name_patterns(const std::string& patterns) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < patterns.size()) {
    while (i < patterns.size() && std::isspace(static_cast<unsigned char>(patterns[i]))) ++i;
    std::size_t j = i;
    while (j < patterns.size() && !std::isspace(static_cast<unsigned char>(patterns[j]))) ++j;
    if (j > i) expand_into(patterns.substr(i, j - i), out);
    i = j;
  }
  return out;
}

}  // namespace kova
