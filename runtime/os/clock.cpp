// The millisecond clock, today's date (fixable for tests) and date formatting.
#include <chrono>
#include <ctime>
#include <mutex>

#include "runtime/os/os.h"

namespace kova::os {

namespace {
// Gives a steady millisecond count for timing and a local calendar date for display. A date stored
// by set_today takes precedence over the system clock in today until nullopt clears it, and the
// mutex covers that stored value only. format_date works from its arguments alone.
std::mutex g_mutex;
std::optional<Date> g_today;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

std::string two_digits(int v) {
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

std::int64_t monotonic_milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Date today() {
  {
    std::lock_guard lock(g_mutex);
    if (g_today) return *g_today;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void set_today(std::optional<Date> fixed) {
  std::lock_guard lock(g_mutex);
  g_today = fixed;
}

std::string format_date(const Date& d, const std::string& pattern) {
  std::string out;
  std::size_t i = 0;
  auto run_of = [&](char c) {
    std::size_t n = 0;
    while (i + n < pattern.size() && (pattern[i + n] | 0x20) == c) ++n;
    return n;
  };
  // Each pass consumes a whole run of one pattern letter in either case, so 5 March 2024 with
  // "dd-mmm-yyyy" gives "05", "-", "Mar", "-" and "2024".
  while (i < pattern.size()) {
    char c = static_cast<char>(pattern[i] | 0x20);
    std::size_t n = (c == 'd' || c == 'm' || c == 'y') ? run_of(c) : 0;
    if (c == 'd' && n) {
      out += n >= 2 ? two_digits(d.day) : std::to_string(d.day);
    } else if (c == 'm' && n) {
      const std::string month = kMonths[(d.month - 1) % 12];
      if (n >= 4)
        out += month;
      else if (n == 3)
        out += month.substr(0, 3);
      else if (n == 2)
        out += two_digits(d.month);
      else
        out += std::to_string(d.month);
    } else if (c == 'y' && n) {
      out += n >= 4 ? std::to_string(d.year) : two_digits(d.year);
    } else {
      out += pattern[i];
      // n is still 0 here; without this the loop would never advance.
      n = 1;
    }
    i += n;
  }
  return out;
}

}  // namespace kova::os
