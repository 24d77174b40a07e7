// Splitting and quoting command lines by the Windows rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/os/os.h"

namespace kova::os {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    Args args;
  } cases[] = {
      {"Exp.Exe UserId=a/b  File=x.dmp  Compress=Y ", {"Exp.Exe", "UserId=a/b", "File=x.dmp", "Compress=Y"}},
      {"p \"a b\" c\td", {"p", "a b", "c", "d"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\" x", {"p", "", "x"}},
      // Backslashes count only before a quote: 2n give n and a delimiter, 2n+1 give n and a quote.
      {R"(p a\\b \\\"c a\\\\"b c" d)", {"p", R"(a\\b)", R"(\"c)", R"(a\\b c)", "d"}},
      {R"(p "c:\temp\" x)", {"p", R"(c:\temp" x)"}},
      {R"(p "c:\temp\\" x)", {"p", R"(c:\temp\)", "x"}},
      // A doubled quote inside quotes is a literal quote and closes the quoted part.
      {R"(p "a""b c)", {"p", R"(a"b)", "c"}},
      // The program name: up to the next quote when quoted, no escapes in it.
      {R"("C:\Program Files\x.exe" -a)", {R"(C:\Program Files\x.exe)", "-a"}},
      {R"(C:\dir\ -a)", {R"(C:\dir\)", "-a"}},
      {R"("a b"c d)", {"a b", "c", "d"}},
      // Leading blanks make the program name empty.
      {"  x y", {"", "x", "y"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

// Quoting and splitting are one pair: every argument comes back as it went in,
// alone and after a fixed key as the dump window writes its fields.
TEST(QuoteArgument, TheSplitGivesEveryHostileValueBack) {
  const Args values = {
      "",          " ",         "plain",   "a b",       "p w\"d;x",           "\"",       "\"\"",
      "\\",        "a\\",       "a\\\\",   "c:\\dir\\", "c:\\my dir\\",       "\\\"",     "a\\\"b",
      "tab\there", "new\nline", "\"a b\"", "x\"\"y",    "&|;<>$(x)`y`%PATH%", "'single'", "\\\\server\\share\\a b\\"};
  for (const auto& v : values) {
    EXPECT_EQ(split_command_line(join_command_line({"prog", v, "last"})), (Args{"prog", v, "last"})) << v;
    EXPECT_EQ(split_command_line("prog File=" + quote_argument(v) + " x"), (Args{"prog", "File=" + v, "x"})) << v;
    EXPECT_EQ(split_command_line("prog " + quote_argument(v, true)), (Args{"prog", v})) << v;
  }
  EXPECT_EQ(quote_argument("a.dmp"), "a.dmp");
  EXPECT_EQ(quote_argument("a b.dmp"), "\"a b.dmp\"");
  EXPECT_EQ(join_command_line({"C:\\Program Files\\x.exe", "a"}), "\"C:\\Program Files\\x.exe\" a");
  EXPECT_EQ(split_command_line(join_command_line({"C:\\Program Files\\x.exe", "a b"})),
            (Args{"C:\\Program Files\\x.exe", "a b"}));
}

}  // namespace
}  // namespace kova::os
