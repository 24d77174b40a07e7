// The dump utility's help text.
#include "dumputil/dump_help.h"

namespace kova::dumputil {

// Returns the whole help page as one fixed string, with nothing computed or looked up. run_dump
// prints it to standard output and ends with kDone when the only argument is --help, -h or help;
// with no arguments at all it prints the same text to standard error and ends with kWrongUsage.
// Since nothing here is derived from the parser, a new option, a changed default in DumpOptions or
// a changed exit status has to be written into the text by hand.
std::string help_text() {
  // The raw string needs its own closing mark "help": the Tables= line holds a parenthesis
  // followed directly by a quote, which would end a plain raw string there. Line breaks, quotes
  // and leading spaces print just as they stand, so the columns are aligned with spaces in the
  // source. The text starts right after the opening parenthesis to avoid an empty first line, and
  // its last line ends with a newline so that the shell's prompt starts on a fresh one.
  return R"help(kova-dump writes a district's database to a dump file, checks a dump, or reads one back.

Usage:
  kova-dump export [KEY=VALUE]...
  kova-dump import [KEY=VALUE]...
  kova-dump verify File=FILE [Log=FILE]
  kova-dump --help

Options (keys in any letter case; Y or N for yes or no):
  UserId=USER[/PASSWORD][@URL]
                   log on as USER, to the database of URL (sqlite:PATH or
                   postgresql://HOST/NAME); without URL, KOVA_DB's database;
                   without PASSWORD, KOVA_PASSWORD's or one asked for
  File=FILE        the dump file to write or read (default: expdat.dmp)
  Log=FILE         also write the log into FILE (default: standard output only)
  Full=Y|N         the whole database (default: N)
  Tables=(A, B)    only these tables (close the list with ")")
  Owner=USER       export: the objects USER owns (default, without Full and
                   Tables: the logged-on user's)
  Rows=Y|N         the rows of the tables (default: Y); N: definitions only
  Grants=Y|N       the grants of the tables (default: Y); import with N: the
                   dump's grants are left out, grants that exist always stay
  Indexes=Y|N      export: the tables' indexes (default: Y)
  Constraints=Y|N  export: the tables' constraints (default: Y)
  Compress=Y|N     export: accepted; no effect on these engines (default: Y)
  Ignore=Y|N       import: go on into objects that exist (default: N)
  Replace=Y|N      import: the dump's rows in place of a table's (default: N)

What an import does to a table that exists:
  Ignore=N         the table is named in the log as existing and left as it
                   is, rows and definition; the import of the others goes on
                   and the run ends with warnings
  Ignore=Y         the table keeps its definition and its rows; the dump's
                   rows are added, and a row whose key the table holds already
                   is rejected and counted in the log, table by table
  Replace=Y        the table keeps its definition; its rows are deleted and
                   the dump's put in their place (only a table whose rows are
                   in the dump), all in the import's one transaction
  An import never removes rows otherwise, and a dump made with Rows=N never
  empties a table. To restore a table to its state in the dump, import with
  Replace=Y (or empty or drop the table first and import with Ignore=Y).
  Objects of a kind the district's schema has not (triggers, tables it does
  not declare) are left out and named in the log. A dump is checked whole
  (its checksum) before anything is changed; verify checks one without
  logging on, and has the engine read the dump's contents (the database's
  integrity check, or the server's restore tool) and find every table.

Environment:
  KOVA_DB          the database URL when UserId= names none
  KOVA_PASSWORD    the password when UserId= carries none
  KOVA_DRIVE_C     the folder that stands for drive C: in Windows paths

Files are created readable by their owner only; a file that is replaced
keeps its permissions. No file is ever written in place: each replaces the
older one only once complete.

Exit status:
  0  done (the log may hold warnings)
  1  failed: nothing was written or changed; verify: the dump is damaged
  2  wrong usage: the command line, one file in two roles, a refused logon
)help";
}

}  // namespace kova::dumputil
