#pragma once
// What `kova-dump --help` prints: the forms, every option with its meaning
// and default, what an import does to what exists, the environment, the exit
// codes.
#include <string>

namespace kova::dumputil {

std::string help_text();

}  // namespace kova::dumputil
