// Reading a database URL's scheme against the one table of schemes.
#include "runtime/sql/url.h"

#include "runtime/data/text_case.h"

namespace kova::sql {

namespace {

template <typename Starts>
const UrlScheme* find_scheme(std::string_view url, Starts starts) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return nullptr;
  for (const auto& scheme : kUrlSchemes)
    if (colon == std::string_view(scheme.name).size() && starts(url, scheme.name)) return &scheme;
  return nullptr;
}

}  // namespace

const UrlScheme* url_scheme(std::string_view url) {
  return find_scheme(url, [](std::string_view u, std::string_view name) { return u.substr(0, name.size()) == name; });
}

const UrlScheme* url_scheme_ignoring_case(std::string_view url) {
  return find_scheme(url, [](std::string_view u, std::string_view name) { return starts_with_ignoring_case(u, name); });
}

std::string embedded_database_file(std::string_view url) {
  const UrlScheme* scheme = url_scheme(url);
  if (!scheme || scheme->engine != Engine::Embedded) return {};
  // Skips the name and its colon: for "sqlite:app.db" that is 6 + 1 = 7, which leaves "app.db".
  const std::string_view file = url.substr(std::string_view(scheme->name).size() + 1);
  if (file.substr(0, 5) == "file:") return {};
  return std::string(file);
}

}  // namespace kova::sql
