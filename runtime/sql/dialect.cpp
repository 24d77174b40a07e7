// Reading Oracle-dialect statements: their kind, host variables and the rewrites the engines need.
#include "runtime/sql/dialect.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "runtime/data/text_case.h"
#include "runtime/sql/lexer.h"

namespace kova::sql::dialect {

using lexer::Token;
using lexer::TokenKind;

namespace {

// Classifies Oracle-dialect statements and rewrites them for other engines by working on lexer
// tokens, so quoted texts are not mistaken for code. Tokens are views into the statement's own
// buffer, which is how an offset comes from a pointer difference; the statement must outlive them,
// and the text passed here must be the one that was tokenized. Each rewrite copies the tokens it
// does not recognise as they stand. rewrite_for_standard_engine chains three of the rewrites, and
// rewrite_nvl_decode and render_call call each other to reach nested calls.
std::size_t offset_of(std::string_view text, const Token& t) {
  return static_cast<std::size_t>(t.text.data() - text.data());
}

}  // namespace

Kind classify(const std::string& sql) {
  static const std::map<std::string, Kind, std::less<>> kinds = {
      {"SELECT", Kind::Query},        {"WITH", Kind::Query},        {"VALUES", Kind::Query},
      {"INSERT", Kind::Change},       {"UPDATE", Kind::Change},     {"DELETE", Kind::Change},
      {"MERGE", Kind::Change},        {"CREATE", Kind::Definition}, {"DROP", Kind::Definition},
      {"ALTER", Kind::Definition},    {"GRANT", Kind::Definition},  {"REVOKE", Kind::Definition},
      {"TRUNCATE", Kind::Definition}, {"RENAME", Kind::Definition}, {"COMMENT", Kind::Definition},
  };
  lexer::Lexer lexer(sql);
  Token t{TokenKind::Space, {}};
  // Opening parentheses are skipped, so "(SELECT 1) UNION ..." is still classified by its SELECT.
  bool more = lexer.next_significant(t);
  while (more && t.is_symbol("(")) more = lexer.next_significant(t);
  if (!more || !t.is(TokenKind::Word)) return Kind::Other;
  auto it = kinds.find(upper_case(std::string(t.text)));
  return it == kinds.end() ? Kind::Other : it->second;
}

std::string close_up_operators(const std::string& sql) {
  // A statement with none of these characters has nothing to close up and is returned without
  // being tokenized.
  if (sql.find_first_of("!^<") == std::string::npos) return sql;
  auto tokens = lexer::tokenize(sql);
  std::string out;
  out.reserve(sql.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // "^ =" comes out as "!=", not "^=", so the engine meets one spelling of the operator.
    const char* closed = t.is_symbol("<") ? "<>" : (t.is_symbol("!") || t.is_symbol("^")) ? "!=" : nullptr;
    const char* want = t.is_symbol("<") ? ">" : "=";
    // Only blanks and tabs may stand in the gap; with a line break or a comment between the two
    // symbols the text stays as written.
    if (closed && i + 2 < tokens.size() && tokens[i + 1].is(TokenKind::Space) &&
        tokens[i + 1].text.find_first_not_of(" \t") == std::string_view::npos && tokens[i + 2].is_symbol(want)) {
      out += closed;
      // Lands on the second symbol, and the loop's own step then moves past it.
      i += 2;
      continue;
    }
    out += t.text;
  }
  return out;
}

bool split_create_or_replace_view(const std::string& sql, std::string& name, std::string& query) {
  bool replaces = false;
  // A plain CREATE VIEW returns false here although name and query have been filled, so callers
  // must go by the result alone.
  return split_create_view(sql, name, query, replaces) && replaces;
}

bool split_create_view(const std::string& sql, std::string& name, std::string& query, bool& replaces) {
  // Read no further than the head: every statement is asked.
  lexer::Lexer lexer(sql);
  Token t{TokenKind::Space, {}};
  if (!lexer.next_significant(t) || !t.is_word("CREATE") || !lexer.next_significant(t)) return false;
  // Set before the rest of the head is read, so it may change even when the result is false; name
  // and query change only on success.
  replaces = t.is_word("OR");
  if (replaces && (!lexer.next_significant(t) || !t.is_word("REPLACE") || !lexer.next_significant(t))) return false;
  if (!t.is_word("VIEW") || !lexer.next_significant(t)) return false;
  // A quoted name, or a name qualified by dots.
  std::string spelled;
  bool more = true;
  if (t.is(TokenKind::QuotedName)) {
    spelled = t.text;
    more = lexer.next(t);
  } else {
    // Reads with next, not next_significant, so the first blank ends the name: "S.V AS" gives
    // "S.V".
    for (; more && (t.is(TokenKind::Word) || t.is_symbol(".")); more = lexer.next(t)) spelled += t.text;
  }
  // A name followed directly by a column list, as in "V(A)", stops at the parenthesis and is not
  // split.
  if (spelled.empty() || !more || !t.is(TokenKind::Space)) return false;
  if (!lexer.next_significant(t) || !t.is_word("AS") || !lexer.next(t) || !t.is(TokenKind::Space)) return false;
  name = spelled;
  // The query starts right after the blank that follows AS and runs to the end of the text,
  // unchanged.
  query = sql.substr(offset_of(sql, t) + t.text.size());
  return true;
}

std::string blank_comments(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  for (const Token& t : lexer::tokenize(sql)) {
    const bool hint = t.text.substr(0, 3) == "/*+";
    out += t.is(TokenKind::Comment) && !hint ? std::string_view(" ") : t.text;
  }
  return out;
}

std::string rewrite_host_variables(const std::string& sql, const std::function<std::string(int)>& make) {
  return lexer::replace_host_variables(sql, [&](int index, const Token&) { return make(index); });
}

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

namespace {

// Splits the arguments of a call whose "(" is tokens[open]; returns the
// index of the token after ")", or npos when it is not closed.
std::size_t split_arguments(std::string_view sql, const std::vector<Token>& tokens, std::size_t open,
                            std::vector<std::string>& args) {
  // Only commas at depth 1 separate arguments: "(f(a,b),c)" gives "f(a,b)" and "c", because the
  // first comma is at depth 2.
  int depth = 0;
  std::size_t start = offset_of(sql, tokens[open]) + 1;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.is_symbol("(")) {
      ++depth;
    } else if (t.is_symbol(")") && --depth == 0) {
      args.emplace_back(sql.substr(start, offset_of(sql, t) - start));
      return i + 1;
    } else if (t.is_symbol(",") && depth == 1) {
      args.emplace_back(sql.substr(start, offset_of(sql, t) - start));
      start = offset_of(sql, t) + 1;
    }
  }
  return std::string::npos;
}

