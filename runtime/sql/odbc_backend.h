#pragma once
// The ODBC backend: any data source, its dialect picked from the driver's DBMS name.
#include <memory>

#include "runtime/sql/backend.h"

namespace kova::sql {

// Any ODBC data source, through the driver manager's C API (unixODBC here).
// The URL is "odbc:" followed by the connection string ("odbc:DSN=Kova96");
// the user and password of the options go in as UID and PWD when given.
std::unique_ptr<Backend> make_odbc_backend(const ConnectOptions& options, Error& error);

// The connection string that make_odbc_backend hands the driver manager.
std::string odbc_connection_string(const ConnectOptions& options);

// The dialect name for a driver's DBMS name ("SQLite" -> "sqlite", "PostgreSQL"
// -> "postgresql"); other names in lower case.
std::string odbc_dialect(const std::string& dbms_name);

}  // namespace kova::sql
