#pragma once
// A database value as the platform hands it around: null, whole number,
// decimal, text or date. Shared by the session, the data windows and the
// save writers so that no layer converts types twice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kova {

struct Date {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const Date&) const = default;
  // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (the time part only when not midnight).
  std::string iso() const;
  // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DDTHH:MM[:SS]"
  // that is on the calendar (is_calendar_date); anything else, 2009-02-31
  // or 24:00 among them, is no date and its reader keeps it as the text it is.
  static std::optional<Date> parse(std::string_view text);
  bool has_time() const { return hour || minute || second; }
};

// Whether d is a day of the calendar from year 1 to 9999 at a time of day
// from 00:00:00 to 23:59:59. The one test every reader and writer of dates
// asks: a date that is not (2009-02-31, 99:99:99) is written as its ISO text
// by every save type, never as a serial number or date field, whose readers
// would turn it into another, real day.
bool is_calendar_date(const Date& d);

struct Null {
  bool operator==(const Null&) const = default;
};

class Value {
 public:
  using Storage = std::variant<Null, std::int64_t, double, std::string, Date>;
  Value() = default;
  Value(Null) {}
  Value(int v) : v_(std::int64_t{v}) {}
  Value(long v) : v_(std::int64_t{v}) {}
  Value(long long v) : v_(std::int64_t{v}) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Date v) : v_(v) {}
  template <class T>
  Value(std::optional<T> v) {
    if (v) *this = Value(*v);
  }

  bool is_null() const { return std::holds_alternative<Null>(v_); }
  bool is_integer() const { return std::holds_alternative<std::int64_t>(v_); }
  bool is_decimal() const { return std::holds_alternative<double>(v_); }
  bool is_number() const { return is_integer() || is_decimal(); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_date() const { return std::holds_alternative<Date>(v_); }

  std::int64_t integer() const { return std::get<std::int64_t>(v_); }
  double decimal() const { return std::get<double>(v_); }
  const std::string& text() const { return std::get<std::string>(v_); }
  const Date& date() const { return std::get<Date>(v_); }

  // Conversions as an assignment to a host variable does them; null gives
  // the empty text or zero (callers that care test is_null first).
  std::string as_text() const;
  double as_double() const;
  std::int64_t as_integer() const;

  const Storage& storage() const { return v_; }
  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

// The shortest text that reads back as exactly v (1.5, 2, -0.25, 1e+308,
// 5e-324): without exponent unless that would be longer than the exponent
// form can ever be. NaN and the infinities keep their spellings.
std::string format_decimal(double v);

// A whole text read as a number, or none when it is not one or out of the
// type's range (a reader then keeps the text, or takes a wider type).
std::optional<std::int64_t> read_integer(std::string_view text);
std::optional<double> read_decimal(std::string_view text);

// A number an engine or driver handed over as text ("12", "12.00", "-0.5",
// "1e5", "NaN"), after any leading blanks: whole when it has no fraction or
// one of zeros only (as on Oracle), a decimal otherwise and for a whole
// number past the 64-bit range, none when it is no number.
std::optional<Value> read_number(std::string_view text);

// Whether a double holds i exactly (within 2^53 either side of zero): a
// reader that takes every number as a double reads any other as a neighbour.
constexpr bool exact_as_double(std::int64_t i) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 53;
  return i >= -kLimit && i <= kLimit;
}

// The conversions of as_double and as_integer, for every reader of cells.
double text_as_double(std::string_view text);
std::int64_t decimal_as_integer(double d);
std::int64_t text_as_integer(std::string_view text);

using Row = std::vector<Value>;

}  // namespace kova
