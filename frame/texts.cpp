#include "frame/texts.h"

#include <algorithm>
#include <cctype>

namespace kova::frame {

std::string trim(const std::string& text) {
  auto b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

std::size_t length(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
}

std::string upper(const std::string& text) {
  std::string s = text;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string lower(const std::string& text) {
  std::string s = text;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool same_ignoring_case(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

}  // namespace kova::frame
