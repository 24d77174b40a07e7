// What PostgreSQL needs to answer as Oracle does, for libpq and ODBC alike.
#include "runtime/sql/postgres_dialect.h"

#include <algorithm>
#include <cctype>

#include "runtime/data/text_case.h"
#include "runtime/sql/dialect.h"

namespace kova::sql::postgres {

namespace {

// The nearest PostgreSQL right of each system privilege the account window
// grants, each a role membership: dropping the account ends it whoever
// granted it (a right granted on the schema by another grantor would outlive
// DROP OWNED and stop the drop). CREATE TABLE is the role RESOURCE, which may
// create tables in the main database. Only a table's owner may drop it, so
// DROP ANY TABLE is membership in the role that owns the district's tables:
// it reaches those (in every database of the cluster) and not the tables
// another account made, and as owner its members may also alter them.
struct PrivilegeRight {
  const char* privilege;
  const char* role;
};
const PrivilegeRight kPrivilegeRights[] = {
    {"CREATE TABLE", "resource"},
    {"DROP ANY TABLE", kDistrictOwner},
    {"DELETE ANY TABLE", "pg_write_all_data"},
    {"SELECT ANY TABLE", "pg_read_all_data"},
    {"INSERT ANY TABLE", "pg_write_all_data"},
    {"UPDATE ANY TABLE", "pg_write_all_data"},
};

struct Refusal {
  std::string why;
};

// Names are quoted in the lower case the server folds an unquoted name to
// (the window lets only plain names through), so KOVA and kova stay one
// account, as on Oracle; passwords and other texts are literals.
struct Render {
  explicit Render(const Quoting& q) : quoting(q) {}
  const Quoting& quoting;

  std::string name(const std::string& n) const { return checked(quoting.identifier(lower_case(n), &why_)); }
  std::string text(const std::string& t) const { return checked(quoting.literal(t, &why_)); }
  std::string password(const std::string& role, const std::string& p) const {
    return checked(quoting.password(lower_case(role), p, &why_));
  }

  std::vector<std::string> operator()(const CreateUser& s) const {
    std::vector<std::string> out;
    // A role setting takes any name; setting it in the transaction first
    // makes a tablespace that does not exist an error, as on Oracle.
    const std::string tablespace = s.default_tablespace.empty() ? "" : text(lower_case(s.default_tablespace));
    if (!tablespace.empty()) out.push_back("SET LOCAL default_tablespace = " + tablespace);
    out.push_back("CREATE ROLE " + name(s.name) + " LOGIN PASSWORD " + password(s.name, s.password));
    if (!tablespace.empty()) out.push_back("ALTER ROLE " + name(s.name) + " SET default_tablespace = " + tablespace);
    return out;
  }
  // Only a role that can log on is an account: a group role such as DBA is
  // refused as Oracle refuses a name that is no user, and survives.
  std::vector<std::string> operator()(const DropUser& s) const {
    const std::string role = lower_case(s.name);
    const std::string guard = "BEGIN IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = " + text(role) +
                              " AND rolcanlogin) THEN RAISE EXCEPTION USING ERRCODE = 'undefined_object', MESSAGE = " +
                              text("user \"" + role + "\" does not exist") + "; END IF; END";
    std::vector<std::string> out = {"DO " + text(guard)};
    if (s.cascade) out.push_back("DROP OWNED BY " + name(s.name) + " CASCADE");
    out.push_back("DROP ROLE " + name(s.name));
    return out;
  }
  std::vector<std::string> operator()(const AlterUserPassword& s) const {
    return {"ALTER ROLE " + name(s.name) + " PASSWORD " + password(s.name, s.password)};
  }
  std::vector<std::string> operator()(const GrantRoles& s) const { return {grant(s.roles, s.grantee)}; }
  std::vector<std::string> operator()(const GrantPrivileges& s) const {
    std::vector<std::string> roles;
    for (const auto& p : s.privileges) {
      auto right = std::find_if(std::begin(kPrivilegeRights), std::end(kPrivilegeRights),
                                [&](const PrivilegeRight& r) { return p == r.privilege; });
      if (right == std::end(kPrivilegeRights))
        throw Refusal{"The privilege " + p + " has no equivalent on PostgreSQL."};
      if (std::find(roles.begin(), roles.end(), right->role) == roles.end()) roles.push_back(right->role);
    }
    return {grant(roles, s.grantee)};
  }

 private:
  // With no role the text is as malformed as on Oracle, and the server says so.
  std::string grant(const std::vector<std::string>& roles, const std::string& grantee) const {
    std::string list;
    for (const auto& r : roles) list += (list.empty() ? "" : ", ") + name(r);
    return "GRANT " + list + (list.empty() ? "" : " ") + "TO " + name(grantee);
  }
  std::string checked(std::optional<std::string> quoted) const {
    if (!quoted) throw Refusal{why_};
    return *quoted;
  }
  mutable std::string why_;
};

}  // namespace

// Oracle sorts to find distinct rows and groups, so the tools list them
// (the years of the master table) in order without asking; the server
// would hash them unless told not to. The dictionary: the server's own
// tablespaces, pg_global (the catalogue's, where no table may go) standing
// for Oracle's SYSTEM; the granted roles in upper case, without the server's
// predefined pg_ roles and the district's owner, which stand for privileges.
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
      "WHERE u.rolname = current_user AND r.rolname NOT LIKE 'pg\\_%' AND r.rolname <> '" +
          std::string(kDistrictOwner) + "'",
      "CREATE TEMP VIEW user_users AS SELECT upper(current_user)::varchar(128) AS username, "
      "upper(COALESCE(NULLIF(current_setting('default_tablespace'), ''), 'pg_default'))::varchar(30) "
      "AS default_tablespace, 'TEMP'::varchar(30) AS temporary_tablespace",
  };
  return views;
}

std::vector<std::string> account_statements(const AccountStatement& statement, const Quoting& quoting,
                                            std::string* error) {
  try {
    return std::visit(Render{quoting}, statement);
  } catch (const Refusal& refusal) {
    *error = refusal.why;
    return {};
  }
}

std::string logon_name(const std::string& user) { return dialect::is_plain_name(user) ? lower_case(user) : user; }

std::string result_name(const std::string& name) {
  bool quoted = std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c); });
  return quoted ? name : dialect::oracle_result_name(name);
}

}  // namespace kova::sql::postgres
