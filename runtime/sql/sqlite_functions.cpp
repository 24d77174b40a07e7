// Oracle's functions that the tools' statements use, registered on SQLite
// connections with the C API (sqlite3_create_function).
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/data/characters.h"
#include "runtime/data/value.h"
#include "runtime/sql/sqlite_functions.h"

namespace kova::sql {

namespace {

// Oracle has no empty text: '' is null.
bool is_null(sqlite3_value* v) {
  // The type is tested before the length, so the number 0 and a text of one space count as values.
  int t = sqlite3_value_type(v);
  return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

void nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, is_null(argv[0]) ? argv[1] : argv[0]);
}

// Says whether the value reads as a number; out has a meaning only on true. The text '12 ' gives
// 12, while '12x' and 'abc' give false, as do null and a blob.
bool as_number(sqlite3_value* v, double& out) {
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
    out = sqlite3_value_double(v);
    return true;
  }
  if (t != SQLITE_TEXT) return false;
  const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
  char* end = nullptr;
  out = std::strtod(s, &end);
  while (end && *end == ' ') ++end;
  return end && end != s && *end == '\0';
}

// DECODE compares as Oracle does: null matches null; a number against a
// number (or a text that reads as one) numerically, otherwise as text.
bool decode_matches(sqlite3_value* expr, sqlite3_value* search) {
  bool en = is_null(expr), sn = is_null(search);
  if (en || sn) return en && sn;
  int et = sqlite3_value_type(expr), st = sqlite3_value_type(search);
  // Two texts skip the numeric test, so '1' and '1.0' differ, while the integer 1 matches the text
  // '1.0'. If one side is no number, as with 1 against 'A', the texts are compared below.
  if (et != SQLITE_TEXT || st != SQLITE_TEXT) {
    double a, b;
    if (as_number(expr, a) && as_number(search, b)) return a == b;
  }
  const char* a = reinterpret_cast<const char*>(sqlite3_value_text(expr));
  const char* b = reinterpret_cast<const char*>(sqlite3_value_text(search));
  // sqlite3_value_text returns null when memory runs out, and strcmp must not be given a null.
  return a && b && std::strcmp(a, b) == 0;
}

void decode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // DECODE is registered for any argument count, so SQLite does not check it. Without this test
  // DECODE(x, y) would return y as the default.
  if (argc < 3) {
    sqlite3_result_error(ctx, "DECODE needs at least three arguments", -1);
    return;
  }
  // Pairs of search and result start at argv[1]. With DECODE(x, 1, 'a', 'b') the loop tries the
  // pair at 1 and ends with i = 3, the default 'b'; with five arguments it ends at i = 5 and the
  // result is null.
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    if (decode_matches(argv[0], argv[i])) {
      sqlite3_result_value(ctx, argv[i + 1]);
      return;
    }
  }
  if (i < argc)
    sqlite3_result_value(ctx, argv[i]);
  else
    sqlite3_result_null(ctx);
}

// SUBSTR as Oracle counts: position 0 is 1, a negative one counts from the end.
void substr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The count is tested first because argv[2] exists only in the three-argument form.
  if (is_null(argv[0]) || is_null(argv[1]) || (argc > 2 && is_null(argv[2]))) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  long long n = static_cast<long long>(character_count(s));
  long long pos = sqlite3_value_int64(argv[1]);
  if (pos == 0) pos = 1;
  // With n = 5, position -2 becomes 4, and -6 becomes 0, which the range test below turns into
  // null.
  if (pos < 0) pos = n + pos + 1;
  if (pos < 1 || pos > n) {
    sqlite3_result_null(ctx);
    return;
  }
  long long len = argc > 2 ? sqlite3_value_int64(argv[2]) : n - pos + 1;
  if (len < 1) {
    sqlite3_result_null(ctx);
    return;
  }
  // Positions count characters but std::string counts bytes, so both ends are converted before the
  // cut.
  std::size_t b = character_offset(s, pos - 1);
  std::size_t e = character_offset(s, pos - 1 + len);
  std::string r = s.substr(b, e - b);
  // SQLITE_TRANSIENT makes SQLite copy the text at once, since r is gone when the function
  // returns.
  sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Walks the format from the left, puts the date's part in place of each word it knows and copies
