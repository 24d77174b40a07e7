#pragma once
// A tool's run without its window, for a command of the host (the scheduled
// export): the tool declares the command's options, reads them, checks them
// against the logged-on session and runs, telling each step as it goes. The
// host finds it by the module's entry kova_headless (KOVA_HEADLESS).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/run_outcome.h"
#include "runtime/sql/sql.h"

namespace kova::frame {

struct HeadlessOption {
  const char* name;  // "--year"
  bool takes_value;
};

class HeadlessRun {
 public:
  virtual ~HeadlessRun();
  // What leads each line the host prints of the run ("2009-10 block all").
  virtual std::string label() const = 0;
  // Checks the choices against the session; empty when they fit, else why not.
  virtual std::string check(sql::Transaction& session) = 0;
  // The folder the run writes into, as the system names it.
  virtual std::string folder() const = 0;
  virtual RunOutcome run(sql::Transaction& session, const std::function<void(const RunProgress&)>& progress) = 0;
};

struct HeadlessEntry {
  std::string synopsis;  // the command with its options, as a refusal of them repeats it
  std::string usage;     // the command's lines in the host's usage text
  // The command's options; a word of the command line that is none of them is refused.
  std::vector<HeadlessOption> options;
  // The run the options ask for ("--year" -> its value, "yes" for a flag
  // given, "" when absent); null when they are not enough (the synopsis says why).
  std::function<std::unique_ptr<HeadlessRun>(const std::function<std::string(const std::string&)>& option)> prepare;
};

}  // namespace kova::frame

// A module's headless run: the host looks up kova_headless after loading it.
#define KOVA_HEADLESS(make_entry)                                 \
  KOVA_EXPORT const kova::frame::HeadlessEntry* kova_headless() { \
    static const kova::frame::HeadlessEntry e = make_entry();     \
    return &e;                                                    \
  }
