// The one reading of a statement into words, quoted texts and names, comments, host variables and the rest.
#include "runtime/sql/lexer.h"

#include <algorithm>

namespace kova::sql::lexer {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The end of the quoted text or name opening at i (a doubled quote is one inside).
std::size_t quoted_end(std::string_view s, std::size_t i) {
  const char q = s[i];
  for (std::size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != q) continue;
    // In 'a''b' the quote at 2 has another behind it, so j skips to 3 and the reading goes on at
    // 4; the quote at 5 stands alone and the end is 6.
    if (j + 1 < s.size() && s[j + 1] == q) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

std::size_t run_end(std::string_view s, std::size_t i, bool (*in)(char)) {
  while (i < s.size() && in(s[i])) ++i;
  return i;
}

// The token that starts at i: its kind and where it ends.
TokenKind next(std::string_view s, std::size_t i, std::size_t& end) {
  const char c = s[i];
  // The last character is paired with '\0', so the two-character tests below fail there without
  // reading past the text.
  const char d = i + 1 < s.size() ? s[i + 1] : '\0';
  if (c == '\'' || c == '"') {
    end = quoted_end(s, i);
    return c == '\'' ? TokenKind::Text : TokenKind::QuotedName;
  }
  if (c == '-' && d == '-') {
    // With no line end left, find gives npos, the largest size, and min turns it into the text's
    // end. The line end itself stays out of the comment and is read as Space.
    end = std::min(s.find('\n', i), s.size());
    return TokenKind::Comment;
  }
  if (c == '/' && d == '*') {
    std::size_t close = s.find("*/", i + 2);
    end = close == std::string_view::npos ? s.size() : close + 2;
    return TokenKind::Comment;
  }
  // Tested before the host variable: were the first colon taken alone, the second would start one,
  // and a::text would bind text.
  if (c == ':' && d == ':') {
    end = i + 2;
    return TokenKind::Symbol;
  }
  if (c == ':' && (is_letter(d) || d == '_')) {
    end = run_end(s, i + 1, is_name_char);
    return TokenKind::HostVariable;
  }
  if (c == '?') {
    end = i + 1;
    return TokenKind::HostVariable;
  }
  if (is_name_char(c)) {
    end = run_end(s, i, is_name_char);
    return TokenKind::Word;
  }
  if (is_space(c)) {
    end = run_end(s, i, is_space);
    return TokenKind::Space;
  }
  // At least one character is taken here, as in the branches above, which is what moves
  // Lexer::next forward and ends the loops over it.
  end = i + 1;
  return TokenKind::Symbol;
}

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = upper(c);
  return key;
}

}  // namespace

bool is_name_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'; }

bool Token::is_word(std::string_view upper_word) const {
  if (kind != TokenKind::Word || text.size() != upper_word.size()) return false;
  return std::equal(text.begin(), text.end(), upper_word.begin(), [](char a, char b) { return upper(a) == b; });
}

bool Lexer::next(Token& t) {
  if (at_ >= sql_.size()) return false;
  std::size_t end = at_;
  TokenKind kind = lexer::next(sql_, at_, end);
  // The token only views the statement's text, so that text must outlive it.
  t = {kind, sql_.substr(at_, end - at_)};
  at_ = end;
  return true;
}

bool Lexer::next_significant(Token& t) {
  while (next(t))
    if (t.significant()) return true;
  return false;
}

std::vector<Token> tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  Lexer lexer(sql);
  for (Token t{TokenKind::Space, {}}; lexer.next(t);) tokens.push_back(t);
  return tokens;
}

std::size_t place_of(std::vector<std::string>& keys, std::string_view name) {
  // A ? marker is a place of its own; its key matches no name.
  std::string key = name.empty() ? std::string("?") : key_of(name);
  if (!name.empty()) {
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it != keys.end()) return static_cast<std::size_t>(it - keys.begin());
  }
  keys.push_back(std::move(key));
  return keys.size() - 1;
}

std::vector<std::string> host_variables(std::string_view sql) {
  std::vector<std::string> names, keys;
  Lexer lexer(sql);
  // names and keys grow together, so a place equal to names.size() is one just added: :a, :B, :A
  // give places 0, 1 and 0, and the third adds no name.
  for (Token t{TokenKind::Space, {}}; lexer.next(t);)
    if (t.is(TokenKind::HostVariable) && place_of(keys, t.name()) == names.size())
      names.emplace_back(t.is_marker() ? std::string_view("?") : t.name());
  return names;
}

}  // namespace kova::sql::lexer
