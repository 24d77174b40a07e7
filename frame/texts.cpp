// The text functions the tools call (trim, length, upper, ...), on the runtime's text rules.
#include "frame/texts.h"

#include "runtime/data/characters.h"
#include "runtime/data/text_case.h"

namespace kova::frame {

std::string trim(const std::string& text) {
  auto b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

std::size_t length(const std::string& text) { return character_count(text); }

std::string upper(const std::string& text) { return upper_case(text); }

std::string lower(const std::string& text) { return lower_case(text); }

bool same_ignoring_case(const std::string& a, const std::string& b) { return kova::same_ignoring_case(a, b); }

}  // namespace kova::frame
