#pragma once
// The heading row of every save type that has one: the column names made
// unique and non-empty. A reader can use them as field names, and they are
// the names the SQL and dBASE types write too. (The heading text of a column
// is presentation; the report type carries it.) Internal to this folder.
#include <string>
#include <vector>

#include "runtime/data/table.h"

namespace kova::saveas {

inline std::vector<std::string> heading_texts(const Table& table) { return unique_column_names(table.columns); }

}  // namespace kova::saveas
