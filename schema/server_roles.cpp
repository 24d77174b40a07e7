// The roles the account window grants, as roles of a PostgreSQL cluster and
// groups of the district's database, and the role that owns the district's tables.
#include "runtime/sql/district_roles.h"
#include "schema/schema.h"
#include "schema/writer.h"

namespace kova::schema {

namespace {

using sql::postgres::kDistrictOwner;

// Roles belong to the cluster, so they are made only where missing; a
// session racing to make the same one is no failure. What each gives, the
// nearest to Oracle's: CONNECT logging on to the district's database (each
// district database admits it and no longer PUBLIC); RESOURCE creating tables
// in the district's database; DBA that, the district's groups of every right
// on its tables, owning the district's tables, and granting all of these but
// DBA itself to other accounts (granting DBA, as making accounts, takes the
// CREATEROLE attribute of a login role, which no membership passes on). DBA
// is one role of the cluster, so it reaches every district database of the
// server, and no other. The owner of the district's tables logs on as no one:
// its members act as owner (DROP ANY TABLE of the account window).
struct ServerRole {
  std::string name;
  std::string rights;  // granted when the role is made; empty for none
};
const std::vector<ServerRole>& server_roles() {
  static const std::vector<ServerRole> roles = {
      {"connect", ""},
      {"resource", ""},
      {"dba", "GRANT connect, resource TO dba WITH ADMIN OPTION"},
      {kDistrictOwner, "GRANT " + std::string(kDistrictOwner) + " TO dba WITH ADMIN OPTION"},
  };
  return roles;
}
// What an older form of DBA held: reading and writing every table of every
// database of the server.
const char* const kServerWideRights[] = {"pg_read_all_data", "pg_write_all_data"};

// A right on the district's database or its schema, granted where it is
// missing (or revoked where it is there): a second run, by the district's
// administrator who owns neither, then changes nothing.
struct ObjectRight {
  const char* grantee;  // "public" for every role
  const char* right;
  bool granted;         // false: taken from the grantee
  const char* acl;      // the query of the object's rights, whose rows give one grantee and right each
  const char* statement;
};
const char* const kDatabaseAcl =
    "SELECT a.grantee, a.privilege_type FROM pg_database d, "
    "aclexplode(COALESCE(d.datacl, acldefault('d', d.datdba))) a WHERE d.datname = current_database()";
const char* const kSchemaAcl =
    "SELECT a.grantee, a.privilege_type FROM pg_namespace n, "
    "aclexplode(COALESCE(n.nspacl, acldefault('n', n.nspowner))) a WHERE n.nspname = 'public'";
// The owner of the district's tables may be given tables only where it may
// create them; being so, its members (DROP ANY TABLE) may create tables there too.
const ObjectRight kRightsInThisDatabase[] = {
    {"resource", "CREATE", true, kSchemaAcl, "GRANT CREATE ON SCHEMA public TO resource"},
    {kDistrictOwner, "CREATE", true, kSchemaAcl, "GRANT CREATE ON SCHEMA public TO district_owner"},
    {"connect", "CONNECT", true, kDatabaseAcl, "GRANT CONNECT ON DATABASE {db} TO connect"},
    {"public", "CONNECT", false, kDatabaseAcl, "REVOKE CONNECT ON DATABASE {db} FROM PUBLIC"},
};

// The longest name the server keeps whole; a longer one it would cut short.
constexpr std::size_t kLongestName = 63;

// A statement that another session making the same roles at the same moment
// may have run first: the catalogue's unique keys then refuse ours.
std::string unless_raced(const std::string& statement) {
  return "DO $$ BEGIN " + statement + "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$";
}

std::string create_role(const std::string& name) { return unless_raced("CREATE ROLE " + name + " NOLOGIN"); }

// The session's answer as a count; -1 with *error set when it failed.
long count_of(sql::Transaction& session, const std::string& query, const std::vector<Value>& binds,
              const std::string& what, std::string* error) {
  long n = 0;
  if (session.select_into(query, binds, n) != sql::kSuccess) {
    fail(error, "Cannot look up " + what + ": " + session.error_text);
    return -1;
  }
  return n;
}

long role_count(sql::Transaction& session, const std::string& role, std::string* error) {
  return count_of(session, "SELECT Count(*) FROM pg_roles WHERE rolname = :name", {role}, "the role " + role, error);
}

long membership_count(sql::Transaction& session, const std::string& role, const std::string& member,
                      std::string* error) {
  return count_of(session,
                  "SELECT Count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                  "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = :role AND u.rolname = :member "
                  "AND m.admin_option",
                  {role, member}, "the members of " + role, error);
}

int make_cluster_roles(sql::Transaction& session, std::string* error) {
  for (const auto& role : server_roles()) {
    const long existing = role_count(session, role.name, error);
    if (existing < 0) return -1;
    if (existing > 0) continue;
    if (session.execute(create_role(role.name)) != sql::kSuccess ||
        (!role.rights.empty() && session.execute(unless_raced(role.rights)) != sql::kSuccess))
      return fail(error, "Cannot create the role " + role.name + ": " + session.error_text);
  }
  for (const char* wide : kServerWideRights) {
    const long held = count_of(session,
                               "SELECT Count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                               "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = :role AND u.rolname = 'dba'",
                               {wide}, "the members of " + std::string(wide), error);
    if (held < 0) return -1;
    if (held > 0 && session.execute("REVOKE " + std::string(wide) + " FROM dba") != sql::kSuccess)
      return fail(error, "Cannot take " + std::string(wide) + " from the role dba: " + session.error_text);
  }
  return 1;
}

int make_district_groups(sql::Transaction& session, const std::string& database, std::string* error) {
  for (const auto& right : sql::postgres::district_rights()) {
    const std::string group = sql::postgres::district_group(database, right);
    if (group.size() > kLongestName)
      return fail(error, "The database name " + database + " is too long for the role " + group);
    const long existing = role_count(session, group, error);
    if (existing < 0) return -1;
    if (existing == 0 && session.execute(create_role("\"" + group + "\"")) != sql::kSuccess)
      return fail(error, "Cannot create the role " + group + ": " + session.error_text);
    const long granted = membership_count(session, group, "dba", error);
    if (granted < 0) return -1;
    if (granted == 0 && session.execute(unless_raced("GRANT \"" + group + "\" TO dba WITH ADMIN OPTION")) != sql::kSuccess)
      return fail(error, "Cannot grant the role " + group + " to dba: " + session.error_text);
  }
  return 1;
}

std::string with_database(std::string statement, const std::string& database) {
  statement.replace(statement.find("{db}"), 4, "\"" + database + "\"");
  return statement;
}

int give_rights_in_this_database(sql::Transaction& session, const std::string& database, std::string* error) {
  for (const auto& r : kRightsInThisDatabase) {
    const long held = count_of(session,
                               std::string("SELECT Count(*) FROM (") + r.acl +
                                   ") acl WHERE acl.privilege_type = :right AND acl.grantee = "
                                   "COALESCE((SELECT oid FROM pg_roles WHERE rolname = :grantee), 0)",
                               {r.right, r.grantee}, "the rights of " + std::string(r.grantee), error);
    if (held < 0) return -1;
    if ((held > 0) == r.granted) continue;
    std::string statement = r.statement;
    if (statement.find("{db}") != std::string::npos) statement = with_database(statement, database);
    if (session.execute(statement) != sql::kSuccess)
      return fail(error, "Cannot set the rights of " + std::string(r.grantee) + ": " + session.error_text);
  }
  return 1;
}

}  // namespace

int create_server_roles(sql::Transaction& session, std::string* error) {
  std::string database;
  if (session.select_into("SELECT current_database()", {}, database) != sql::kSuccess)
    return fail(error, "Cannot find the database's name: " + session.error_text);
  if (database.find('"') != std::string::npos)
    return fail(error, "The database name " + database + " holds a double quote");
  if (make_cluster_roles(session, error) != 1 || make_district_groups(session, database, error) != 1) return -1;
  return give_rights_in_this_database(session, database, error);
}

int create_server_account(sql::Transaction& session, const std::string& name, const std::string& password,
                          std::string* error) {
  if (!sql::is_oracle_identifier(name)) return fail(error, "The account name " + name + " is not a plain name");
  long existing = 0;
  if (session.select_into("SELECT Count(*) FROM pg_roles WHERE rolname = Lower(:name)", {name}, existing) !=
      sql::kSuccess)
    return fail(error, "Cannot look up the account " + name + ": " + session.error_text);
  if (existing > 0) return 1;
  // The account statements' own rendering keeps the name and password from
  // changing the statement.
  if (session.execute_account(sql::CreateUser{name, password, {}}) != sql::kSuccess ||
      session.execute_account(sql::GrantRoles{{"CONNECT", "RESOURCE", "DBA"}, name}) != sql::kSuccess)
    return fail(error, "Cannot create the account " + name + ": " + session.error_text);
  if (session.execute("ALTER ROLE " + name + " CREATEROLE") != sql::kSuccess || session.commit() != sql::kSuccess)
    return fail(error, "Cannot let the account " + name + " make accounts: " + session.error_text);
  return 1;
}

int give_to_district_owner(sql::Transaction& session, const std::vector<TableDef>& tables, std::string* error) {
  for (const auto& t : tables)
    if (session.execute("ALTER TABLE " + t.name + " OWNER TO " + kDistrictOwner) != sql::kSuccess)
      return fail(error, "Cannot give the table " + t.name + " to " + kDistrictOwner + ": " + session.error_text);
  return grant_district_rights(session, tables, error);
}

// Each group its one right on the district's tables, and on those its owner
// makes later; nothing on a table another account makes.
int grant_district_rights(sql::Transaction& session, const std::vector<TableDef>& tables, std::string* error) {
  std::string database;
  if (session.select_into("SELECT current_database()", {}, database) != sql::kSuccess)
    return fail(error, "Cannot find the database's name: " + session.error_text);
  std::string list;
  for (const auto& t : tables) list += (list.empty() ? "" : ", ") + t.name;
  for (const auto& right : sql::postgres::district_rights()) {
    const std::string group = "\"" + sql::postgres::district_group(database, right) + "\"";
    if ((!list.empty() && session.execute("GRANT " + std::string(right.table_right) + " ON " + list + " TO " + group) !=
                              sql::kSuccess) ||
        session.execute("ALTER DEFAULT PRIVILEGES FOR ROLE " + std::string(kDistrictOwner) + " IN SCHEMA public GRANT " +
                        right.table_right + " ON TABLES TO " + group) != sql::kSuccess)
      return fail(error, "Cannot grant the role " + group + " its right: " + session.error_text);
  }
  return 1;
}

}  // namespace kova::schema
