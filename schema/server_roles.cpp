// The roles the account window grants, as roles of a PostgreSQL cluster, and
// the role that owns the district's tables.
#include "runtime/sql/postgres_dialect.h"
#include "schema/schema.h"
#include "schema/writer.h"

namespace kova::schema {

namespace {

using sql::postgres::kDistrictOwner;

// Roles belong to the cluster, so they are made only where missing; a
// session racing to make the same one is no failure. What each gives, the
// nearest to Oracle's: CONNECT nothing beyond a login role's own (every
// database admits PUBLIC); RESOURCE creating tables in the main database;
// DBA that, reading and writing every table, owning the district's tables,
// and granting all of these but DBA itself to other accounts (granting DBA,
// as making accounts, takes the CREATEROLE attribute of a login role, which
// no membership passes on). The owner of the district's tables logs on as
// no one: its members act as owner (DROP ANY TABLE of the account window).
struct ServerRole {
  std::string name;
  std::string rights;  // granted when the role is made; empty for none
};
const std::vector<ServerRole>& server_roles() {
  static const std::vector<ServerRole> roles = {
      {"connect", ""},
      {"resource", ""},
      {"dba", "GRANT connect, resource, pg_read_all_data, pg_write_all_data TO dba WITH ADMIN OPTION"},
      {kDistrictOwner, "GRANT " + std::string(kDistrictOwner) + " TO dba WITH ADMIN OPTION"},
  };
  return roles;
}
const char* const kRightsInThisDatabase = "GRANT CREATE ON SCHEMA public TO resource";
// The import restores tables as their owner, which must then be able to create them.
const std::string kOwnerRightsInThisDatabase = "GRANT CREATE ON SCHEMA public TO " + std::string(kDistrictOwner);

// A statement that another session making the same roles at the same moment
// may have run first: the catalogue's unique keys then refuse ours.
std::string unless_raced(const std::string& statement) {
  return "DO $$ BEGIN " + statement + "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$";
}

std::string create_role(const std::string& name) { return unless_raced("CREATE ROLE " + name + " NOLOGIN"); }

}  // namespace

int create_server_roles(sql::Transaction& session, std::string* error) {
  for (const auto& role : server_roles()) {
    long existing = 0;
    if (session.select_into("SELECT Count(*) FROM pg_roles WHERE rolname = :name", {role.name}, existing) !=
        sql::kSuccess)
      return fail(error, "Cannot look up the role " + role.name + ": " + session.error_text);
    if (existing > 0) continue;
    if (session.execute(create_role(role.name)) != sql::kSuccess ||
        (!role.rights.empty() && session.execute(unless_raced(role.rights)) != sql::kSuccess))
      return fail(error, "Cannot create the role " + role.name + ": " + session.error_text);
  }
  if (session.execute(kRightsInThisDatabase) != sql::kSuccess)
    return fail(error, "Cannot grant the role resource its rights: " + session.error_text);
  if (session.execute(kOwnerRightsInThisDatabase) != sql::kSuccess)
    return fail(error, "Cannot grant the role " + std::string(kDistrictOwner) + " its rights: " + session.error_text);
  return 1;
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
  return 1;
}

}  // namespace kova::schema
