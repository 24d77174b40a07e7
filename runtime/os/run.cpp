#include "runtime/os/os.h"

namespace kova::os {

std::vector<std::string> split_command_line(const std::string& command_line) {
  std::vector<std::string> out;
  std::string cur;
  bool in_token = false;
  for (char c : command_line) {
    if (c == ' ' || c == '\t') {
      if (in_token) out.push_back(cur), cur.clear(), in_token = false;
    } else {
      cur += c;
      in_token = true;
    }
  }
  if (in_token) out.push_back(cur);
  return out;
}

int run(const std::string&) { return -1; }

}  // namespace kova::os
