// Whether a file is a dump of the server's dump tool, by the mark it opens with.
#include "dumputil/dump_file.h"

#include <fstream>

namespace kova::dumputil {

bool is_server_dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string(head, sizeof head) == "PGDMP";
}

}  // namespace kova::dumputil
