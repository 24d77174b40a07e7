// Stands in for the database's export and import utility in tests: records
// the arguments it was started with, one file per start, in a folder
// "records" beside its own executable, so a test can copy it anywhere and
// read back exactly what it received. A file "behaviour" beside it makes it
// fail as a real utility would: its first line is the exit status, each
// further line is printed to the error output, with $1 standing for the
// first argument.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace fs = std::filesystem;

int behave(const fs::path& behaviour, const std::string& first_argument) {
  std::ifstream in(behaviour);
  int status = 0;
  if (!(in >> status)) return 0;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    for (std::size_t at; (at = line.find("$1")) != std::string::npos;) line.replace(at, 2, first_argument);
    std::cerr << line << "\n";
  }
  return status;
}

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
  if (ec) return 1;
  return behave(self.parent_path() / "behaviour", argc > 1 ? argv[1] : "");
}
