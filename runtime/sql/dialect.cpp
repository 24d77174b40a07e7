#include "runtime/sql/dialect.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>

namespace kova::sql::dialect {

namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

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
          if (j + 1 < sql.size() && sql[j + 1] == c) { j += 2; continue; }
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
      {"SELECT", Kind::Query},      {"WITH", Kind::Query},        {"VALUES", Kind::Query},
      {"INSERT", Kind::Change},     {"UPDATE", Kind::Change},     {"DELETE", Kind::Change},
      {"MERGE", Kind::Change},      {"CREATE", Kind::Definition}, {"DROP", Kind::Definition},
      {"ALTER", Kind::Definition},  {"GRANT", Kind::Definition},  {"REVOKE", Kind::Definition},
      {"TRUNCATE", Kind::Definition}, {"RENAME", Kind::Definition}, {"COMMENT", Kind::Definition},
  };
  auto it = kinds.find(upper(sql.substr(b, e - b)));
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
    if (c == ':' && i + 1 < sql.size() &&
        (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
        !(i > 0 && sql[i - 1] == ':')) {
      std::size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      std::string key = upper(sql.substr(i + 1, j - i - 1));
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
