// The dump's tables filled into in-memory databases on threads, then attached to the import by SQLite's deserialize.
#include "dumputil/embedded_fill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "dumputil/embedded_sql.h"
#include "runtime/data/text_case.h"

namespace kova::dumputil {

namespace {

using namespace embedded;

// The most copies (and threads) whatever SQLite's limit of attached
// databases leaves: more gain little, as the import takes the copies one
// after the other.
constexpr int kMostBatches = 8;

// How much more of the dump a thread fills while the import transfers one
// batch into the database, measured on a district (a transfer takes about a
// third of the time of a fill of the same rows).
constexpr double kGrowth = 1.35;

// The memory the copies take at most (a district of 5,000 schools takes 75
// MiB); the rows of the tables beyond are added one by one as without copies.
constexpr std::uint64_t kMostMemory = std::uint64_t{512} << 20;

std::atomic<bool> memory_unshared{false};

struct Counts {
  long long in_dump = 0, kept = 0;
};

// One table into the connection's main database: its definition, then the
// dump's rows the engine takes, by the statement the import adds them with.
bool fill_table(sqlite3* db, const TableFill& t, Counts& counts, std::string* error) {
  return run(db, t.definition, error) &&
         count_of(db, "SELECT count(*) FROM kova_dump." + quoted(t.name), counts.in_dump, error) &&
         add_dump_rows(db, t.name, "", counts.kept, error);
}

}  // namespace

bool unshare_engine_memory() {
  memory_unshared = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  return memory_unshared;
}

struct TableFills::Batch {
  std::vector<TableFill> tables;
  std::vector<Counts> counts;
  std::size_t filled = 0;  // the first tables, filled before any failure
  std::unique_ptr<unsigned char, void (*)(void*)> image{nullptr, sqlite3_free};  // the database's bytes
  sqlite3_int64 size = 0;
  std::thread thread;
  std::string schema;  // once attached

  // On the batch's thread: every table, then the database as bytes. A
  // failure keeps the tables filled before it; an import that has ended
  // (stopping) wants no more.
  void fill(const std::string& dump_uri, const std::atomic<bool>& stopping) {
    // Out of memory here leaves the batch unfilled, for the import to add
    // its rows one by one, rather than ending the process from this thread.
    try {
      fill_tables(dump_uri, stopping);
    } catch (const std::exception&) {
      filled = 0;
    }
  }

  void fill_tables(const std::string& dump_uri, const std::atomic<bool>& stopping) {
    std::string error;
    counts.resize(tables.size());
    Db db = open_database(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db || !run(db.get(), "ATTACH DATABASE ?1 AS kova_dump", &error, {dump_uri}) ||
        !run(db.get(), "BEGIN", &error))
      return;
    std::size_t done = 0;
    while (done < tables.size() && !stopping && fill_table(db.get(), tables[done], counts[done], &error)) ++done;
    if (!run(db.get(), "COMMIT", &error) || !run(db.get(), "DETACH DATABASE kova_dump", &error)) return;
    image.reset(sqlite3_serialize(db.get(), "main", &size, 0));
    if (image) filled = done;
  }
};

int TableFills::batches_for(sqlite3* db, std::size_t tables) {
  if (!memory_unshared) return 0;
  const int attachable = sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1) - 1;  // the dump is attached
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  const int batches = std::min({attachable, processors, kMostBatches, static_cast<int>(tables)});
  return batches >= 2 ? batches : 0;
}

TableFills::TableFills(const std::string& dump_uri, const std::vector<TableFill>& all, int batches) {
  std::vector<TableFill> tables;
  std::uint64_t memory = 0;
  for (const auto& t : all) {
    if (memory + t.bytes > kMostMemory) break;
    memory += t.bytes;
    tables.push_back(t);
  }
  if (tables.empty()) return;
  // The import takes the tables in their order, each batch once it is
  // filled, while the later ones are still filling: so the batches are runs
  // of the tables in that order, each larger than the one before by as much
  // as the import transfers while a thread fills it, and the import seldom
  // waits after the first, small, batch.
  long long total = 0;
  for (const auto& t : tables) total += t.weight;
  const double share = (kGrowth - 1) / (std::pow(kGrowth, batches) - 1);
  double target = static_cast<double>(total) * share;
  batches_.push_back(std::make_unique<Batch>());
  long long load = 0;
  for (const auto& t : tables) {
    if (load > 0 && load + t.weight / 2 > target && static_cast<int>(batches_.size()) < batches) {
      batches_.push_back(std::make_unique<Batch>());
      load = 0;
      target *= kGrowth;
    }
    batches_.back()->tables.push_back(t);
    load += t.weight;
  }
  // A thread that cannot be had leaves its batch unfilled: the import adds those rows one by one.
  for (auto& batch : batches_) try {
      batch->thread = std::thread(&Batch::fill, batch.get(), dump_uri, std::cref(stopping_));
    } catch (const std::system_error&) {
    }
}

TableFills::~TableFills() {
  stopping_ = true;
  for (auto& batch : batches_)
    if (batch->thread.joinable()) batch->thread.join();
}

bool TableFills::take(sqlite3* db, const std::string& table, FilledTable& filled) {
  for (std::size_t b = 0; b < batches_.size(); ++b) {
    Batch& batch = *batches_[b];
    for (std::size_t i = 0; i < batch.tables.size(); ++i) {
      if (!same_ignoring_case(batch.tables[i].name, table)) continue;
      if (batch.thread.joinable()) batch.thread.join();
      if (i >= batch.filled) return false;
      if (batch.schema.empty()) {
        const std::string schema = "kova_fill_" + std::to_string(b + 1);
        std::string error;
        if (!run(db, "ATTACH DATABASE ':memory:' AS " + schema, &error)) return batch.filled = 0, false;
        // SQLite owns the bytes from here, and frees them with the connection (or at once when it fails).
        if (sqlite3_deserialize(db, schema.c_str(), batch.image.release(), batch.size, batch.size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
          return batch.filled = 0, false;
        batch.schema = schema;
      }
      filled = {batch.schema, batch.counts[i].in_dump, batch.counts[i].kept};
      return true;
    }
  }
  return false;
}

}  // namespace kova::dumputil
