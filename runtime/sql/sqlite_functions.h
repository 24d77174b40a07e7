#pragma once
// The Oracle functions the embedded engine registers on SQLite (Nvl, Decode, SubStr, To_Char).
#include <string>

#include "runtime/data/value.h"

struct sqlite3;

namespace kova::sql {

// NVL, DECODE, SUBSTR (Oracle's counting) and TO_CHAR on one connection.
int register_oracle_functions(sqlite3* db);
// A date in an Oracle format model (DD, MM, MON, MONTH, YYYY, YY, HH24, HH, MI, SS).
std::string oracle_date_format(const Date& date, const std::string& format);

}  // namespace kova::sql
