// The test server's district administrator: the demo's account, made once for the whole server.
#include "tests/support/district_admin.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "runtime/sql/sql.h"
#include "schema/schema.h"

namespace kova::testing {

namespace {

const char* const kName = "KOVA_DISTRICT";
const char* const kPassword = "kova";

// Another test program may be making the account at the same moment, its
// roles granted a moment after the account itself: the account counts once
// it holds DBA.
const char* const kReady =
    "Select Count(*) From pg_roles r Join pg_auth_members m On m.member = r.oid Join pg_roles g On g.oid = m.roleid "
    "Where r.rolname = Lower(:name) And g.rolname = 'dba' And Not r.rolsuper And r.rolcreaterole";

bool ready(sql::Transaction& session) {
  long n = 0;
  return session.select_into(kReady, {kName}, n) == sql::kSuccess && n > 0;
}

}  // namespace

std::string server_district_administrator(const std::string& database_url) {
  sql::Transaction admin;
  if (admin.connect({database_url}) != sql::kSuccess) throw std::runtime_error(admin.error_text);
  std::string error;
  if (schema::create_server_roles(admin, &error) != 1 || admin.commit() != sql::kSuccess)
    throw std::runtime_error("cannot make the server's roles: " + error + admin.error_text);
  if (!ready(admin) && schema::create_server_account(admin, kName, kPassword, &error) != 1) admin.rollback();
  for (int wait = 0; !ready(admin); ++wait) {
    if (wait == 100)
      throw std::runtime_error(std::string("the account ") + kName + " is not the district's DBA: " + error);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return kName;
}

}  // namespace kova::testing
