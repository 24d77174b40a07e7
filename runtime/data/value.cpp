// Values: their conversions, checked, and the one rule for numbers and calendar dates.
#include "runtime/data/value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "runtime/data/table.h"
#include "runtime/data/text_case.h"

namespace kova {

std::string Date::iso() const {
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99 && hour >= 0 && hour <= 99 &&
      minute >= 0 && minute <= 99 && second >= 0 && second <= 99) {
    // The fields of every date a reader takes, without a formatted print per date.
    char buf[19];
    auto two = [&](int at, int v) {
      buf[at] = char('0' + v / 10);
      buf[at + 1] = char('0' + v % 10);
    };
    two(0, year / 100), two(2, year % 100), buf[4] = '-', two(5, month), buf[7] = '-', two(8, day);
    if (!has_time()) return std::string(buf, 10);
    buf[10] = ' ', two(11, hour), buf[13] = ':', two(14, minute), buf[16] = ':', two(17, second);
    return std::string(buf, 19);
  }
  // Wide enough for any int in every field, so that no text is ever cut.
  char buf[80];
  if (has_time())
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

namespace {

// The number the n digits at t[at] spell, or -1 when one is not a digit.
int digits_at(std::string_view t, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<Date> Date::parse(std::string_view t) {
  // Every field has its full count of digits and nothing follows the last,
  // so that a date read is the text it was.
  if (t.size() != 10 && t.size() != 16 && t.size() != 19) return std::nullopt;
  if (t[4] != '-' || t[7] != '-') return std::nullopt;
  Date d{digits_at(t, 0, 4), digits_at(t, 5, 2), digits_at(t, 8, 2)};
  if (t.size() > 10) {
    if ((t[10] != ' ' && t[10] != 'T') || t[13] != ':') return std::nullopt;
    d.hour = digits_at(t, 11, 2);
    d.minute = digits_at(t, 14, 2);
    if (t.size() == 19) {
      if (t[16] != ':') return std::nullopt;
      d.second = digits_at(t, 17, 2);
    }
  }
  if (!is_calendar_date(d)) return std::nullopt;
  return d;
}

bool is_calendar_date(const Date& d) {
  using namespace std::chrono;
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
  if (!year_month_day{year{d.year}, month{unsigned(d.month)}, day{unsigned(d.day)}}.ok()) return false;
  return d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

std::string format_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // The longest exponent form, "-2.2250738585072014e-308"; a fixed-point
  // text that would not fit in it (1e308 has 309 digits) takes that form.
  constexpr std::size_t kLongestExponentForm = 24;
  char buf[kLongestExponentForm];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (r.ec != std::errc()) throw std::logic_error("format_decimal: no room for the exponent form");
  return std::string(buf, r.ptr);
}

std::optional<std::int64_t> read_integer(std::string_view text) {
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> read_decimal(std::string_view text) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<Value> read_number(std::string_view text) {
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
  auto point = text.find('.');
  bool whole = point == std::string_view::npos || text.find_first_not_of('0', point + 1) == std::string_view::npos;
  if (whole)
    if (auto i = read_integer(text.substr(0, point))) return Value(*i);
  if (auto d = read_decimal(text)) return Value(*d);
  return std::nullopt;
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

double text_as_double(std::string_view text) {
  try {
    return std::stod(std::string(text));
  } catch (...) {
    return 0;
  }
}

std::int64_t decimal_as_integer(double d) {
  // A cast out of range is undefined: NaN gives zero, the rest the nearest end.
  constexpr double kEnd = 9223372036854775808.0;  // 2^63
  if (std::isnan(d)) return 0;
  if (d >= kEnd) return std::numeric_limits<std::int64_t>::max();
  if (d < -kEnd) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::int64_t text_as_integer(std::string_view s) {
  // The leading digits, as a host variable takes them; zero when there are none.
  std::int64_t i = 0;
  auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  if (std::from_chars(s.data() + b, s.data() + s.size(), i).ec != std::errc()) return 0;
  return i;
}

double Value::as_double() const {
  if (is_integer()) return static_cast<double>(integer());
  if (is_decimal()) return decimal();
  if (is_text()) return text_as_double(text());
  return 0;
}

std::int64_t Value::as_integer() const {
  if (is_integer()) return integer();
  if (is_decimal()) return decimal_as_integer(decimal());
  if (is_text()) return text_as_integer(text());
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