// Accepts digits with blanks around them; "-1", "1.5" or an expression fails and takes the general
// CASE form in render_call.
bool is_positive_literal(const std::string& text) {
  std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  std::string t = text.substr(b, e - b + 1);
  return !t.empty() && t != "0" && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string render_call(const std::string& name, const std::string& spelled, std::vector<std::string> args) {
  // Arguments are rewritten first, so NVL(DECODE(...), 0) is handled inside out; each is shorter
  // than its call, which ends the recursion.
  for (auto& a : args) a = rewrite_nvl_decode(a);
  if (name == "NVL" && args.size() == 2) return "COALESCE(" + args[0] + "," + args[1] + ")";
  if (name == "DECODE" && args.size() >= 3) {
    std::string out = "(CASE";
    std::size_t i = 1;
    // Takes search and result in pairs. DECODE(x,1,'a',2,'b','c') has six arguments: i is 1, then
    // 3, and stops at 5, where 'c' is left over as the ELSE.
    for (; i + 1 < args.size(); i += 2)
      out += " WHEN (" + args[0] + ") IS NOT DISTINCT FROM (" + args[i] + ") THEN " + args[i + 1];
    if (i < args.size()) out += " ELSE " + args[i];
    return out + " END)";
  }
  if (name == "SUBSTR" && (args.size() == 2 || args.size() == 3)) {
    // Oracle's text is null where it would be empty (past the end of a short
    // code); it counts position 0 as 1 and a negative one from the end.
    if (is_positive_literal(args[1]))
      return "NULLIF(" + spelled + "(" + args[0] + "," + args[1] + (args.size() == 3 ? "," + args[2] : "") + "), '')";
    // A negative position becomes length + position + 1: for 'abcdef' and -2 that is 6 - 2 + 1 =
    // 5, giving 'ef'. The position's text is repeated in each branch, hence the parentheses around
    // it.
    const std::string& s = args[0];
    const std::string& p = args[1];
    std::string len = args.size() == 3 ? ", " + args[2] : "";
    return "NULLIF((CASE WHEN (" + p + ") = 0 THEN substr(" + s + ", 1" + len + ") WHEN (" + p + ") < 0 THEN substr(" +
           s + ", length(" + s + ") + (" + p + ") + 1" + len + ") ELSE substr(" + s + ", " + p + len + ") END), '')";
  }
  // A call with an unexpected number of arguments is put back together in its own spelling.
  std::string out = spelled + "(";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
  return out + ")";
}

}  // namespace

