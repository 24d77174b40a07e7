#pragma once
// The one reading of a statement's text into tokens, so that every part that
// looks inside a statement (its kind, the rewrites, host variables and their
// binds) agrees on what is a quoted text, a comment or a host variable.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kova::sql::lexer {

enum class TokenKind {
  Word,          // letters, digits, _ $ # (names, keywords, numbers)
  Text,          // '...', a doubled quote inside
  QuotedName,    // "...", a doubled quote inside
  Comment,       // -- to the end of the line, or /* ... */
  HostVariable,  // :name, or a ? marker (an empty name)
  Space,         // blanks, tabs and line ends
  Symbol,        // one other character, or the cast operator ::
};

struct Token {
  TokenKind kind;
  std::string_view text;  // as written, quotes, colon and comment marks included

  bool is(TokenKind k) const { return kind == k; }
  // A word spelled as `upper` (given in upper case), letter case aside.
  bool is_word(std::string_view upper) const;
  bool is_symbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
  // What a host variable binds: its name, empty for a ? marker.
  std::string_view name() const { return text.substr(1); }
  bool is_marker() const { return kind == TokenKind::HostVariable && text == "?"; }
  // Neither space nor comment: what the engine reads.
  bool significant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
};

// Oracle's rules, which the statements are written in (and which the
// engines read alike once the host variables are their own markers):
// - a host variable is ':' then a letter or _ then letters, digits, _ $ #,
//   so ":a$b" is one name; names that differ only by letter case are one;
// - "::" is the server's cast operator, never the start of a host variable
//   (a::text has none);
// - an unclosed quote or comment runs to the end of the text.
std::vector<Token> tokenize(std::string_view sql);

// The same tokens one at a time, for a reader that stops early (a long
// statement's kind is in its first words).
class Lexer {
 public:
  explicit Lexer(std::string_view sql) : sql_(sql) {}
  // The next token into t; false at the end of the text.
  bool next(Token& t);
  // The next token that is neither space nor comment.
  bool next_significant(Token& t);

 private:
  std::string_view sql_;
  std::size_t at_ = 0;
};

// A character of an unquoted name (letters, digits, _ $ #).
bool is_name_char(char c);

// The statement's host variables in order of first use: each distinct name
// once as first written, letter case aside; every ? marker is a place of its
// own, named "?". The engines bind them in this order.
std::vector<std::string> host_variables(std::string_view sql);

// The text with each host variable replaced by make(index, token), index
// counting the distinct places from 1 in the order of host_variables.
template <class Make>
std::string replace_host_variables(std::string_view sql, Make make);

// The place (from 0) of a host variable's name among the keys of the names
// met so far (each in upper case); a name not yet there, or the empty name of
// a ? marker, is added at the end.
std::size_t place_of(std::vector<std::string>& keys, std::string_view name);

template <class Make>
std::string replace_host_variables(std::string_view sql, Make make) {
  std::string out;
  out.reserve(sql.size() + 8);
  std::vector<std::string> keys;
  Lexer lexer(sql);
  for (Token t{TokenKind::Space, {}}; lexer.next(t);) {
    if (t.is(TokenKind::HostVariable))
      out += make(static_cast<int>(place_of(keys, t.name()) + 1), t);
    else
      out += t.text;
  }
  return out;
}

}  // namespace kova::sql::lexer
