#pragma once
// What PostgreSQL needs to answer as Oracle does, shared by the libpq backend
// and the odbc backend when its driver reaches a PostgreSQL server.
#include <string>
#include <vector>

#include "runtime/sql/account.h"

namespace kova::sql::postgres {

// The statements that start a session: Oracle's dictionary views (dual,
// Dba_Tablespaces, User_Role_Privs, user_users) as temporary views, and
// DISTINCT and GROUP BY giving their rows in order.
const std::vector<std::string>& session_statements();

// The statements of one account statement, to run in order in one
// transaction; empty with *error set when the server has no equivalent.
std::vector<std::string> account_statements(const AccountStatement& statement, std::string* error);

// The statements joined for display, empty when the server has no equivalent.
std::string account_text(const AccountStatement& statement);

// The server's name of a logon user: an unquoted name folds to lower case,
// as the account statements create it, so KOVA and kova are one account as on Oracle.
std::string logon_name(const std::string& user);

// The name of a result column as Oracle reports it: the server folds an
// unquoted name to lower case, Oracle to upper case; a name with a capital
// (only a quoted one has) stays as it is.
std::string result_name(const std::string& name);

}  // namespace kova::sql::postgres
