#include <iostream>

#include "host/launcher/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kova::host::run_host(args, std::cin, std::cout, std::cerr);
}
