#pragma once
// The dump utility's command line: the export, import or verify form word,
// then the KEY=VALUE options of the database's own export and import
// utilities (and Replace=, our own, off by default).
#include <optional>
#include <string>
#include <vector>

namespace kova::dumputil {

enum class DumpForm { Export, Import, Verify };
// What one run covers: the whole database, a list of tables, or one user's
// objects (the logged-on user's unless Owner= names another).
enum class DumpScope { User, Full, Tables };

struct DumpOptions {
  DumpForm form = DumpForm::Export;
  std::string user;
  std::optional<std::string> password;  // only when UserId= carries one
  std::string database_url;             // empty when UserId= names none
  // Native paths once the run has completed them (made absolute, so that no
  // program reads one beginning with "-" as an option).
  std::string file = "expdat.dmp";
  std::string log;  // empty: no log file
  bool full = false;
  std::vector<std::string> tables;
  std::string owner;
  bool rows = true, grants = true, indexes = true, constraints = true, compress = true, ignore = false;
  // Import: a table that exists and for which the dump holds rows is emptied
  // and gets the dump's rows, in the import's one transaction.
  bool replace = false;

  DumpScope scope() const;
};

// The options of args (the form word first); false with *error for a word
// the utility does not know, a Tables=( list that is never closed, or an
// empty File= or Log=.
bool parse_dump_options(const std::vector<std::string>& args, DumpOptions& options, std::string* error);

// UserId=user[/password][@database]: the database part starts at the first
// "@" followed by a database URL the host's --db takes (a scheme of
// sql::kUrlSchemes), so a password may hold "@" and a URL its own.
void split_user_id(const std::string& value, DumpOptions& options);

// The options as the log shows them: never the password, nor the database
// URL, which may carry one (the engine names its database itself).
std::string describe(const DumpOptions& options);

}  // namespace kova::dumputil
