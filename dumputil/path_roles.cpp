// Whether two of a run's paths are one file, by the file system's own identity of a file.
#include "dumputil/path_roles.h"

#include <filesystem>
#include <system_error>

#include "runtime/data/text_case.h"
#include "runtime/os/os.h"

namespace kova::dumputil {

namespace {

namespace fs = std::filesystem;

// Two paths of one file: the same device and file number where both exist
// (std::filesystem::equivalent), else the same place once made absolute
// with links and "..": followed as far as the path exists.
// Where the file system ignores letter case (Windows, a mapped drive), two
// spellings of a file not yet made are the one file they will become.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec_a, ec_b, ec;
  const bool a_exists = fs::exists(a, ec_a), b_exists = fs::exists(b, ec_b);
  if (a_exists && b_exists) return fs::equivalent(a, b, ec) && !ec;
  if (a_exists != b_exists) return false;
  fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec_a);
  fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec_b);
  if (ec_a || ec_b) pa = fs::absolute(a, ec), pb = fs::absolute(b, ec);
  if (pa == pb) return true;
  return os::ignores_letter_case(pa.string()) && os::ignores_letter_case(pb.string()) &&
         same_ignoring_case(pa.string(), pb.string());
}

struct Named {
  std::string what, path;
};

// A file with its companions, named after the file as given and after the
// file its links lead to: the engine names its journal after the latter.
std::vector<Named> files_of(const PathRole& role) {
  std::vector<Named> out{{role.what, role.path}};
  std::error_code ec;
  std::vector<std::string> bases{role.path};
  const std::string resolved = role.path.empty() ? role.path : fs::weakly_canonical(role.path, ec).string();
  if (!ec && resolved != role.path) bases.push_back(resolved);
  for (const auto& base : bases)
    for (const auto& suffix : role.companion_suffixes)
      out.push_back({role.what + "'s companion " + base + suffix, base + suffix});
  return out;
}

}  // namespace

std::string shared_file(const std::vector<PathRole>& roles) {
  for (std::size_t i = 0; i < roles.size(); ++i)
    for (std::size_t j = i + 1; j < roles.size(); ++j)
      for (const auto& a : files_of(roles[i]))
        for (const auto& b : files_of(roles[j]))
          if (same_file(a.path, b.path))
            return a.what + " and " + b.what + " are the same file (" + a.path +
                   (a.path == b.path ? "" : " and " + b.path) + "): give each its own file";
  return {};
}

}  // namespace kova::dumputil
