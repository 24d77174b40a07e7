#pragma once
// The district's administrator on the test server as the demo makes it: the
// roles CONNECT, RESOURCE and DBA and the right to make accounts, and not a
// superuser, so that a tool test there has the rights its user has.
#include <string>

namespace kova::testing {

// The name of that account, made where missing on the test server with the
// very call the demo makes its account with. The server's roles and the
// rights of RESOURCE in the database of database_url come first. The login
// role KOVA of TestDatabase is a superuser for the tests that need one, and
// roles belong to the whole server, so this account has a name of its own.
// Throws when the account cannot be made or is a superuser.
std::string server_district_administrator(const std::string& database_url);

}  // namespace kova::testing
