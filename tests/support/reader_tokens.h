#pragma once
// The canonical cells that the reader scripts print (tests/saveas/text_readers.py
// and xls_tokens.py describe them), built here from what a test saved.
#include <cstdio>
#include <string>

namespace kova::testing {

// A quote, then the text with backslash, tab, LF, CR and ESC written as
// \\, \t, \n, \r and \e; without show_escape ESC stays as it is, as the
// readers of the binary types print it.
inline std::string text_token(const std::string& s, bool show_escape = true) {
  std::string out = "'";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\x1b':
        out += show_escape ? "\\e" : "\x1b";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "#" and the number as %.17g, which every reader script prints alike.
inline std::string number_token(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "#%.17g", v);
  return buf;
}

}  // namespace kova::testing
