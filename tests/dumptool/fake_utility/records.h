#pragma once
// Reading back what the stand-in utility recorded (fake_utility.cpp).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kova::testing {

// Copies the stand-in utility to path (an executable there afterwards).
inline void install_fake_utility(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::create_directories(path.parent_path());
  fs::copy_file(KOVA_BINARY_DIR "/bin/fake_utility", path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Makes the utility installed in folder exit with status, after printing
// each line to its error output ($1 stands for its first argument).
inline void make_fake_utility_fail(const std::filesystem::path& folder, int status,
                                   const std::vector<std::string>& lines) {
  std::ofstream out(folder / "behaviour");
  out << status << "\n";
  for (const auto& line : lines) out << line << "\n";
}

// The argument lists of every start of the utility installed in folder, each
// with argv[0] first. Waits up to timeout for at least `expected` starts, then
// a little longer, so that a surplus start would show too.
inline std::vector<std::vector<std::string>> recorded_starts(
    const std::filesystem::path& folder, std::size_t expected,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  namespace fs = std::filesystem;
  auto count = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder / "records", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".args") ++n;
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (count() < expected && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::vector<std::string>> starts;
  std::error_code ec;
  for (fs::directory_iterator it(folder / "records", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".args") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(all.substr(start, end - start));
    starts.push_back(args);
  }
  return starts;
}

}  // namespace kova::testing
