#pragma once
// One run of the dump utility: its command line read, the logon completed
// from the environment, the engine of the database URL doing the work, the
// log closed with the outcome.
#include <string>
#include <vector>

namespace kova::dumputil {

// The exit status of a run with these arguments (the form word first).
int run_dump(const std::vector<std::string>& args);

}  // namespace kova::dumputil
