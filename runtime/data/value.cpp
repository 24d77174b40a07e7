#include "runtime/data/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "runtime/data/table.h"
#include "runtime/data/text_case.h"

namespace kova {

std::string Date::iso() const {
  char buf[32];
  if (has_time())
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::optional<Date> Date::parse(const std::string& t) {
  Date d;
  int n = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &d.year, &d.month, &d.day, &n) != 3 || n != 10) return std::nullopt;
  if (t.size() > 10) {
    if (t[10] != ' ' && t[10] != 'T') return std::nullopt;
    int m = 0;
    if (std::sscanf(t.c_str() + 11, "%2d:%2d%n", &d.hour, &d.minute, &m) != 2) return std::nullopt;
    if (t.size() > 11u + m && t[11 + m] == ':') std::sscanf(t.c_str() + 12 + m, "%2d", &d.second);
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d;
}

std::string format_decimal(double v) {
  // Never a number that reads back as another: the spellings servers accept.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // Shortest text that reads back to the same double.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string Value::as_text() const {
  struct V {
    std::string operator()(Null) const { return {}; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return format_decimal(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Date& d) const { return d.iso(); }
  };
  return std::visit(V{}, v_);
}

double Value::as_double() const {
  if (is_integer()) return static_cast<double>(integer());
  if (is_decimal()) return decimal();
  if (is_text()) {
    try {
      return std::stod(text());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::int64_t Value::as_integer() const {
  if (is_integer()) return integer();
  if (is_decimal()) return static_cast<std::int64_t>(decimal());
  if (is_text()) {
    std::int64_t i = 0;
    const auto& s = text();
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    std::from_chars(s.data() + b, s.data() + s.size(), i);
    return i;
  }
  return 0;
}

std::vector<std::string> unique_column_names(const std::vector<Column>& columns) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string base = columns[i].name.empty() ? "column_" + std::to_string(i + 1) : columns[i].name;
    std::string name = base;
    for (int k = 2; seen.count(folded_case(name)); ++k) name = base + "_" + std::to_string(k);
    seen.insert(folded_case(name));
    out.push_back(name);
  }
  return out;
}

}  // namespace kova
