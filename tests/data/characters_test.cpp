// Counting and cutting UTF-8 characters, in bytes that are not UTF-8 too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/characters.h"

namespace kova {
namespace {

// Each text as the characters it is cut into: the count, every cut and every
// step follow from the pieces. Bytes that are not UTF-8 are one character per
// ill-formed part, never glued to the character before or after them.
TEST(Characters, CountsAndCutsFollowTheCharactersEvenInBytesThatAreNotUtf8) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", {}},
      {"ASCII", {"a", "b", "c"}},
      {"two, three and four bytes", {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "x"}},
      {"a lone continuation byte", {"a", "\x80", "b"}},
      {"two continuation bytes", {"\x80", "\xbf"}},
      {"a character cut short", {"\xe2\x82", "a"}},
      {"a four-byte character cut short at the end", {"a", "\xf0\x9f\x98"}},
      {"overlong form (C0 starts nothing)", {"\xc0", "\xaf"}},
      {"surrogate (ED A0 is not a start)", {"\xed", "\xa0", "\x80"}},
      {"past U+10FFFF", {"\xf4", "\x90", "\x80", "\x80"}},
      {"bytes that are never UTF-8", {"\xff", "\xfe", "\xf5"}},
      {"a cut-short start before a whole one", {"\xc3", "\xc3\xa9"}},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& p : c.pieces) text += p;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(character_count(text), c.pieces.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
      EXPECT_EQ(character_offset(text, k), at);
      EXPECT_EQ(first_characters(text, k), text.substr(0, at));
      EXPECT_EQ(next_character(text, at), at + c.pieces[k].size()) << "piece " << k;
      at += c.pieces[k].size();
    }
    EXPECT_EQ(character_offset(text, c.pieces.size() + 5), text.size());
    EXPECT_EQ(first_characters(text, c.pieces.size() + 5), text);
  }
}

}  // namespace
}  // namespace kova
