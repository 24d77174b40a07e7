#pragma once
// What PostgreSQL needs to answer as Oracle does, shared by the libpq backend
// and the odbc backend when its driver reaches a PostgreSQL server.
#include <optional>
#include <string>
#include <vector>

#include "runtime/sql/account.h"
#include "runtime/sql/district_roles.h"

namespace kova::sql::postgres {

// The statements that start a session: Oracle's dictionary views (dual,
// Dba_Tablespaces, User_Role_Privs, user_users) as temporary views, and
// DISTINCT and GROUP BY giving their rows in order.
const std::vector<std::string>& session_statements();

// How a name or a text goes into a statement by the server's own rules
// (libpq's escaping on its connection, or the server's quote functions):
// account statements take no bound values. Empty with *error set when the
// text cannot be quoted (not in the session's encoding).
class Quoting {
 public:
  virtual ~Quoting() = default;
  virtual std::optional<std::string> identifier(const std::string& name, std::string* error) const = 0;
  virtual std::optional<std::string> literal(const std::string& text, std::string* error) const = 0;
  // The password of a role as the statement carries it: where the client
  // library can, the server's verifier of it, so that the clear text never
  // reaches the server's logs or its list of running statements.
  virtual std::optional<std::string> password(const std::string& role, const std::string& password,
                                              std::string* error) const = 0;
  // The name of the database the session is logged on to: the district's
  // rights are roles of that database.
  virtual std::optional<std::string> database(std::string* error) const = 0;
};

// The statements of one account statement, to run in order in one
// transaction; empty with *error set when the server has no equivalent.
std::vector<std::string> account_statements(const AccountStatement& statement, const Quoting& quoting,
                                            std::string* error);

// The name of a result column as Oracle reports it: the server folds an
// unquoted name to lower case, Oracle to upper case; a name with a capital
// (only a quoted one has) stays as it is.
std::string result_name(const std::string& name);

}  // namespace kova::sql::postgres
