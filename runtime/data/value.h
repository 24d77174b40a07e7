#pragma once
// A database value as the platform hands it around: null, whole number,
// decimal, text or date. Shared by the session, the data windows and the
// save writers so that no layer converts types twice.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kova {

struct Date {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const Date&) const = default;
  // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (the time part only when not midnight).
  std::string iso() const;
  // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DDTHH:MM:SS".
  static std::optional<Date> parse(const std::string& text);
  bool has_time() const { return hour || minute || second; }
};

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

// A number written without exponent and without trailing zeros
// (1.5, 2, -0.25), as spreadsheets and databases read it back.
std::string format_decimal(double v);

using Row = std::vector<Value>;

}  // namespace kova
