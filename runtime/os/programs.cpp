// The mapping of program names to the programs that stand for them.
#include <filesystem>
#include <map>
#include <mutex>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

namespace kova::os {

namespace {

// Keeps a table from program names to the programs that stand for them; storing and looking up
// fold the name alike, so letter case does not matter.
std::mutex g_mutex;
std::map<std::string, MappedProgram> g_programs;  // by upper-case name

}  // namespace

void set_program(const std::string& name, MappedProgram program) {
  std::lock_guard lock(g_mutex);
  g_programs[folded_case(name)] = std::move(program);
}

void clear_programs() {
  std::lock_guard lock(g_mutex);
  g_programs.clear();
}

std::optional<MappedProgram> mapped_program(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
  std::lock_guard lock(g_mutex);
  auto it = g_programs.find(folded_case(name));
  // With "Exp.exe" registered, "exp" misses at first and is found on this second try; a name with
  // an extension gets none.
  if (it == g_programs.end() && std::filesystem::path(name).extension().empty())
    it = g_programs.find(folded_case(name + ".exe"));
  if (it == g_programs.end()) return std::nullopt;
  // Copied out under the lock, so a later clear_programs does not affect it.
  return it->second;
}

}  // namespace kova::os
