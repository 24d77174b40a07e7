#pragma once
// A query's rows as the server sends them, one at a time (libpq's single-row
// mode), so that no result is ever held whole by the client.
#include <memory>
#include <string>
#include <vector>

#include "runtime/sql/postgres_connection.h"
#include "runtime/sql/backend.h"

namespace kova::sql::postgres {

// Sends the query with its parameters (texts, null for a null) and reads its
// first answer: the cursor, or null with error when the server refuses it.
std::unique_ptr<BackendCursor> open_streamed(const std::shared_ptr<Connection>& connection, const std::string& text,
                                             const std::vector<const char*>& parameters, Error& error);

}  // namespace kova::sql::postgres
