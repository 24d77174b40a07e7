// Letter case of every script, by ICU, with a byte loop for ASCII texts.
#include "runtime/data/text_case.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>

#include <algorithm>

namespace kova {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// Names and keywords are nearly always ASCII, and lookups run per row; they
// keep to a byte loop.
template <typename Byte, typename Unicode>
std::string mapped(std::string text, Byte byte, Unicode unicode) {
  if (is_ascii(text)) {
    std::transform(text.begin(), text.end(), text.begin(), [&](char c) { return static_cast<char>(byte(c)); });
    return text;
  }
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  unicode(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, status);
  // ICU fails only when it cannot allocate, or on a text past 2 GiB; the text
  // then stays as it is rather than be cut.
  return U_SUCCESS(status) ? out : text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string lower_case(std::string text) {
  return mapped(std::move(text), ascii_lower, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToLower("", 0, s, sink, nullptr, status);
  });
}

std::string upper_case(std::string text) {
  return mapped(std::move(text), ascii_upper, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, s, sink, nullptr, status);
  });
}

std::string folded_case(std::string text) {
  return mapped(std::move(text), ascii_lower, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, s, sink, nullptr, status);
  });
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b))
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
  return folded_case(std::string(a)) == folded_case(std::string(b));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  std::string folded_text = folded_case(std::string(text)), folded_prefix = folded_case(std::string(prefix));
  return folded_text.compare(0, folded_prefix.size(), folded_prefix) == 0;
}

}  // namespace kova
