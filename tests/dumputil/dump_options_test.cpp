// Reading the dump utility's command line: UserId= and the window's options.
#include <gtest/gtest.h>

#include "dumputil/dump_options.h"

namespace kova::dumputil {
namespace {

// The database part begins at an "@" that starts a URL, so a password and a
// server URL may both hold "@"; without a password, any "@" starts it.
TEST(UserId, SplitsUserPasswordAndDatabase) {
  struct Case {
    std::string value, user;
    std::optional<std::string> password;
    std::string url;
  } cases[] = {
      {"KOVA", "KOVA", std::nullopt, ""},
      {"KOVA/Tiger77", "KOVA", "Tiger77", ""},
      {"KOVA/p@ss w\"d;x", "KOVA", "p@ss w\"d;x", ""},
      {"KOVA/p@ss@sqlite:C:\\Kova\\d.db", "KOVA", "p@ss", "sqlite:C:\\Kova\\d.db"},
      {"kova@postgresql://admin@db/district", "kova", std::nullopt, "postgresql://admin@db/district"},
      {"kova/x@PostgreSQL://db/district", "kova", "x", "PostgreSQL://db/district"},
      {"KOVA@kovadb", "KOVA", std::nullopt, "kovadb"},
      {"KOVA/", "KOVA", "", ""},
      {"", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    DumpOptions o;
    split_user_id(c.value, o);
    EXPECT_EQ(o.user, c.user) << c.value;
    EXPECT_EQ(o.password, c.password) << c.value;
    EXPECT_EQ(o.database_url, c.url) << c.value;
  }
}

// The window's Tables=( A, B ) arrives as several arguments; keys and Y/N in any case.
TEST(DumpCommandLine, ReadsTheWindowsOptions) {
  DumpOptions o;
  std::string error;
  ASSERT_TRUE(parse_dump_options({"import", "userid=KOVA", "FILE=a b.dmp", "Log=l", "Ignore=y", "Rows=N", "Full=N",
                                  "Tables=(", "Kova2k_District,", "Kova2k_Block", ")", "grants=n"},
                                 o, &error))
      << error;
  EXPECT_EQ(o.form, DumpForm::Import);
  EXPECT_EQ(o.file, "a b.dmp");
  EXPECT_TRUE(o.ignore);
  EXPECT_FALSE(o.rows);
  EXPECT_FALSE(o.grants);
  EXPECT_EQ(o.tables, (std::vector<std::string>{"Kova2k_District", "Kova2k_Block"}));
  EXPECT_EQ(o.scope(), DumpScope::Tables);
  // What cannot be read is refused whole: a list never closed would take
  // File= and Log= for table names.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"export", "Rows=maybe"},
                                                {"export", "Colour=Y"},
                                                {"export", "stray"},
                                                {"dump"},
                                                {"export", "Tables=(", "Kova2k_Block,", "File=a.dmp", "Log=a.log"},
                                                {"export", "Tables=(Kova2k_Block"},
                                                {"export", "File="},
                                                {"import", "Log="},
                                                {"import", "Replace=maybe"}}) {
    DumpOptions w;
    EXPECT_FALSE(parse_dump_options(wrong, w, &error)) << wrong.back();
  }
  DumpOptions v;
  ASSERT_TRUE(parse_dump_options({"Verify", "File=-c", "Log=x.log"}, v, &error)) << error;
  EXPECT_EQ(v.form, DumpForm::Verify);
  EXPECT_EQ(v.file, "-c");
  DumpOptions r;
  ASSERT_TRUE(parse_dump_options({"import", "Replace=Y", "Tables=(Kova2k_Block)"}, r, &error)) << error;
  EXPECT_TRUE(r.replace);
  EXPECT_EQ(r.tables, std::vector<std::string>{"Kova2k_Block"});
}

}  // namespace
}  // namespace kova::dumputil
