// Turning the cells' UTF-8 into UTF-16 or a code page, with the reason when a character does not fit.
#include "runtime/saveas/codepoints.h"

#include <cstdio>

#include "runtime/saveas/code_pages.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/saveas.h"

namespace kova::saveas {

// Turns code points into UTF-16, a Windows-1252 byte or UTF-8, and names them for messages.
// Decoding is left to for_each_code_point, which ends in throw_malformed_utf8 on a bad sequence,
// so to_utf16 handles valid code points only.
void throw_malformed_utf8() { throw SaveError("text is not valid UTF-8"); }

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any text: one to three bytes give one unit, four bytes give two.
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) {
    if (c < 0x10000) {
      out.push_back(char16_t(c));
    } else {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
  });
  return out;
}

int cp1252_byte(char32_t c) { return byte_in(kCp1252, c); }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string shown_character(char32_t c) {
  // Control characters have no visible form to quote, so their number stands alone.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return code_point_name(c);
  std::string shown = "'";
  append_utf8(shown, c);
  return shown + "' (" + code_point_name(c) + ")";
}

std::string code_point_name(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
  return buf;
}

}  // namespace kova::saveas
