// Stands in for the database's export and import utility in tests: records
// the arguments it was started with, one file per start, in a folder
// "records" beside its own executable, so a test can copy it anywhere and
// read back exactly what it received.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv[0]);
  fs::path records = self.parent_path() / "records";
  fs::create_directories(records, ec);
  std::random_device rd;
  std::string name = std::to_string(rd()) + std::to_string(rd());
  fs::path partial = records / (name + ".part");
  {
    std::ofstream out(partial, std::ios::binary);
    // Arguments end with a NUL each, so any text inside one survives.
    for (int i = 0; i < argc; ++i) out << argv[i] << '\0';
  }
  // Renamed when complete: a reader never sees half a record.
  fs::rename(partial, records / (name + ".args"), ec);
  return ec ? 1 : 0;
}
