#pragma once
// Running the real readers of saved files (python3 scripts, soffice) as
// programs of their own and taking what they print.
#include <string>
#include <vector>

namespace kova::testing {

// Debian's interpreter, where python3-xlrd and python3-dbfread install; a
// python3 found first on PATH may not see them.
inline constexpr const char* kPython = "/usr/bin/python3";

// Runs the program args[0] with the further arguments, each passed as one
// word however it is spelt. What it prints goes to *output and its errors to
// *errors (either may be null). Returns 0 when it ran and exited with 0.
int run_process(const std::vector<std::string>& args, std::string* output = nullptr, std::string* errors = nullptr);

}  // namespace kova::testing
