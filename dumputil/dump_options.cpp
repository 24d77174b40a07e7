// Reading the dump utility's KEY=VALUE command line into its options.
#include "dumputil/dump_options.h"

#include "runtime/data/text_case.h"
#include "runtime/sql/dump_utility.h"
#include "runtime/sql/url.h"

namespace kova::dumputil {

namespace {

namespace dump = sql::dump_utility;

// Turns the argument list into a DumpOptions and back into the one line the log shows.
// parse_dump_options settles the form word, then walks the KEY=VALUE arguments: UserId=, the
// paths, the owner and the table list have their own branches, and the yes/no keys go through a
// table of member pointers. The first fault ends the walk with a message, leaving the options half
// filled, so a caller must not use them after false. A repeated yes/no key or path simply
// overwrites the earlier value.
std::size_t database_start(const std::string& value) {
  for (std::size_t at = value.find('@'); at != std::string::npos; at = value.find('@', at + 1))
    if (sql::url_scheme_ignoring_case(std::string_view(value).substr(at + 1))) return at;
  return std::string::npos;
}

// The target is set only for a valid value, so a refused one leaves the default in place. The
// comma expression assigns first and then returns true, which is the success of the call and not
// the flag's value.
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
  // The added comma flushes the last name: "A" alone would otherwise never be pushed. "(A, B)"
  // gives A and B, and "()" gives an empty list, which scope() treats as no list at all.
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

// Tables=( takes the arguments up to the one that closes the parenthesis;
// false when none closes it (the list would swallow File= and Log=).
bool gather_tables(const std::vector<std::string>& args, std::size_t& i, const std::string& first, std::string& text,
                   std::string* error) {
  text = first;
  // A value without an opening parenthesis is complete in itself, so Tables=A,B takes no further
  // argument.
  if (text.empty() || text[0] != '(') return true;
  while (text.find(')') == std::string::npos && i + 1 < args.size()) text += " " + args[++i];
  // Reached after joining: Tables=(A, followed by B) has become "(A, B)". The index i is the
  // caller's own, so its loop goes on after the last argument taken here.
  if (text.find(')') != std::string::npos) return true;
  if (error) *error = "Tables=( is not closed: end the list of tables with \")\"";
  return false;
}

// The path of File= or Log=; an empty one names no file.
bool path_value(const std::string& key, const std::string& value, std::string& target, std::string* error) {
  if (value.empty()) {
    if (error) *error = key + "= names no file";
    return false;
  }
  target = value;
  return true;
}

struct Form {
  const char* word;
  DumpForm form;
};
const Form kForms[] = {
    {dump::kExport, DumpForm::Export}, {dump::kImport, DumpForm::Import}, {dump::kVerify, DumpForm::Verify}};

// The member pointer lets one loop set whichever flag the key names; a new yes/no option needs
// only its member and a row in kFlags.
struct Flag {
  const char* key;
  bool DumpOptions::*target;
};
const Flag kFlags[] = {{dump::kRows, &DumpOptions::rows},         {dump::kGrants, &DumpOptions::grants},
                       {dump::kIndexes, &DumpOptions::indexes},   {dump::kConstraints, &DumpOptions::constraints},
                       {dump::kCompress, &DumpOptions::compress}, {dump::kIgnore, &DumpOptions::ignore},
                       {dump::kFull, &DumpOptions::full},         {dump::kReplace, &DumpOptions::replace}};

}  // namespace

// Full wins over a table list when both are given, and User is what remains when neither is.
DumpScope DumpOptions::scope() const {
  if (full) return DumpScope::Full;
  if (!tables.empty()) return DumpScope::Tables;
  return DumpScope::User;
}

void split_user_id(const std::string& value, DumpOptions& options) {
  std::string logon = value;
  // For "scott/p@ss@sqlite:a.db" the first "@" is followed by no URL, so the cut falls at the
  // second: the logon is "scott/p@ss" and the URL "sqlite:a.db". Cutting before the search for "/"
  // keeps a slash inside the URL from being taken for the password's.
  if (auto at = database_start(value); at != std::string::npos) {
    options.database_url = value.substr(at + 1);
    logon = value.substr(0, at);
  }
  auto slash = logon.find('/');
  // Without a password, what follows "@" is a connect string even when it is
  // no URL, so that it is refused as one instead of joining the user name.
  auto at = logon.find('@');
  // "scott@orcl" becomes user scott with "orcl" as database, while in "scott/tiger@orcl" the
  // "@orcl" stays in the password.
  if (slash == std::string::npos && at != std::string::npos) {
    options.database_url = logon.substr(at + 1);
    logon.erase(at);
  }
  options.user = logon.substr(0, slash);
  // "scott/" stores an empty password, which is not the same as none: complete_logon then neither
  // reads the environment nor asks.
  if (slash != std::string::npos) options.password = logon.substr(slash + 1);
}

bool parse_dump_options(const std::vector<std::string>& args, DumpOptions& options, std::string* error) {
  const Form* form = nullptr;
  for (const auto& f : kForms)
    if (!args.empty() && same_ignoring_case(args[0], f.word)) form = &f;
  if (!form) {
    if (error) *error = "the first word is export, import or verify";
    return false;
  }
  options.form = form->form;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The split is at the first "=", so a value may hold more of them, as a password or URL can.
    auto eq = a.find('=');
    if (eq == std::string::npos) {
      if (error) *error = "\"" + a + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
    bool known = true;
    std::string tables;
    if (same_ignoring_case(key, dump::kUserId))
      split_user_id(value, options);
    else if (same_ignoring_case(key, dump::kFile)) {
      if (!path_value(dump::kFile, value, options.file, error)) return false;
    } else if (same_ignoring_case(key, dump::kLog)) {
      if (!path_value(dump::kLog, value, options.log, error)) return false;
    } else if (same_ignoring_case(key, dump::kOwner))
      options.owner = value;
    else if (same_ignoring_case(key, dump::kTables)) {
      if (!gather_tables(args, i, value, tables, error)) return false;
      options.tables = table_names(tables);
    } else
      known = false;
    // Once known is set, the remaining rows are skipped. A key handled by a branch above never
    // reaches yes_no.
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

// Verify shows only its file, as it uses neither logon nor scope. Full= is the flag as given and
// not the resulting scope, so Full=Y may appear beside a Tables= list that scope() ignores.
std::string describe(const DumpOptions& o) {
  auto yn = [](bool b) { return b ? "Y" : "N"; };
  if (o.form == DumpForm::Verify) return "verify File=" + o.file;
  std::string text = std::string(o.form == DumpForm::Export ? "export" : "import") + " UserId=" + o.user +
                     " File=" + o.file + " Log=" + o.log + " Rows=" + yn(o.rows) + " Grants=" + yn(o.grants);
  if (o.form == DumpForm::Export)
    text +=
        std::string(" Indexes=") + yn(o.indexes) + " Constraints=" + yn(o.constraints) + " Compress=" + yn(o.compress);
  else
    text += std::string(" Ignore=") + yn(o.ignore) + (o.replace ? " Replace=Y" : "");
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
