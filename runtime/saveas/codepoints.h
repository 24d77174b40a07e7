#pragma once
// The cells hold UTF-8; the binary formats store UTF-16 or a Windows code
// page. A malformed sequence or a character the target cannot hold throws
// SaveError: a writer never drops or replaces a character.
#include <string>
#include <string_view>

namespace kova::saveas {

// Calls f(code point) for each character of text; throws SaveError on
// malformed UTF-8 (overlong forms, surrogates, truncated sequences).
template <class F>
void for_each_code_point(std::string_view text, F&& f);

// UTF-16 code units, with surrogate pairs for characters beyond U+FFFF.
std::u16string to_utf16(std::string_view text);
// The character's UTF-8 bytes at the end of out.
void append_utf8(std::string& out, char32_t c);

// The Windows-1252 byte of a character, or -1 when that code page has none.
int cp1252_byte(char32_t c);

// U+XXXX, as error messages name a character.
std::string code_point_name(char32_t c);

bool is_ascii(std::string_view text);

// --- implementation of the template -----------------------------------------

[[noreturn]] void throw_malformed_utf8();

template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned c = *p++;
    if (c < 0x80) {
      f(char32_t(c));
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c > 0xF4 || end - p < extra) throw_malformed_utf8();
    char32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) throw_malformed_utf8();
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    static constexpr char32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLowest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw_malformed_utf8();
    f(cp);
  }
}

}  // namespace kova::saveas
