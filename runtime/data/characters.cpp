#include "runtime/data/characters.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace kova {

std::size_t next_character(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  U8_FWD_1(bytes, at, length);
  return at;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = next_character(text, at)) ++count;
  return count;
}

std::size_t character_offset(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; at < text.size() && count > 0; --count) at = next_character(text, at);
  return at;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  return text.substr(0, character_offset(text, count));
}

}  // namespace kova
