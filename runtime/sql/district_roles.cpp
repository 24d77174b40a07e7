// The district's roles on the server: its owner, its groups and the names users log on as.
#include "runtime/sql/district_roles.h"

#include "runtime/data/text_case.h"
#include "runtime/sql/dialect.h"

namespace kova::sql::postgres {

// The ANY TABLE rights of the account window are the district's groups,
// which hold that one right on the district's tables of the database the
// session is logged on to, and nothing elsewhere.
const std::vector<DistrictRight>& district_rights() {
  static const std::vector<DistrictRight> rights = {
      {"DELETE ANY TABLE", "DELETE"},
      {"SELECT ANY TABLE", "SELECT"},
      {"INSERT ANY TABLE", "INSERT"},
      {"UPDATE ANY TABLE", "UPDATE"},
  };
  return rights;
}

std::string district_group(const std::string& database, const DistrictRight& right) {
  return lower_case(database + "_" + right.table_right);
}

std::string logon_name(const std::string& user) { return dialect::is_plain_name(user) ? lower_case(user) : user; }

}  // namespace kova::sql::postgres
