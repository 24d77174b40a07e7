#pragma once
// The boxes of the window as the script runner prints them, and a check of their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script/runner.h"

namespace kova::testing {

inline std::string info(const std::string& title, const std::string& text) {
  return "box information " + script::quote(title) + " " + script::quote(text) + " -> ok";
}

inline std::string question(const std::string& title, const std::string& text, const std::string& answer) {
  return "box question " + script::quote(title) + " " + script::quote(text) + " default=no -> " + answer;
}

// Each expected piece appears in the output, in this order.
inline ::testing::AssertionResult appear_in_order(const std::string& out, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const auto& p : pieces) {
    auto found = out.find(p, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing (in order): " << p;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kova::testing
