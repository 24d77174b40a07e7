#pragma once
// The files a run touches in their roles (the database, the dump, the log),
// each checked against the others before any work: one file in two roles
// would be destroyed by the run that writes the second.
#include <string>
#include <vector>

namespace kova::dumputil {

struct PathRole {
  std::string what;  // "the database file", "the dump file", "the log file"
  std::string path;  // native
  // The files the engine keeps beside it under its name and a suffix
  // ("-journal", "-wal", "-shm"), which count as the same role.
  std::vector<std::string> companion_suffixes;
};

// The first two roles that name one file, as the message that refuses the
// run; empty when every role has a file of its own. Files are compared as
// files (the same file by another spelling, a link to it, the folder's
// letter case), not as texts; a file that does not exist yet by the path it
// would have.
std::string shared_file(const std::vector<PathRole>& roles);

}  // namespace kova::dumputil
