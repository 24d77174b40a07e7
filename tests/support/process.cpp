#include "tests/support/process.h"

#include <cstdlib>

#include "tests/support/support.h"

namespace kova::testing {

namespace {

// One shell word, whatever the text holds.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Through the shell, whose redirections to files take output of any size
// without a pipe to drain while the program runs.
int run_process(const std::vector<std::string>& args, std::string* output, std::string* errors) {
  ScratchFolder streams("kova-process");
  const std::string out = streams.file("out"), err = streams.file("err");
  std::string command;
  for (const auto& a : args) command += shell_quoted(a) + " ";
  command += "> " + shell_quoted(out) + " 2> " + shell_quoted(err);
  const int status = std::system(command.c_str());
  if (output) *output = read_file(out);
  if (errors) *errors = read_file(err);
  return status;
}

}  // namespace kova::testing
