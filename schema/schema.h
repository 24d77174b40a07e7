#pragma once
// The main and legacy database schemas, defined once as data and rendered per
// engine, and the deterministic demo district.
#include <string>
#include <vector>

#include "runtime/sql/sql.h"

namespace kova::schema {

struct DemoOptions {
  int schools = 60;                                    // schools per year
  std::vector<std::string> years = {"2009-10", "2010-11"};
};

// Creates every table of the main database on the session's engine; 1 or -1 (error in *error).
int create_main_schema(sql::Transaction& session, std::string* error = nullptr);
// Creates the schema and fills the demo district; 1 or -1.
int create_demo(sql::Transaction& session, const DemoOptions& options, std::string* error = nullptr);
// Creates the legacy database's tables (what the legacy import reads); 1 or -1.
int create_legacy_schema(sql::Transaction& session, std::string* error = nullptr);
// Fills a legacy database with a small deterministic district; 1 or -1.
int create_legacy_demo(sql::Transaction& session, std::string* error = nullptr);

}  // namespace kova::schema
