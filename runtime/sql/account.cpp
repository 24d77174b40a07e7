// Account statements as values, and the checks of their names and passwords.
#include "runtime/sql/account.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "runtime/data/text_case.h"
#include "runtime/sql/lexer.h"

namespace kova::sql {

namespace {

// Checks the names and passwords that go into account statements, and turns each statement value
// into one line of Oracle text. render_oracle visits the variant with OracleText, which picks the
// overload for the alternative held; both grant forms share grant_text. Rendering neither checks
// nor escapes, so a caller must have run is_oracle_identifier and is_quotable_password first.
constexpr std::size_t kMaxIdentifier = 30;

// Oracle's reserved words (not its keywords, which may name an account); sorted for the lookup.
constexpr std::string_view kReservedWords[] = {
    "ACCESS",     "ADD",        "ALL",        "ALTER",   "AND",        "ANY",        "AS",        "ASC",
    "AUDIT",      "BETWEEN",    "BY",         "CHAR",    "CHECK",      "CLUSTER",    "COLUMN",    "COMMENT",
    "COMPRESS",   "CONNECT",    "CREATE",     "CURRENT", "DATE",       "DECIMAL",    "DEFAULT",   "DELETE",
    "DESC",       "DISTINCT",   "DROP",       "ELSE",    "EXCLUSIVE",  "EXISTS",     "FILE",      "FLOAT",
    "FOR",        "FROM",       "GRANT",      "GROUP",   "HAVING",     "IDENTIFIED", "IMMEDIATE", "IN",
    "INCREMENT",  "INDEX",      "INITIAL",    "INSERT",  "INTEGER",    "INTERSECT",  "INTO",      "IS",
    "LEVEL",      "LIKE",       "LOCK",       "LONG",    "MAXEXTENTS", "MINUS",      "MLSLABEL",  "MODE",
    "MODIFY",     "NOAUDIT",    "NOCOMPRESS", "NOT",     "NOWAIT",     "NULL",       "NUMBER",    "OF",
    "OFFLINE",    "ON",         "ONLINE",     "OPTION",  "OR",         "ORDER",      "PCTFREE",   "PRIOR",
    "PRIVILEGES", "PUBLIC",     "RAW",        "RENAME",  "RESOURCE",   "REVOKE",     "ROW",       "ROWID",
    "ROWNUM",     "ROWS",       "SELECT",     "SESSION", "SET",        "SHARE",      "SIZE",      "SMALLINT",
    "START",      "SUCCESSFUL", "SYNONYM",    "SYSDATE", "TABLE",      "THEN",       "TO",        "TRIGGER",
    "UID",        "UNION",      "UNIQUE",     "UPDATE",  "USER",       "VALIDATE",   "VALUES",    "VARCHAR",
    "VARCHAR2",   "VIEW",       "WHENEVER",   "WHERE",   "WITH",
};
// The lookup is a binary search, which can miss words in an unsorted table; a word added out of
// order fails the build here instead.
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The table is in upper case, so the name is raised first: "select" is found as SELECT.
bool is_reserved(const std::string& name) {
  return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), upper_case(name));
}

// Adds the quotes and escapes nothing; a double quote inside would end the password early, which
// is why is_quotable_password refuses one.
std::string quoted(const std::string& password) { return "\"" + password + "\""; }

// Built the way the tool always has: each item as a blank, the item and a
// comma, then the last character dropped (the final comma, or with no item
// the blank after GRANT). With no item the engine refuses "GRANT TO name".
std::string grant_text(const std::vector<std::string>& items, const std::string& grantee) {
  std::string text = "GRANT ";
  for (const auto& item : items) text += " " + item + ",";
  // With the items A and B the text is "GRANT  A, B," at this point and loses its last comma.
  text.pop_back();
  return text + " TO " + grantee;
}

// std::visit needs a call for every alternative of AccountStatement, so a new kind of statement
// does not compile until it has an overload here.
struct OracleText {
  std::string operator()(const CreateUser& s) const {
    std::string text = "CREATE USER " + s.name + " IDENTIFIED BY " + quoted(s.password);
    if (!s.default_tablespace.empty()) text += " DEFAULT TABLESPACE " + s.default_tablespace;
    return text;
  }
  std::string operator()(const DropUser& s) const { return "DROP USER " + s.name + (s.cascade ? " CASCADE" : ""); }
  std::string operator()(const AlterUserPassword& s) const {
    return "ALTER USER " + s.name + " IDENTIFIED BY " + quoted(s.password);
  }
  std::string operator()(const GrantRoles& s) const { return grant_text(s.roles, s.grantee); }
  std::string operator()(const GrantPrivileges& s) const { return grant_text(s.privileges, s.grantee); }
};

}  // namespace

bool is_oracle_identifier(const std::string& name) {
  // The empty test comes before the others, so name[0] is read only when there is a character.
  if (name.empty() || name.size() > kMaxIdentifier || !is_ascii_letter(name[0])) return false;
  if (!std::all_of(name.begin(), name.end(), lexer::is_name_char)) return false;
  return !is_reserved(name);
}

bool is_quotable_password(const std::string& password) {
  // Counts characters of UTF-8 text, not bytes: continuation bytes have the form 10xxxxxx and are
  // left out, so a letter stored as C3 A9 counts once.
  std::size_t characters =
      std::count_if(password.begin(), password.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
  return characters >= 1 && characters <= kMaxIdentifier && password.find('"') == std::string::npos;
}

std::string render_oracle(const AccountStatement& statement) { return std::visit(OracleText{}, statement); }

}  // namespace kova::sql
