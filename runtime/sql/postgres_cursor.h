#pragma once
// A query's rows as the server sends them, one at a time, so that no result
// is ever held whole by the client: a query as the rows of a COPY, anything
// else in libpq's single-row mode.
#include <functional>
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

// The text of the query with each parameter's place given as `literals`
// (in the order of the places) says.
using WithLiterals = std::function<std::string(const std::vector<std::string>& literals)>;

// A query (SELECT, WITH, VALUES) as COPY (query) TO STDOUT: the server sends
// each row as one line of text, which costs the client a small part of what
// a result per row does. The columns come from the server's description of
// the statement; its parameters are written in as literals quoted by the
// server itself, each cast to the type the server inferred for its place,
// so the query means what it means with them bound.
std::unique_ptr<BackendCursor> open_copied(const std::shared_ptr<Connection>& connection, const std::string& text,
                                           const std::vector<const char*>& parameters, const WithLiterals& with_literals,
                                           Error& error);

}  // namespace kova::sql::postgres
