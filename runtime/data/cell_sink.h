#pragma once
// What takes a result's cells as a cursor reads them, row after row, so that
// a reader that only passes the rows on (a save written as they come) keeps
// none of them.
#include <cstdint>
#include <string_view>

#include "runtime/data/value.h"

namespace kova {

class CellSink {
 public:
  virtual ~CellSink() = default;
  // The next cell of the row, in its kind.
  virtual void null() = 0;
  virtual void integer(std::int64_t v) = 0;
  virtual void decimal(double v) = 0;
  virtual void text(std::string_view v) = 0;
  virtual void date(const Date& v) = 0;
  // The row is complete.
  virtual void end_row() = 0;
};

// A Value handed to the sink as the cell of its kind.
inline void put_value(CellSink& sink, const Value& v) {
  if (v.is_null())
    sink.null();
  else if (v.is_integer())
    sink.integer(v.integer());
  else if (v.is_decimal())
    sink.decimal(v.decimal());
  else if (v.is_date())
    sink.date(v.date());
  else
    sink.text(v.text());
}

}  // namespace kova
