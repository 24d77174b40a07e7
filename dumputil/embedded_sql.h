#pragma once
// The embedded engine's statements as the dump utility runs them: connections
// that treat what a file holds as untrusted, statements of one text each, and
// the files' names as the engine's URIs.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace kova::dumputil::embedded {

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using Rows = std::vector<std::vector<std::string>>;

// A name as an SQL identifier.
std::string quoted(const std::string& name);

// One statement's text rows, binding texts in order; false with *error. A
// text holding a second statement after the first is refused, so that no
// definition read from a dump brings another with it.
bool query(sqlite3* db, const std::string& sql, const std::vector<std::string>& binds, Rows& rows, std::string* error);
bool run(sqlite3* db, const std::string& sql, std::string* error, const std::vector<std::string>& binds = {});

// The one number a statement gives.
bool count_of(sqlite3* db, const std::string& sql, long long& count, std::string* error);

// Adds the rows of the attached dump's table (schema kova_dump, each row d,
// those `where` chooses: "" for all, else " WHERE ...") to the connection's
// main table of that name, column by column of the dump, leaving out those
// the table's checks or keys refuse; *added gets how many it took.
bool add_dump_rows(sqlite3* db, const std::string& table, const std::string& where, long long& added,
                   std::string* error);

// A connection that treats what a file holds as untrusted: its schema cannot
// call functions with side effects nor be written to directly (SQLite's
// defensive mode), and sorts and copies stay in memory, so no copy of the
// district lands in a temporary folder. Null with *error.
Db open_database(const std::string& path, int flags, std::string* error);

// A file's name as an SQLite URI with the query given.
std::string uri_of(const std::string& path, const std::string& query);

// A sealed dump, read-only and never written nor locked: it does not
// change, and the bytes of its seal after the database's last page are
// never read as part of it.
std::string sealed_dump_uri(const std::string& path);

}  // namespace kova::dumputil::embedded
