#pragma once
// The roles of a district on the server, as the session's account statements,
// the schema and the dump utility name them: the owner of the district's
// tables, its groups of one right each, and the role a user logs on as.
#include <string>
#include <vector>

namespace kova::sql::postgres {

// The role that owns the district's tables; its members may drop them.
inline constexpr const char* kDistrictOwner = "district_owner";

// A right on the district's tables that a group role of the district's
// database holds: the group is named after the database and the right
// (district_select for the database district), so that a right granted in one
// district reaches no other database of the server, and dropping an account
// ends it. The groups are made with the schema; a system privilege of the
// account window is membership in one.
struct DistrictRight {
  const char* privilege;    // the account window's system privilege
  const char* table_right;  // what the group may do on each of the district's tables
};
const std::vector<DistrictRight>& district_rights();
// The group of the database that holds the right ("select" of SELECT).
std::string district_group(const std::string& database, const DistrictRight& right);

// The server's name of a logon user: an unquoted name folds to lower case,
// as the account statements create it, so KOVA and kova are one account as on Oracle.
std::string logon_name(const std::string& user);

}  // namespace kova::sql::postgres
