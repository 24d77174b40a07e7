// kova-host: the entry of the host program; the commands live in its libraries.
#include <iostream>

#include "host/launcher/commands.h"
#include "host/script/commands.h"
#ifdef KOVA_WITH_QT
#include "host/qt/commands.h"
#endif

int main(int argc, char** argv) {
  kova::script::register_commands();
#ifdef KOVA_WITH_QT
  kova::qt::register_commands();
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return kova::host::run_host(args, std::cin, std::cout, std::cerr);
}
