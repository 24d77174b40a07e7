#pragma once
// The canonical cells that the text readers print (tests/saveas/text_readers.py
// describes them), built here from what a test saved.
#include <cstdio>
#include <string>

namespace kova::testing {

// A quote, then the text with backslash, tab, LF, CR and ESC written as
// \\, \t, \n, \r and \e.
inline std::string text_token(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1b': out += "\\e"; break;
      default: out += c;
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
