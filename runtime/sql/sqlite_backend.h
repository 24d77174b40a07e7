#pragma once
// The embedded engine's backend: a database file through SQLite's C API.
#include <memory>

#include "runtime/sql/backend.h"

namespace kova::sql {

// The embedded engine: one SQLite file, through SQLite's C API.
std::unique_ptr<Backend> make_sqlite_backend(const ConnectOptions& options, Error& error);
// The declared type of a column read as Oracle types read (VARCHAR2(n), NUMBER(p,s), DATE).
ColumnInfo column_info_from_declared(const std::string& name, const char* declared_type);

}  // namespace kova::sql
