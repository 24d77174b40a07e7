#pragma once
// Who may run the suite's tools on an engine without accounts: the one who
// knows the suite's administrator password (the row of level 1 in
// Kova2k_Auth, which the password window changes). The host's logon and the
// dump utility both ask this.
#include <string>

#include "runtime/sql/sql.h"

namespace kova::schema {

enum class AdministratorCheck {
  Matches,
  Differs,     // a wrong password: asking again may mend it
  NoneStored,  // the database has no administrator password (no Kova2k_Auth, or no row of level 1)
};

// The password against the database's administrator password, compared as
// the password window compares it: blanks around either do not count, letter
// case does. For NoneStored *reason says what is missing.
AdministratorCheck check_administrator_password(sql::Transaction& session, const std::string& password,
                                                std::string* reason);

}  // namespace kova::schema
