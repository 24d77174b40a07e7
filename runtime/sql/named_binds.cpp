// Host variables bound by their names.
#include "runtime/sql/named_binds.h"

#include <algorithm>

#include "runtime/data/text_case.h"
#include "runtime/sql/lexer.h"

namespace kova::sql {

std::vector<Value> binds_by_name(const std::string& sql, const std::vector<NamedValue>& values,
                                 std::vector<std::string>* unnamed) {
  std::vector<Value> binds;
  for (const std::string& name : lexer::host_variables(sql)) {
    // A ? marker is kept from matching even a value named "?"; of values whose names differ only
    // by letter case, the first wins.
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const NamedValue& v) { return name != "?" && same_ignoring_case(v.name, name); });
    if (it == values.end() && unnamed) unnamed->push_back(name);
    // A missing value still takes its place, as leaving it out would shift the binds after it.
    binds.push_back(it == values.end() ? Value() : it->value);
  }
  return binds;
}

}  // namespace kova::sql
