// Running a program to its end with its output, for tests.
#include "tests/support/process.h"

#include "runtime/os/os.h"

namespace kova::testing {

int run_process(const std::vector<std::string>& args, std::string* output, std::string* errors) {
  return os::run_and_wait(args, {}, output, errors);
}

}  // namespace kova::testing
