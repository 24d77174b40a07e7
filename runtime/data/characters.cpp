// Counting and cutting UTF-8 characters, a byte that is not UTF-8 being one character per ill-formed part.
#include "runtime/data/characters.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace kova {

namespace {

// One step over a character; inlined here, as the counts and cuts run for
// every SubStr of a query's rows.
inline std::size_t step(const std::uint8_t* bytes, std::size_t at, std::size_t length) {
  if (bytes[at] < 0x80) return at + 1;
  U8_FWD_1(bytes, at, length);
  return at;
}

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

std::size_t next_character(std::string_view text, std::size_t at) { return step(bytes_of(text), at, text.size()); }

std::size_t character_count(std::string_view text) {
  const std::uint8_t* bytes = bytes_of(text);
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = step(bytes, at, text.size())) ++count;
  return count;
}

std::size_t character_offset(std::string_view text, std::size_t count) {
  const std::uint8_t* bytes = bytes_of(text);
  std::size_t at = 0;
  for (; at < text.size() && count > 0; --count) at = step(bytes, at, text.size());
  return at;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  return text.substr(0, character_offset(text, count));
}

}  // namespace kova
