#pragma once
// Letter case of names, keywords, file names and typed texts: every letter of
// UTF-8 text by Unicode's rules, not by language (ICU's case mapping, the
// root locale). Bytes that are not UTF-8 pass through unchanged.
#include <string>
#include <string_view>

namespace kova {

std::string lower_case(std::string text);
std::string upper_case(std::string text);
// The form in which texts that differ only in letter case are equal
// (Unicode's full case folding: "Ärger" and "ÄRGER" agree, "Straße" and
// "STRASSE" too); the key of every lookup that ignores letter case.
std::string folded_case(std::string text);
bool same_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace kova
