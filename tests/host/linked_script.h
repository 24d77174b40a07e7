#pragma once
// A script run by the headless front end in-process on one window linked
// into the test, for the tests of the script's own grammar.
#include <sstream>
#include <string>

#include "frame/frame.h"
#include "host/launcher/modules.h"
#include "host/script/runner.h"

namespace kova::testing {

// What the script printed; exit_code gets the runner's result.
inline std::string run_script_on(const frame::Module& module, const std::string& script, int& exit_code) {
  host::Modules modules;
  modules.add_linked(&module);
  std::ostringstream out;
  std::istringstream in(script);
  script::Runner runner(modules, out);
  exit_code = runner.run(in);
  return out.str();
}

}  // namespace kova::testing
