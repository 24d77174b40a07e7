#pragma once
// Letter case of names, keywords and file names: byte by byte as the C
// library's tolower and toupper give it, which in UTF-8 text changes the
// ASCII letters only.
#include <string>
#include <string_view>

namespace kova {

std::string lower_case(std::string text);
std::string upper_case(std::string text);
bool same_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace kova
