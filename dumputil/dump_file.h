#pragma once
// The dump file as both engines write and recognise it: written under a
// temporary name beside the target and renamed over it only when complete,
// so a failed export never leaves half a file nor destroys an older dump.
#include <string>

namespace kova::dumputil {

class PartFile {
 public:
  explicit PartFile(std::string target);
  ~PartFile();  // removes the partial file unless committed
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  const std::string& path() const { return part_; }
  // Renames the partial file over the target; false with *error.
  bool commit(std::string* error);

 private:
  std::string target_, part_;
  bool committed_ = false;
};

// Whether the file is an archive of the server's dump tool (custom format).
bool is_server_dump(const std::string& path);

}  // namespace kova::dumputil
