#pragma once
// The rows of default values that a new school gets in the six data tables.
#include <string>
#include <vector>

namespace kova::legacyload {

struct SchoolRowInsert {
  std::string table;
  std::string error_title;  // the box shown when the insert fails
  std::string statement;    // host variables :tschcd, :tyear and, in the master only, :tschnm
};

// The six inserts in the order they run: the master first.
const std::vector<SchoolRowInsert>& school_row_inserts();

}  // namespace kova::legacyload
