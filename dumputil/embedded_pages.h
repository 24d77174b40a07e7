#pragma once
// The dump's database put in place of the import's page by page (SQLite's
// backup API), for an import that would leave the database holding exactly
// what the dump holds: every table's rows replaced by the dump's, every other
// object the same. Each row is first checked where it lies in the dump, on
// threads, as the engine checks a row it stores (the table's checks, NOT
// NULL, keys, the values in the form the columns' types give them, each
// index holding its table's rows), and the dump's pages as a whole (each in
// one tree); the copy is kept only when all of it holds, else undone.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kova::dumputil {

enum class PageCopy {
  Done,      // the database now holds the dump's pages
  Declined,  // a row or page of the dump is not as the import would store it; the database is as it was
  Failed,    // *error says why; the database is as it was
};

struct PageCopyTable {
  std::string name;      // every table of the dump, the engine's own among them
  long long weight = 0;  // how long its check takes, roughly
};

struct PageCopyTarget {
  long long application_id = 0, user_version = 0;  // the database's own, kept
  std::string path;                                // its file
  std::uint32_t change_counter = 0;                // as read when the copy was chosen
};

// The database file's change counter (the engine counts each transaction
// that changes a database in rollback mode there); false when it cannot be read.
bool read_change_counter(const std::string& path, std::uint32_t& counter);

// The dump's database, `size` bytes at image as read for its seal (its
// header takes the database's marks), copied into db's main database, in the engine's one
// transaction, after the checks above; rows gets each table's rows, in the
// order of `tables`. db has no transaction open; where another connection
// changed the database since the copy was chosen (its change counter moved),
// the copy is declined before any page is written.
PageCopy copy_dump_pages(sqlite3* db, unsigned char* image, std::uint64_t size,
                         const std::vector<PageCopyTable>& tables, const PageCopyTarget& target,
                         std::vector<long long>& rows, std::string* error);

}  // namespace kova::dumputil
