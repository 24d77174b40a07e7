// The suite's administrator password, checked for a logon on an engine without accounts.
#include "schema/administrator.h"

namespace kova::schema {

namespace {

// Blanks only, as the handlers trim a typed text.
std::string trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

}  // namespace

AdministratorCheck check_administrator_password(sql::Transaction& session, const std::string& password,
                                                std::string* reason) {
  std::string stored;
  const long rc = session.select_into("Select AValue From Kova2k_Auth Where ALevel = 1", {}, stored);
  if (rc == sql::kError) {
    if (reason) *reason = session.error_text;
    return AdministratorCheck::NoneStored;
  }
  if (rc == sql::kNotFound) {
    if (reason) *reason = "no row of level 1 in Kova2k_Auth";
    return AdministratorCheck::NoneStored;
  }
  return trimmed(stored) == trimmed(password) ? AdministratorCheck::Matches : AdministratorCheck::Differs;
}

}  // namespace kova::schema
