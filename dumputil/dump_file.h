#pragma once
// Finding a dump file and recognising one of the server's dump tool. (Both
// engines write their dumps through os::FileReplacement: under a temporary
// name beside the target, renamed over it only when complete and on disk, so
// a failed export never leaves half a file nor destroys an older dump.)
#include <string>

namespace kova::dumputil {

// Whether the file is an archive of the server's dump tool (custom format).
bool is_server_dump(const std::string& path);
// Whether the dump file to import is a file; false with *error saying why not.
bool dump_file_found(const std::string& path, std::string* error);

}  // namespace kova::dumputil
