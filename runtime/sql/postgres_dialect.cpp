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
// DROP OWNED and stop the drop). The ANY TABLE rights are the district's
// groups (district_roles.h). CREATE TABLE is the role
// RESOURCE, which may create tables in the district's database. Only a
// table's owner may drop it, so DROP ANY TABLE is membership in the role that
// owns the district's tables. That is more than the box says: its members act
// as that owner, so they may also alter, read and write the district's
// tables, create tables in its schema, and do the same with what that role
// owns in any other database of the server; it reaches no table another
// account made.
struct ClusterRight {
  const char* privilege;
  const char* role;
};
const ClusterRight kClusterRights[] = {
    {"CREATE TABLE", "resource"},
    {"DROP ANY TABLE", kDistrictOwner},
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
  // refused as Oracle refuses a name that is no user, and survives. Dropping
  // what an account owns takes the rights of that account: an administrator
  // who may make accounts (CREATEROLE) but is no superuser first makes
  // itself a member of it, inside the same transaction, so that a drop that
  // fails later leaves no such membership; the drop of the role ends it. A
  // superuser, the current account and a superuser's account as seen by one
  // who is none get no such membership, so the server refuses them as before.
  std::vector<std::string> operator()(const DropUser& s) const {
    const std::string role = lower_case(s.name);
    const std::string guard =
        "DECLARE target pg_catalog.pg_roles; me pg_catalog.pg_roles; BEGIN "
        "SELECT * INTO target FROM pg_catalog.pg_roles WHERE rolname = " + text(role) + "; "
        "IF NOT FOUND OR NOT target.rolcanlogin THEN RAISE EXCEPTION USING ERRCODE = 'undefined_object', MESSAGE = " +
        text("user \"" + role + "\" does not exist") + "; END IF; "
        "SELECT * INTO me FROM pg_catalog.pg_roles WHERE rolname = current_user; "
        "IF me.rolcreaterole AND NOT me.rolsuper AND NOT target.rolsuper AND target.rolname <> me.rolname "
        "AND NOT pg_catalog.pg_has_role(me.oid, target.oid, 'USAGE') THEN "
        "EXECUTE pg_catalog.format('GRANT %I TO %I', target.rolname, me.rolname); END IF; END";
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
    auto add = [&](std::string role) {
      if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(std::move(role));
    };
    for (const auto& p : s.privileges) {
      auto cluster = std::find_if(std::begin(kClusterRights), std::end(kClusterRights),
                                  [&](const ClusterRight& r) { return p == r.privilege; });
      const auto& districts = district_rights();
      auto district = std::find_if(districts.begin(), districts.end(),
                                   [&](const DistrictRight& r) { return p == r.privilege; });
      if (cluster != std::end(kClusterRights))
        add(cluster->role);
      else if (district != districts.end())
        add(district_group(database(), *district));
      else
        throw Refusal{"The privilege " + p + " has no equivalent on PostgreSQL."};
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
  const std::string& database() const {
    if (database_.empty()) database_ = checked(quoting.database(&why_));
    return database_;
  }
  std::string checked(std::optional<std::string> quoted) const {
    if (!quoted) throw Refusal{why_};
    return *quoted;
  }
  mutable std::string why_;
  mutable std::string database_;
};

// The district's groups of the session's database, as an SQL list.
std::string district_groups_here() {
  std::string list;
  for (const auto& right : district_rights())
    list += std::string(list.empty() ? "" : ", ") + "lower(current_database()) || '_" +
            lower_case(right.table_right) + "'";
  return list;
}

}  // namespace

// Oracle sorts to find distinct rows and groups, so the tools list them
// (the years of the master table) in order without asking; the server
// would hash them unless told not to. The dictionary: the server's own
// tablespaces, pg_global (the catalogue's, where no table may go) standing
// for Oracle's SYSTEM; the granted roles in upper case, without the server's
// predefined pg_ roles, the district's owner and its groups, which stand for privileges.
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
          std::string(kDistrictOwner) + "' AND r.rolname NOT IN (" + district_groups_here() + ")",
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

std::string result_name(const std::string& name) {
  bool quoted = std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c); });
  return quoted ? name : dialect::oracle_result_name(name);
}

}  // namespace kova::sql::postgres
