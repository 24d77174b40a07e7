// Command lines by the Windows rules: splitting one into arguments, and
// quoting arguments so that the split gives them back unchanged.
#include "runtime/os/os.h"

namespace kova::os {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The program name ends at the first blank, or, when it starts with a quote,
// at the next quote; backslashes mean nothing in it.
std::size_t split_program(const std::string& line, std::string& program) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    auto close = line.find('"', 1);
    program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !is_blank(line[i])) program += line[i++];
  }
  return i;
}

// One argument after the program, starting at a non-blank character; returns
// the position after it. Backslashes count only before a quote: 2n of them
// give n and a quote that opens or closes a quoted part, 2n+1 give n and a
// literal quote. Inside quotes a doubled quote is a literal quote that also
// ends the quoted part.
std::size_t split_argument(const std::string& line, std::size_t i, std::string& argument) {
  bool quoted = false;
  while (i < line.size() && (quoted || !is_blank(line[i]))) {
    char c = line[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        argument.append(n / 2, '\\');
        if (n % 2) {
          argument += '"';
          ++i;
        }
      } else {
        argument.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      ++i;
      if (quoted && i < line.size() && line[i] == '"') {
        argument += '"';
        ++i;
        quoted = false;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    argument += c;
    ++i;
  }
  return i;
}

}  // namespace

std::vector<std::string> split_command_line(const std::string& command_line) {
  std::vector<std::string> out;
  if (command_line.empty()) return out;
  std::string program;
  std::size_t i = split_program(command_line, program);
  out.push_back(program);
  while (true) {
    while (i < command_line.size() && is_blank(command_line[i])) ++i;
    if (i >= command_line.size()) break;
    std::string argument;
    i = split_argument(command_line, i, argument);
    out.push_back(argument);
  }
  return out;
}

namespace {

bool needs_quotes(const std::string& text) {
  return text.empty() || text.find_first_of(" \t\n\v\"") != std::string::npos;
}

}  // namespace

// Inside quotes, backslashes stay as they are except before a quote, where
// they are doubled, and the quote itself gets one more.
std::string quote_argument(const std::string& text, bool always) {
  if (!always && !needs_quotes(text)) return text;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

std::string quote_program(const std::string& program) {
  return program.empty() || program.find_first_of(" \t") != std::string::npos ? "\"" + program + "\"" : program;
}

std::string join_command_line(const std::vector<std::string>& args) {
  // Appended piece by piece: GCC 12 at -O3 takes " " + a temporary string
  // for an overlapping copy (-Wrestrict) and would stop an optimised build.
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      line += quote_program(args[0]);
    } else {
      line += ' ';
      line += quote_argument(args[i]);
    }
  }
  return line;
}

}  // namespace kova::os
