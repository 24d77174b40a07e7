// Reading Oracle-dialect statements: their kind, host variables and the rewrites the engines need.
#include "runtime/sql/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <vector>

#include "runtime/data/text_case.h"

namespace kova::sql::dialect {

namespace {

// Calls plain(i) for characters outside quotes and comments, copies the rest.
template <class Plain>
std::string scan(const std::string& sql, Plain plain) {
  std::string out;
  out.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = std::min(j + 1, sql.size());
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      j = j == std::string::npos ? sql.size() : j;
      out.append(sql, i, j - i);
      i = j;
    } else {
      i = plain(i, out);
    }
  }
  return out;
}

}  // namespace

Kind classify(const std::string& sql) {
  std::size_t b = 0;
  while (b < sql.size() && (std::isspace(static_cast<unsigned char>(sql[b])) || sql[b] == '(')) ++b;
  std::size_t e = b;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  static const std::map<std::string, Kind> kinds = {
      {"SELECT", Kind::Query},        {"WITH", Kind::Query},        {"VALUES", Kind::Query},
      {"INSERT", Kind::Change},       {"UPDATE", Kind::Change},     {"DELETE", Kind::Change},
      {"MERGE", Kind::Change},        {"CREATE", Kind::Definition}, {"DROP", Kind::Definition},
      {"ALTER", Kind::Definition},    {"GRANT", Kind::Definition},  {"REVOKE", Kind::Definition},
      {"TRUNCATE", Kind::Definition}, {"RENAME", Kind::Definition}, {"COMMENT", Kind::Definition},
  };
  auto it = kinds.find(upper_case(sql.substr(b, e - b)));
  return it == kinds.end() ? Kind::Other : it->second;
}

std::string close_up_operators(const std::string& sql) {
  return scan(sql, [&](std::size_t i, std::string& out) {
    char c = sql[i];
    if (c == '!' || c == '^' || c == '<') {
      std::size_t j = i + 1;
      while (j < sql.size() && (sql[j] == ' ' || sql[j] == '\t')) ++j;
      char want = c == '<' ? '>' : '=';
      if (j > i + 1 && j < sql.size() && sql[j] == want) {
        out += c == '<' ? "<>" : (c == '!' ? "!=" : "!=");
        return j + 1;
      }
    }
    out += c;
    return i + 1;
  });
}

