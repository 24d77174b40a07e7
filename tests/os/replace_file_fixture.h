#pragma once
// A folder of its own for each replacement test, holding the target with its
// older content, and what the tests read back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kova::os {

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("kova-replace-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    target_ = dir_ / "Master.CSV";
    std::ofstream(target_, std::ios::binary) << "older file";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the folder, in UTF-8 (on Windows a narrow name would be
  // in the code page).
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::u8string name = e.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_, target_;
};

// Lines enough to pass the stream's buffer more than once.
inline void write_lines(std::ostream& out) {
  for (int i = 0; i < 100000; ++i) out << "line " << i << "\n";
}

}  // namespace kova::os
