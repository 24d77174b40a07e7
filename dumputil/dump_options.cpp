// Reading the dump utility's KEY=VALUE command line into its options.
#include "dumputil/dump_options.h"

#include "runtime/data/text_case.h"
#include "runtime/sql/url.h"

namespace kova::dumputil {

namespace {

std::size_t database_start(const std::string& value) {
  for (std::size_t at = value.find('@'); at != std::string::npos; at = value.find('@', at + 1))
    if (sql::url_scheme_ignoring_case(std::string_view(value).substr(at + 1))) return at;
  return std::string::npos;
}

bool yes_no(const std::string& key, const std::string& value, bool& target, std::string* error) {
  if (same_ignoring_case(value, "Y")) return target = true, true;
  if (same_ignoring_case(value, "N")) return target = false, true;
  if (error) *error = key + "= takes Y or N, not \"" + value + "\"";
  return false;
}

// "( A, B )" split over several arguments, "(A,B)" or a single name.
std::vector<std::string> table_names(const std::string& text) {
  std::vector<std::string> names;
  std::string name;
  for (char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == '(' || c == ')') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

// Tables=( takes the arguments up to the one that closes the parenthesis.
std::string gather_tables(const std::vector<std::string>& args, std::size_t& i, const std::string& first) {
  std::string text = first;
  if (text.empty() || text[0] != '(') return text;
  while (text.find(')') == std::string::npos && i + 1 < args.size()) text += " " + args[++i];
  return text;
}

struct Flag {
  const char* key;
  bool DumpOptions::*target;
};
const Flag kFlags[] = {{"Rows", &DumpOptions::rows},         {"Grants", &DumpOptions::grants},
                       {"Indexes", &DumpOptions::indexes},   {"Constraints", &DumpOptions::constraints},
                       {"Compress", &DumpOptions::compress}, {"Ignore", &DumpOptions::ignore},
                       {"Full", &DumpOptions::full}};

}  // namespace

DumpScope DumpOptions::scope() const {
  if (full) return DumpScope::Full;
  if (!tables.empty()) return DumpScope::Tables;
  return DumpScope::User;
}

void split_user_id(const std::string& value, DumpOptions& options) {
  std::string logon = value;
  if (auto at = database_start(value); at != std::string::npos) {
    options.database_url = value.substr(at + 1);
    logon = value.substr(0, at);
  }
  auto slash = logon.find('/');
  // Without a password, what follows "@" is a connect string even when it is
  // no URL, so that it is refused as one instead of joining the user name.
  auto at = logon.find('@');
  if (slash == std::string::npos && at != std::string::npos) {
    options.database_url = logon.substr(at + 1);
    logon.erase(at);
  }
  options.user = logon.substr(0, slash);
  if (slash != std::string::npos) options.password = logon.substr(slash + 1);
}

bool parse_dump_options(const std::vector<std::string>& args, DumpOptions& options, std::string* error) {
  if (args.empty() || !(same_ignoring_case(args[0], "export") || same_ignoring_case(args[0], "import"))) {
    if (error) *error = "the first word is export or import";
    return false;
  }
  options.form = same_ignoring_case(args[0], "export") ? DumpForm::Export : DumpForm::Import;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto eq = a.find('=');
    if (eq == std::string::npos) {
      if (error) *error = "\"" + a + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
    bool known = true;
    if (same_ignoring_case(key, "UserId"))
      split_user_id(value, options);
    else if (same_ignoring_case(key, "File"))
      options.file = value;
    else if (same_ignoring_case(key, "Log"))
      options.log = value;
    else if (same_ignoring_case(key, "Owner"))
      options.owner = value;
    else if (same_ignoring_case(key, "Tables"))
      options.tables = table_names(gather_tables(args, i, value));
    else
      known = false;
    for (const auto& f : kFlags) {
      if (known || !same_ignoring_case(key, f.key)) continue;
      if (!yes_no(f.key, value, options.*f.target, error)) return false;
      known = true;
    }
    if (!known) {
      if (error) *error = "unknown option " + key + "=";
      return false;
    }
  }
  return true;
}

std::string describe(const DumpOptions& o) {
  auto yn = [](bool b) { return b ? "Y" : "N"; };
  std::string text = std::string(o.form == DumpForm::Export ? "export" : "import") + " UserId=" + o.user +
                     " File=" + o.file + " Log=" + o.log + " Rows=" + yn(o.rows) + " Grants=" + yn(o.grants);
  if (o.form == DumpForm::Export)
    text +=
        std::string(" Indexes=") + yn(o.indexes) + " Constraints=" + yn(o.constraints) + " Compress=" + yn(o.compress);
  else
    text += std::string(" Ignore=") + yn(o.ignore);
  text += std::string(" Full=") + yn(o.full);
  if (!o.tables.empty()) {
    text += " Tables=(";
    for (std::size_t i = 0; i < o.tables.size(); ++i) text += (i ? ", " : "") + o.tables[i];
    text += ")";
  }
  if (!o.owner.empty()) text += " Owner=" + o.owner;
  return text;
}

}  // namespace kova::dumputil
