// A loadable extension that gives the sqlite3 shell the Oracle functions the
// embedded backend registers (Nvl, Decode, SubStr, To_Char), so the shell runs
// the export's statements unchanged. The functions are registered through the
// SQLite library this extension is linked with; the shell of this system
// links the same shared library, which the benchmark checks before it runs.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "runtime/sql/sqlite_functions.h"

extern "C" int sqlite3_extension_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return kova::sql::register_oracle_functions(db);
}
