#pragma once
// The kinds of database URL the toolkit opens, each by its scheme: the one
// table the session, the host and the dump utility read.
#include <string>
#include <string_view>

namespace kova::sql {

enum class Engine { Embedded, Server, Odbc };

struct UrlScheme {
  const char* name;  // what stands before the URL's first colon
  Engine engine;
};

// "sqlite:PATH", "postgresql://..." (or "postgres://..."), "odbc:DSN=...".
inline constexpr UrlScheme kUrlSchemes[] = {
    {"sqlite", Engine::Embedded},
    {"postgresql", Engine::Server},
    {"postgres", Engine::Server},
    {"odbc", Engine::Odbc},
};

// The scheme a URL starts with ("name:"), spelt exactly as the session opens
// it; null for none.
const UrlScheme* url_scheme(std::string_view url);
// The same with its letter case ignored, as a user may write it to the dump
// utility or in a URL that must hold no password.
const UrlScheme* url_scheme_ignoring_case(std::string_view url);
// The file of an embedded database's URL ("sqlite:PATH" gives PATH); empty
// for a URI ("sqlite:file:...") or another kind.
std::string embedded_database_file(std::string_view url);

}  // namespace kova::sql
