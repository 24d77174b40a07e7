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

// Names and passwords cannot be bound in these statements, so what goes into
// them is held to forms that cannot change the statement: a name is a plain
// unquoted identifier, a password travels as a quoted one.
//
// A letter, then letters, digits, _ $ #; at most 30 characters; no reserved word.
bool is_oracle_identifier(const std::string& name);
// A quoted identifier ends at the first double quote, so a password may hold
// none; it is not empty and has at most 30 characters, as an identifier. (A
// PostgreSQL server would take an empty one as no password at all, and a
// longer one of the forms "md5..." or "SCRAM-SHA-256$..." as a stored hash.)
bool is_quotable_password(const std::string& password);

// The Oracle text of a statement whose names and passwords pass the checks above.
std::string render_oracle(const AccountStatement& statement);

}  // namespace kova::sql
