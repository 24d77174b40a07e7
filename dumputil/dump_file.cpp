// Whether a dump file is there, and whether it is one of the server's dump tool, by the mark it opens with.
#include "dumputil/dump_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kova::dumputil {

bool is_server_dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string(head, sizeof head) == "PGDMP";
}

bool dump_file_found(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return true;
  const bool unreadable = ec && ec != std::errc::no_such_file_or_directory;
  *error = "The dump file " + path + (unreadable ? " cannot be read: " + ec.message() : " does not exist");
  return false;
}

}  // namespace kova::dumputil
