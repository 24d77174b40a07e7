#include "dumputil/dump_file.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace kova::dumputil {

namespace fs = std::filesystem;

PartFile::PartFile(std::string target) : target_(std::move(target)) {
  std::random_device rd;
  part_ = target_ + "." + std::to_string(rd()) + ".part";
}

PartFile::~PartFile() {
  std::error_code ec;
  if (!committed_) fs::remove(part_, ec);
}

bool PartFile::commit(std::string* error) {
  std::error_code ec;
  fs::rename(part_, target_, ec);
  if (ec) {
    if (error) *error = "Cannot write the dump file " + target_ + ": " + ec.message();
    return false;
  }
  committed_ = true;
  return true;
}

bool is_server_dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string(head, sizeof head) == "PGDMP";
}

}  // namespace kova::dumputil
