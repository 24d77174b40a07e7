#include "runtime/sql/postgres_dialect.h"

#include <algorithm>
#include <cctype>

#include "runtime/data/text_case.h"
#include "runtime/sql/dialect.h"

namespace kova::sql::postgres {

namespace {

// Names have passed the unquoted identifier check, so they fold to lower
// case as the server folds them; a password is a string literal.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The nearest PostgreSQL right of each system privilege the account window
// grants, each a role membership: dropping the account ends it whoever
// granted it (a right granted on the schema by another grantor would outlive
// DROP OWNED and stop the drop). CREATE TABLE is the role RESOURCE, which may
// create tables in the main database; DROP ANY TABLE has none (only a
// table's owner or a superuser drops it).
struct PrivilegeRight {
  const char* privilege;
  const char* grant;  // "%s" is the grantee; null: no equivalent
};
const PrivilegeRight kPrivilegeRights[] = {
    {"CREATE TABLE", "GRANT resource TO %s"},
    {"DROP ANY TABLE", nullptr},
    {"DELETE ANY TABLE", "GRANT pg_write_all_data TO %s"},
    {"SELECT ANY TABLE", "GRANT pg_read_all_data TO %s"},
    {"INSERT ANY TABLE", "GRANT pg_write_all_data TO %s"},
    {"UPDATE ANY TABLE", "GRANT pg_write_all_data TO %s"},
};

std::string with_grantee(const char* pattern, const std::string& grantee) {
  std::string s = pattern;
  auto at = s.find("%s");
  return s.replace(at, 2, grantee);
}

struct Render {
  std::string* error;
  std::vector<std::string> operator()(const CreateUser& s) const {
    std::vector<std::string> out;
    // A role setting takes any name; setting it in the transaction first
    // makes a tablespace that does not exist an error, as on Oracle.
    if (!s.default_tablespace.empty())
      out.push_back("SET LOCAL default_tablespace = " + literal(lower_case(s.default_tablespace)));
    out.push_back("CREATE ROLE " + s.name + " LOGIN PASSWORD " + literal(s.password));
    if (!s.default_tablespace.empty())
      out.push_back("ALTER ROLE " + s.name + " SET default_tablespace = " + literal(lower_case(s.default_tablespace)));
    return out;
  }
  std::vector<std::string> operator()(const DropUser& s) const {
    std::vector<std::string> out;
    if (s.cascade) out.push_back("DROP OWNED BY " + s.name + " CASCADE");
    out.push_back("DROP ROLE " + s.name);
    return out;
  }
  std::vector<std::string> operator()(const AlterUserPassword& s) const {
    return {"ALTER ROLE " + s.name + " PASSWORD " + literal(s.password)};
  }
  std::vector<std::string> operator()(const GrantRoles& s) const {
    std::string list;
    for (const auto& r : s.roles) list += (list.empty() ? "" : ", ") + lower_case(r);
    // With no role the text is as malformed as on Oracle, and the server says so.
    return {"GRANT " + list + (list.empty() ? "" : " ") + "TO " + s.grantee};
  }
  std::vector<std::string> operator()(const GrantPrivileges& s) const {
    std::vector<std::string> out;
    for (const auto& p : s.privileges) {
      const PrivilegeRight* right = nullptr;
      for (const auto& r : kPrivilegeRights)
        if (p == r.privilege) right = &r;
      if (!right || !right->grant) {
        *error = "The privilege " + p + " has no equivalent on PostgreSQL (only a table's owner may drop it); "
                 "untick it and grant the others.";
        return {};
      }
      std::string g = with_grantee(right->grant, s.grantee);
      if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
    if (out.empty()) out.push_back("GRANT TO " + s.grantee);
    return out;
  }
};

}  // namespace

// Oracle sorts to find distinct rows and groups, so the tools list them
// (the years of the master table) in order without asking; the server
// would hash them unless told not to. The dictionary: the server's own
// tablespaces, pg_global (the catalogue's, where no table may go) standing
// for Oracle's SYSTEM; the granted roles in upper case, without the server's
// predefined pg_ roles.
const std::vector<std::string>& session_statements() {
  static const std::vector<std::string> views = {
      "SET enable_hashagg = off",
      "CREATE TEMP VIEW dual AS SELECT 'X'::varchar(1) AS dummy",
      "CREATE TEMP VIEW dba_tablespaces AS SELECT (CASE spcname WHEN 'pg_global' THEN 'SYSTEM' "
      "ELSE upper(spcname) END)::varchar(30) AS tablespace_name, 'ONLINE'::varchar(9) AS status FROM pg_tablespace",
      "CREATE TEMP VIEW user_role_privs AS SELECT upper(current_user)::varchar(128) AS username, "
      "upper(r.rolname)::varchar(128) AS granted_role, 'NO'::varchar(3) AS admin_option, "
      "'YES'::varchar(3) AS default_role "
      "FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid JOIN pg_roles u ON u.oid = m.member "
      "WHERE u.rolname = current_user AND r.rolname NOT LIKE 'pg\\_%'",
      "CREATE TEMP VIEW user_users AS SELECT upper(current_user)::varchar(128) AS username, "
      "upper(COALESCE(NULLIF(current_setting('default_tablespace'), ''), 'pg_default'))::varchar(30) "
      "AS default_tablespace, 'TEMP'::varchar(30) AS temporary_tablespace",
  };
  return views;
}

std::vector<std::string> account_statements(const AccountStatement& statement, std::string* error) {
  return std::visit(Render{error}, statement);
}

std::string account_text(const AccountStatement& statement) {
  std::string error, text;
  for (const auto& s : account_statements(statement, &error)) text += (text.empty() ? "" : "; ") + s;
  return text;
}

std::string logon_name(const std::string& user) { return dialect::is_plain_name(user) ? lower_case(user) : user; }

std::string result_name(const std::string& name) {
  bool quoted = std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c); });
  return quoted ? name : dialect::oracle_result_name(name);
}

}  // namespace kova::sql::postgres