// other characters. 5 March 2024 under 'DD-MON-YYYY' gives '05-MAR-2024'.
std::string oracle_date_format(const Date& d, const std::string& format) {
  static const char* const months[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                       "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
  auto pad = [](int v, int w) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < w) s = "0" + s;
    return s;
  };
  struct Word {
    const char* word;
    std::string text;
  };
  std::string month = months[(d.month + 11) % 12];
  // The first word that fits wins, so a longer word must stand before its own beginning: YYYY
  // before YY, HH24 before HH, MONTH before MON. Otherwise 'HH24' would give the hour followed by
  // a literal '24'.
  const Word words[] = {
      {"YYYY", pad(d.year, 4)},
      {"HH24", pad(d.hour, 2)},
      {"MONTH", month},
      {"MON", month.substr(0, 3)},
      {"YY", pad(d.year % 100, 2)},
      {"MM", pad(d.month, 2)},
      {"DD", pad(d.day, 2)},
      {"HH", pad(d.hour % 12 == 0 ? 12 : d.hour % 12, 2)},
      {"MI", pad(d.minute, 2)},
      {"SS", pad(d.second, 2)},
  };
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    bool matched = false;
    for (const auto& w : words) {
      std::size_t n = std::strlen(w.word);
      // Keeps format[i + k] within the format when fewer characters are left than the word has.
      if (format.size() - i < n) continue;
      bool same = true;
      for (std::size_t k = 0; k < n && same; ++k)
        same = std::toupper(static_cast<unsigned char>(format[i + k])) == w.word[k];
      if (!same) continue;
      // "Mon" gives "Dec", "MON" gives "DEC", as Oracle follows the word's case.
      std::string t = w.text;
      bool lower_rest = std::isupper(static_cast<unsigned char>(format[i])) && n > 1 &&
                        std::islower(static_cast<unsigned char>(format[i + 1]));
      if (lower_rest)
        for (std::size_t k = 1; k < t.size(); ++k)
          t[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[k])));
      out += t;
      i += n;
      matched = true;
      break;
    }
    if (!matched) {
      if (format[i] != '"') out += format[i];
      ++i;
    }
  }
  return out;
}

namespace {

void to_char(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (is_null(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  int t = sqlite3_value_type(argv[0]);
  // Only a text with a format is tried as a date; if Date::parse does not take it, the text itself
  // is returned below.
  if (t == SQLITE_TEXT && argc > 1 && !is_null(argv[1])) {
    auto d = Date::parse(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    if (d) {
      std::string r = oracle_date_format(*d, reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
      sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
      return;
    }
  }
  std::string r = t == SQLITE_FLOAT ? format_decimal(sqlite3_value_double(argv[0]))
                                    : reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

struct Function {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// SQLite tells functions apart by name and argument count, hence two entries for substr and
// to_char; -1 means any count. The substr entries take the place of SQLite's built-in ones on that
// connection.
const Function kFunctions[] = {
    {"nvl", 2, nvl},       {"decode", -1, decode},  {"substr", 2, substr},
    {"substr", 3, substr}, {"to_char", 1, to_char}, {"to_char", 2, to_char},
};

}  // namespace

int register_oracle_functions(sqlite3* db) {
  for (const auto& f : kFunctions) {
    // SQLITE_DETERMINISTIC promises the same result for the same arguments, and SQLite may then
    // reuse a result. A function that reads the clock or other state must not be added under this
    // flag.
    int rc = sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr,
                                     nullptr);
    // Stops at the first failure; functions registered before it stay on the connection.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace kova::sql
