#pragma once
// Account statements as structured values; each engine renders them in its
// own language (or refuses them when it has no accounts).
#include <string>
#include <variant>
#include <vector>

namespace kova::sql {

struct CreateUser {
  std::string name;
  std::string password;
  std::string default_tablespace;  // empty: the engine's default
};
struct DropUser {
  std::string name;
  bool cascade = true;  // with everything the account owns
};
struct AlterUserPassword {
  std::string name;
  std::string password;
};
struct GrantRoles {
  std::vector<std::string> roles;  // in statement order; may be empty
  std::string grantee;
};
struct GrantPrivileges {
  std::vector<std::string> privileges;  // system privileges, in statement order; may be empty
  std::string grantee;
};

using AccountStatement = std::variant<CreateUser, DropUser, AlterUserPassword, GrantRoles, GrantPrivileges>;

}  // namespace kova::sql
