#pragma once
// Logging on to the server by the session's rules, for the session's backend
// and for the plain connection beside it (postgres_client.h) alike.
#include <libpq-fe.h>

#include <string>

namespace kova::sql::postgres {

// A connection to the database of url (a URL or settings libpq reads) as the
// user (folded as the account statements make it, logon_name) with the
// password, either left to the URL and the environment when empty, under
// the program's name; its notices are dropped. Null with error (libpq's
// words) when it cannot log on.
PGconn* log_on(const std::string& url, const std::string& user, const std::string& password,
               const char* application_name, std::string& error);

}  // namespace kova::sql::postgres
