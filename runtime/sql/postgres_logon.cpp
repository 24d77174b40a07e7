// The server's logon as every connection of ours makes it.
#include "runtime/sql/postgres_logon.h"

#include "runtime/sql/district_roles.h"
#include "runtime/sql/postgres_connection.h"

namespace kova::sql::postgres {

PGconn* log_on(const std::string& url, const std::string& user, const std::string& password,
               const char* application_name, std::string& error) {
  const char* keys[] = {"dbname", "user", "password", "application_name", nullptr};
  const std::string name = logon_name(user);
  const char* values[] = {url.c_str(), name.empty() ? nullptr : name.c_str(),
                          password.empty() ? nullptr : password.c_str(), application_name, nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = trimmed_error(conn ? PQerrorMessage(conn) : "out of memory");
    if (conn) PQfinish(conn);
    return nullptr;
  }
  // The tools' boxes show a failure's own words; the server's notices along the way are no part of them.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return conn;
}

}  // namespace kova::sql::postgres
