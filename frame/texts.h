#pragma once
// Text conventions of every handler: trimming of blanks only, lengths in
// characters, letter-case-blind comparison.
#include <string>

namespace kova::frame {

// Leading and trailing spaces removed (the space character only; tabs stay).
std::string trim(const std::string& text);
// Characters of a UTF-8 text.
std::size_t length(const std::string& text);
bool same_ignoring_case(const std::string& a, const std::string& b);
std::string upper(const std::string& text);
std::string lower(const std::string& text);

}  // namespace kova::frame
