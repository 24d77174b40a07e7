#pragma once
// Dates as the spreadsheets of the 1900 date system number them (Excel and
// 1-2-3 alike): 1 is 1 January 1900 and 60 the 29 February 1900 that never
// was, so that from 1 March 1900 on a serial counts the days from
// 30 December 1899 and the time of day is its fraction. Internal to this folder.
#include <optional>

#include "runtime/data/value.h"

namespace kova::saveas {

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The serial of a date from 1 March 1900 on; each writer decides which
// dates it writes as numbers.
inline double serial_1900(const Date& d) {
  long days = days_from_civil(d.year, d.month, d.day) - days_from_civil(1899, 12, 30);
  return double(days) + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
}

// The serial of a date as the Excel workbooks store it, or none where the
// date is written as its ISO text instead: a date before 1900-03-01 (whose
// serials readers disagree on), after 9999-12-31, or not on the calendar.
inline std::optional<double> workbook_date_serial(const Date& d) {
  if (!is_calendar_date(d) || d.year < 1900 || (d.year == 1900 && d.month < 3)) return std::nullopt;
  return serial_1900(d);
}

}  // namespace kova::saveas
