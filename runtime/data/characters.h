#pragma once
// Characters of UTF-8 text: every count and every cut of a text by character,
// so that no cut splits one. Bytes that are not UTF-8 follow one rule: each
// maximal ill-formed part (a byte that cannot start a character, or a started
// character cut short) is one character, as a reader showing U+FFFD for it
// would count it (Unicode's recommended practice, ICU's U8_FWD_1).
#include <cstddef>
#include <string_view>

namespace kova {

std::size_t character_count(std::string_view text);
// Where the character that starts at byte `at` ends (at < text.size()).
std::size_t next_character(std::string_view text, std::size_t at);
// The byte offset after the first `count` characters; text.size() when the text has fewer.
std::size_t character_offset(std::string_view text, std::size_t count);
// The first `count` characters (all of the text when it has fewer).
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace kova
