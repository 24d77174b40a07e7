#pragma once
// Copies of a dump's tables filled in memory on threads of their own, for an
// import that puts a dump's rows in place of all a table holds (Replace=Y) or
// into a table it creates. Each copy has the definition of the table the rows
// go into, so the engine checks every row of the dump as it fills the copy
// (its checks, keys and types), as it would in the emptied table; the import
// then takes the copy whole by the engine's transfer of a table into an empty
// one of the same definition, which copies the records and their index
// entries as they are instead of making them row by row a second time.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kova::dumputil {

// Before the process's first use of SQLite: the engine keeps no count of its
// memory, a count behind one lock that threads filling tables would take at
// each allocation (SQLite's default; no part of the utility reads the count).
// true when it took effect: tables are filled on threads only then.
bool unshare_engine_memory();

struct TableFill {
  std::string name;        // as the dump names it
  std::string definition;  // the CREATE TABLE of the table the rows go into
  long long weight = 0;    // how long it takes, roughly: its rows times its definition's length
  std::uint64_t bytes = 0;  // how much memory its copy takes, roughly
};

// A table's filled copy, attached to the import's connection.
struct FilledTable {
  std::string schema;     // the copy's schema there
  long long in_dump = 0;  // the rows of the dump's table
  long long kept = 0;     // those the engine took into the copy
};

class TableFills {
 public:
  // How many in-memory databases to fill beside db's attached dump: one a
  // thread, as many as the connection can still attach and the machine has
  // processors, none where one or no thread would do.
  static int batches_for(sqlite3* db, std::size_t tables);

  // Starts filling the tables from the dump at dump_uri, in `batches`
  // in-memory databases, each on its own thread: the tables in their order
  // while their copies take at most 512 MiB together, as the import holds
  // every copy until it commits.
  TableFills(const std::string& dump_uri, const std::vector<TableFill>& tables, int batches);
  ~TableFills();  // waits for every thread
  TableFills(const TableFills&) = delete;
  TableFills& operator=(const TableFills&) = delete;

  // The table's copy, its database attached to db when first asked for;
  // false when there is none to take (not a table filled, or its fill or the
  // attaching failed: the import then adds its rows one by one, and fails
  // there, where it fails, with the engine's own reason).
  bool take(sqlite3* db, const std::string& table, FilledTable& filled);

 private:
  struct Batch;
  std::vector<std::unique_ptr<Batch>> batches_;
  std::atomic<bool> stopping_{false};
};

}  // namespace kova::dumputil