bool split_create_or_replace_view(const std::string& sql, std::string& name, std::string& query) {
  static const std::regex head(R"(^\s*create\s+or\s+replace\s+view\s+("[^"]+"|[A-Za-z0-9_$#.]+)\s+as\s+)",
                               std::regex::icase);
  std::smatch m;
  if (!std::regex_search(sql, m, head)) return false;
  name = m[1].str();
  query = sql.substr(m.length(0));
  return true;
}

std::string rewrite_host_variables(const std::string& sql, const std::function<std::string(int)>& make) {
  std::map<std::string, int> seen;
  int next = 0;
  return scan(sql, [&](std::size_t i, std::string& out) {
    char c = sql[i];
    if (c == '?') {
      out += make(++next);
      return i + 1;
    }
    if (c == ':' && i + 1 < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
        !(i > 0 && sql[i - 1] == ':')) {
      std::size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      std::string key = upper_case(sql.substr(i + 1, j - i - 1));
      auto it = seen.find(key);
      int index = it != seen.end() ? it->second : (seen[key] = ++next);
      out += make(index);
      return j;
    }
    out += c;
    return i + 1;
  });
}

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

// The end of a quoted text or identifier starting at i.
std::size_t skip_quoted(const std::string& s, std::size_t i) {
  char q = s[i];
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return s.size();
}

// Splits the arguments of a call whose "(" is at open; returns the index after ")".
std::size_t split_arguments(const std::string& s, std::size_t open, std::vector<std::string>& args) {
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open; i < s.size();) {
    char c = s[i];
    if (c == '\'' || c == '"') {
      i = skip_quoted(s, i);
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')') {
      if (--depth == 0) {
        args.push_back(s.substr(start, i - start));
        return i + 1;
      }
    } else if (c == ',' && depth == 1) {
      args.push_back(s.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  return std::string::npos;
}

bool is_positive_literal(const std::string& text) {
  std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  std::string t = text.substr(b, e - b + 1);
  return !t.empty() && t != "0" && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string render_call(const std::string& name, const std::string& spelled, std::vector<std::string> args) {
  for (auto& a : args) a = rewrite_nvl_decode(a);
  if (name == "NVL" && args.size() == 2) return "COALESCE(" + args[0] + "," + args[1] + ")";
  if (name == "DECODE" && args.size() >= 3) {
    std::string out = "(CASE";
    std::size_t i = 1;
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
    const std::string& s = args[0];
    const std::string& p = args[1];
    std::string len = args.size() == 3 ? ", " + args[2] : "";
    return "NULLIF((CASE WHEN (" + p + ") = 0 THEN substr(" + s + ", 1" + len + ") WHEN (" + p + ") < 0 THEN substr(" +
           s + ", length(" + s + ") + (" + p + ") + 1" + len + ") ELSE substr(" + s + ", " + p + len + ") END), '')";
  }
  std::string out = spelled + "(";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
  return out + ")";
}

}  // namespace

std::string rewrite_nvl_decode(const std::string& sql) {
  std::string out;
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      std::size_t j = skip_quoted(sql, i);
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    if (is_word_char(c) && (i == 0 || !is_word_char(sql[i - 1]))) {
      std::size_t j = i;
      while (j < sql.size() && is_word_char(sql[j])) ++j;
      std::string word = upper_case(sql.substr(i, j - i));
      std::size_t k = j;
      while (k < sql.size() && std::isspace(static_cast<unsigned char>(sql[k]))) ++k;
      if ((word == "NVL" || word == "DECODE" || word == "SUBSTR") && k < sql.size() && sql[k] == '(') {
        std::vector<std::string> args;
        std::size_t end = split_arguments(sql, k, args);
        if (end != std::string::npos) {
          out += render_call(word, sql.substr(i, j - i), args);
          i = end;
          continue;
        }
      }
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

namespace {

bool is_operand_char(char c) { return is_word_char(c) || c == ':'; }

// The "(" that the ")" at close closes, stepping over quoted texts.
std::size_t opening_parenthesis(const std::string& s, std::size_t close) {
  int depth = 0;
  for (std::size_t j = close + 1; j-- > 0;) {
    char c = s[j];
    if (c == '\'' || c == '"') {
      std::size_t open = j == 0 ? std::string::npos : s.rfind(c, j - 1);
      if (open == std::string::npos) return 0;
      j = open;
    } else if (c == ')') {
      ++depth;
    } else if (c == '(' && --depth == 0) {
      return j;
    }
  }
  return 0;
}

// Where the term that ends at end begins: a (qualified) name, a literal, a
// quoted text or identifier, a call or a parenthesised expression.
std::size_t operand_start(const std::string& s, std::size_t end) {
  std::size_t b = end;
  for (;;) {
    if (b == 0) return b;
    char c = s[b - 1];
    if (c == ')') {
      b = opening_parenthesis(s, b - 1);
      while (b > 0 && is_word_char(s[b - 1])) --b;
    } else if (c == '\'' || c == '"') {
      std::size_t open = b >= 2 ? s.rfind(c, b - 2) : std::string::npos;
      // A doubled quote is one inside the text.
      while (open != std::string::npos && open > 0 && s[open - 1] == c)
        open = open >= 2 ? s.rfind(c, open - 2) : std::string::npos;
      if (open == std::string::npos) return end;
      b = open;
    } else if (is_operand_char(c)) {
      while (b > 0 && is_operand_char(s[b - 1])) --b;
    } else {
      return b;
    }
    if (b == 0 || s[b - 1] != '.') return b;
    --b;
  }
}

bool is_word_at(const std::string& s, std::size_t i, const char* word) {
  std::size_t n = std::strlen(word);
  if (i + n > s.size() || upper_case(s.substr(i, n)) != word) return false;
  bool starts = i == 0 || !(is_operand_char(s[i - 1]) || s[i - 1] == '.');
  return starts && (i + n == s.size() || !is_word_char(s[i + n]));
}

std::size_t skip_spaces_back(const std::string& s, std::size_t end) {
  while (end > 0 && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return end;
}

}  // namespace

std::string compare_like_as_text(const std::string& sql) {
  return scan(sql, [&](std::size_t i, std::string& out) {
    if (!is_word_at(sql, i, "LIKE")) {
      out += sql[i];
      return i + 1;
    }
    std::size_t end = skip_spaces_back(out, out.size());
    if (end >= 3 && is_word_at(out, end - 3, "NOT")) end = skip_spaces_back(out, end - 3);
    std::size_t begin = operand_start(out, end);
    if (begin < end) {
      out.insert(end, " AS TEXT)");
      out.insert(begin, "CAST(");
    }
    out.append(sql, i, 4);
    return i + 4;
  });
}

bool is_plain_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return is_word_char(c); });
}

std::string oracle_result_name(const std::string& name) { return is_plain_name(name) ? upper_case(name) : name; }

std::string rewrite_for_standard_engine(const std::string& sql) {
  return rewrite_nvl_decode(compare_like_as_text(close_up_operators(sql)));
}

}  // namespace kova::sql::dialect
