#pragma once
// Host variables bound by their names instead of by the order they first
// appear in, for statements whose values a caller holds by name.
#include <string>
#include <vector>

#include "runtime/data/value.h"

namespace kova::sql {

struct NamedValue {
  std::string name;  // without the colon
  Value value;
};

// The binds of the statement's host variables in the order the session binds
// them (lexer::host_variables), each the value of its name, letter case
// aside. A variable no value is named for (or a ? marker) is null and is
// added to *unnamed.
std::vector<Value> binds_by_name(const std::string& sql, const std::vector<NamedValue>& values,
                                 std::vector<std::string>* unnamed = nullptr);

}  // namespace kova::sql
