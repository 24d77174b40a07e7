// The one table of database URL schemes, as the session, the host and the dump utility read it.
#include <gtest/gtest.h>

#include "runtime/sql/url.h"

namespace kova::sql {
namespace {

TEST(UrlScheme, EachUrlNamesItsEngineOrNone) {
  struct Case {
    const char* url;
    const char* exact;          // the scheme as the session opens it; null for none
    const char* ignoring_case;  // as the dump utility reads it
    Engine engine;
    const char* file;  // what an embedded URL names
  };
  const Case cases[] = {
      {"sqlite:out/district.db", "sqlite", "sqlite", Engine::Embedded, "out/district.db"},
      {"sqlite:file:district.db?mode=ro", "sqlite", "sqlite", Engine::Embedded, ""},
      {"sqlite:C:\\data\\x.db", "sqlite", "sqlite", Engine::Embedded, "C:\\data\\x.db"},
      {"postgresql://kova@dbhost/district", "postgresql", "postgresql", Engine::Server, ""},
      {"postgres://dbhost/district", "postgres", "postgres", Engine::Server, ""},
      {"odbc:DSN=Kova96", "odbc", "odbc", Engine::Odbc, ""},
      {"SQLite:district.db", nullptr, "sqlite", Engine::Embedded, ""},
      {"ODBC:DSN=Kova96", nullptr, "odbc", Engine::Odbc, ""},
      {"sqlite3:district.db", nullptr, nullptr, Engine::Embedded, ""},
      {"sqlit:district.db", nullptr, nullptr, Engine::Embedded, ""},
      {"C:\\data\\district.db", nullptr, nullptr, Engine::Embedded, ""},
      {"out/district.db", nullptr, nullptr, Engine::Embedded, ""},
      {"", nullptr, nullptr, Engine::Embedded, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlScheme* exact = url_scheme(c.url);
    const UrlScheme* loose = url_scheme_ignoring_case(c.url);
    EXPECT_EQ(exact != nullptr, c.exact != nullptr);
    if (exact && c.exact) {
      EXPECT_STREQ(exact->name, c.exact);
    }
    if (c.ignoring_case) {
      ASSERT_NE(loose, nullptr);
      EXPECT_STREQ(loose->name, c.ignoring_case);
      EXPECT_EQ(loose->engine, c.engine);
    } else {
      EXPECT_EQ(loose, nullptr);
    }
    EXPECT_EQ(embedded_database_file(c.url), c.file);
  }
}

}  // namespace
}  // namespace kova::sql