std::string rewrite_nvl_decode(const std::string& sql) {
  auto tokens = lexer::tokenize(sql);
  std::string out;
  out.reserve(sql.size());
  for (std::size_t i = 0; i < tokens.size();) {
    const Token& t = tokens[i];
    if (t.is_word("NVL") || t.is_word("DECODE") || t.is_word("SUBSTR")) {
      // One space token may stand between the name and its parenthesis; a name without a
      // parenthesis, such as a column, is copied.
      std::size_t open = i + 1 < tokens.size() && tokens[i + 1].is(TokenKind::Space) ? i + 2 : i + 1;
      std::vector<std::string> args;
      std::size_t end = open < tokens.size() && tokens[open].is_symbol("(") ? split_arguments(sql, tokens, open, args)
                                                                            : std::string::npos;
      if (end != std::string::npos) {
        out += render_call(upper_case(std::string(t.text)), std::string(t.text), args);
        i = end;
        continue;
      }
    }
    out += t.text;
    ++i;
  }
  return out;
}

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

namespace {

// The emitted tokens, each with what the rewrite puts around it.
struct Piece {
  Token token;
  std::string before, after;
};

// Returns an exclusive end: the piece found is at the result minus one, and 0 means there is none.
std::size_t previous_significant(const std::vector<Piece>& pieces, std::size_t end) {
  while (end > 0 && !pieces[end - 1].token.significant()) --end;
  return end;
}

// The first piece of the term that ends with pieces[end - 1]: a (qualified
// or cast) name, a literal, a quoted text or name, a host variable, a call
// or a parenthesised expression; `end` itself when there is none.
std::size_t operand_start(const std::vector<Piece>& pieces, std::size_t end) {
  std::size_t b = end;
  for (;;) {
    if (b == 0) return end;
    const Token& t = pieces[b - 1].token;
    if (t.is_symbol(")")) {
      int depth = 0;
      std::size_t j = b;
      // When no opening parenthesis matches, j wraps round to the largest value, which the test
      // after the loop looks for.
      for (; j-- > 0;) {
        const Token& u = pieces[j].token;
        if (u.is_symbol(")")) ++depth;
        if (u.is_symbol("(") && --depth == 0) break;
      }
      if (j == static_cast<std::size_t>(-1)) return end;
      // A word directly before the parenthesis is taken as the name of the call, so f(x) is cast
      // as one term.
      b = j > 0 && pieces[j - 1].token.is(TokenKind::Word) ? j - 1 : j;
    } else if (t.is(TokenKind::Word) || t.is(TokenKind::Text) || t.is(TokenKind::QuotedName) ||
               t.is(TokenKind::HostVariable)) {
      --b;
    } else {
      return b == end ? end : b;
    }
    // A dot or "::" joins this part to one further left, so the walk goes on: "s.t.c" is followed
    // back to s.
    if (b == 0 || !(pieces[b - 1].token.is_symbol(".") || pieces[b - 1].token.is_symbol("::"))) return b;
    --b;
  }
}

}  // namespace

std::string compare_like_as_text(const std::string& sql) {
  std::vector<Piece> pieces;
  for (const Token& t : lexer::tokenize(sql)) {
    // After a dot, LIKE is a column's name and not the operator.
    const bool like = t.is_word("LIKE") && !(!pieces.empty() && pieces.back().token.is_symbol("."));
    if (like) {
      std::size_t end = previous_significant(pieces, pieces.size());
      // In "x NOT LIKE y" the operand ends before NOT, so the cast encloses x alone.
      if (end > 0 && pieces[end - 1].token.is_word("NOT")) end = previous_significant(pieces, end - 1);
      std::size_t begin = operand_start(pieces, end);
      if (begin < end) {
        pieces[begin].before.insert(0, "CAST(");
        pieces[end - 1].after += " AS TEXT)";
      }
    }
    pieces.push_back({t, {}, {}});
  }
  std::string out;
  // One cast adds 14 characters, "CAST(" and " AS TEXT)", so 16 leaves room for one.
  out.reserve(sql.size() + 16);
  for (const Piece& p : pieces) out.append(p.before).append(p.token.text).append(p.after);
  return out;
}

bool is_plain_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), lexer::is_name_char);
}

std::string oracle_result_name(const std::string& name) { return is_plain_name(name) ? upper_case(name) : name; }

std::string rewrite_for_standard_engine(const std::string& sql) {
  // The cast is placed around the call as written, and the call is then rewritten within it:
  // "NVL(a,0) LIKE '1%'" ends as "CAST(COALESCE(a,0) AS TEXT) LIKE '1%'".
  return rewrite_nvl_decode(compare_like_as_text(close_up_operators(sql)));
}

}  // namespace kova::sql::dialect
