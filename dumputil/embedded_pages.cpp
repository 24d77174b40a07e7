// The dump's database checked in memory on threads, then copied into the import's page by page by SQLite's backup API.
#include "dumputil/embedded_pages.h"

#include <algorithm>
#include <exception>
#include <atomic>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "dumputil/embedded_sql.h"
#include "runtime/data/text_case.h"

namespace kova::dumputil {

namespace {

using namespace embedded;

// More threads gain little: the largest table's check is most of the wait.
constexpr unsigned kMostCheckers = 8;

// A connection whose main database is the image, in place. It is writable,
// as the engine leaves the checks out of the tables of a read-only
// database; nothing writes to it but the copy's own header.
Db open_image(unsigned char* image, std::uint64_t size, std::string* error) {
  Db db = open_database(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  const auto bytes = static_cast<sqlite3_int64>(size);
  if (db && sqlite3_deserialize(db.get(), "main", image, bytes, bytes, 0) != SQLITE_OK) {
    *error = sqlite3_errmsg(db.get());
    return Db(nullptr, sqlite3_close_v2);
  }
  return db;
}

// Whether a column of this declared type stores a real without a fraction as
// an integer: INTEGER and NUMERIC affinity, by the engine's rule of a type's name.
bool stores_whole_reals_as_integers(const std::string& declared) {
  const std::string type = upper_case(declared);
  auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
  if (has("INT")) return true;
  if (type.empty() || has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB")) return false;
  return !has("REAL") && !has("FLOA") && !has("DOUB");
}

// The SQL function kova_whole_reals(v...): how many of its arguments are reals
// without a fraction that the engine, storing them in a column of integers,
// would make integers (a whole value inside the range of 64-bit integers,
// its ends left out, as the engine does; -0.0 among them). A call of the
// engine's typeof() per value would take longer than the table's checks.
void whole_reals(sqlite3_context* context, int count, sqlite3_value** values) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (sqlite3_value_type(values[i]) != SQLITE_FLOAT) continue;
    const double r = sqlite3_value_double(values[i]);
    if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) continue;
    const auto whole = static_cast<long long>(r);
    if (static_cast<double>(whole) == r && whole != std::numeric_limits<long long>::min() &&
        whole != std::numeric_limits<long long>::max())
      ++found;
  }
  sqlite3_result_int(context, found);
}

// The condition that a row holds such a real in one of the columns, in
// calls of at most the engine's number of arguments each.
std::string holds_whole_reals(const std::vector<std::string>& columns, int most_arguments) {
  std::string condition, call;
  int in_call = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    call += (in_call++ ? ", " : "kova_whole_reals(") + quoted(columns[i]);
    if (in_call == most_arguments || i + 1 == columns.size()) {
      condition += (condition.empty() ? "" : " OR ") + call + ") > 0";
      call.clear();
      in_call = 0;
    }
  }
  return condition;
}

// Whether each row of the table is as the engine stores a row in a table of
// its definition: the engine's own check of the table and its indexes (its
// tree, its checks, NOT NULL, each index holding exactly the table's rows,
// keys unique, no text a numeric column would make a number and no number in
// a text column), and no real a column of integers would make an integer.
// rows gets its rows.
bool table_is_clean(sqlite3* db, const std::string& table, long long& rows) {
  std::string error;
  Rows check, columns;
  if (!query(db, "PRAGMA main.integrity_check(" + quoted(table) + ")", {}, check, &error) || check.size() != 1 ||
      check[0][0] != "ok" ||
      !query(db, "SELECT name, type FROM pragma_table_info(?1, 'main')", {table}, columns, &error))
    return false;
  std::vector<std::string> integral;
  for (const auto& c : columns)
    if (stores_whole_reals_as_integers(c[1])) integral.push_back(c[0]);
  const std::string whole_reals = holds_whole_reals(integral, sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, -1));
  long long found = 0;
  if (!whole_reals.empty() &&
      (!count_of(db, "SELECT EXISTS (SELECT 1 FROM main." + quoted(table) + " WHERE " + whole_reals + ")", found,
                 &error) ||
       found != 0))
    return false;
  return count_of(db, "SELECT count(*) FROM main." + quoted(table), rows, &error);
}

// Whether each page of the image is in one tree of it (its schema's, a
// table's or an index's) and none is free: the copy brings no page two
// objects share and none that nothing holds.
bool pages_are_whole(sqlite3* db) {
  std::string error;
  long long pages = 0;
  Rows counted;
  return count_of(db, "PRAGMA main.page_count", pages, &error) &&
         query(db, "SELECT count(*), count(DISTINCT pageno) FROM dbstat('main')", {}, counted, &error) &&
         counted.size() == 1 && counted[0][0] == std::to_string(pages) && counted[0][1] == counted[0][0];
}

// The checks of the image, shared out to threads: each table's, then the
// pages'. An item a thread could not check stays unclean.
class ImageChecks {
 public:
  ImageChecks(unsigned char* image, std::uint64_t size, const std::vector<PageCopyTable>& tables)
      : image_(image), size_(size), tables_(tables), clean_(tables.size() + 1, 0), rows_(tables.size(), 0) {
    for (std::size_t i = 0; i < tables.size(); ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return tables[a].weight > tables[b].weight; });
    order_.push_back(tables.size());  // the pages
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = std::min<std::size_t>({kMostCheckers, processors, order_.size()});
    for (std::size_t i = 0; i < threads; ++i) try {
        threads_.emplace_back(&ImageChecks::check, this);
      } catch (const std::system_error&) {
        break;  // fewer threads check it all the same
      }
    if (threads_.empty()) check();
  }
  ~ImageChecks() { wait(); }
  ImageChecks(const ImageChecks&) = delete;
  ImageChecks& operator=(const ImageChecks&) = delete;

  // Waits for every check; true when each holds.
  bool all_clean() {
    wait();
    return std::all_of(clean_.begin(), clean_.end(), [](char c) { return c != 0; });
  }
  const std::vector<long long>& rows() const { return rows_; }

 private:
  // Out of memory leaves the items this thread took unclean, so that the
  // copy is declined, rather than ending the process from this thread.
  void check() {
    try {
      check_items();
    } catch (const std::exception&) {
    }
  }
  void check_items() {
    std::string error;
    Db db = open_image(image_, size_, &error);
    if (!db ||
        sqlite3_create_function(db.get(), "kova_whole_reals", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                nullptr, whole_reals, nullptr, nullptr) != SQLITE_OK)
      return;
    for (std::size_t at; (at = next_++) < order_.size();) {
      const std::size_t item = order_[at];
      clean_[item] = item == tables_.size() ? pages_are_whole(db.get())
                                            : table_is_clean(db.get(), tables_[item].name, rows_[item]);
    }
  }
  void wait() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

  unsigned char* image_;
  std::uint64_t size_;
  const std::vector<PageCopyTable>& tables_;
  std::vector<std::size_t> order_;
  std::vector<char> clean_;  // one a thread writes, read once all have ended
  std::vector<long long> rows_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

// The database's own marks, kept in place of the dump's.
bool keep_marks(sqlite3* image, const PageCopyTarget& target, std::string* error) {
  return run(image, "PRAGMA main.application_id = " + std::to_string(target.application_id), error) &&
         run(image, "PRAGMA main.user_version = " + std::to_string(target.user_version), error);
}

}  // namespace

bool read_change_counter(const std::string& path, std::uint32_t& counter) {
  unsigned char bytes[4];
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(24) || !in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  counter = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  return true;
}

PageCopy copy_dump_pages(sqlite3* db, unsigned char* image, std::uint64_t size,
                         const std::vector<PageCopyTable>& tables, const PageCopyTarget& target,
                         std::vector<long long>& rows, std::string* error) {
  Db source = open_image(image, size, error);
  long long pages = 0;
  if (!source || !keep_marks(source.get(), target, error) ||
      !count_of(source.get(), "PRAGMA main.page_count", pages, error))
    return PageCopy::Failed;
  if (pages < 2) return PageCopy::Declined;  // no table: nothing the copy could leave to the checks
  ImageChecks checks(image, size, tables);
  // Every page but the last is copied while the checks run; the last, and
  // the commit with it, only once each has held. Given up before that, the
  // copy is rolled back.
  sqlite3_backup* backup = sqlite3_backup_init(db, "main", source.get(), "main");
  if (!backup) return *error = sqlite3_errmsg(db), PageCopy::Failed;
  // The first step takes the database's lock and copies nothing: from there
  // no other connection can change it, and none has since the choice.
  int stepped = sqlite3_backup_step(backup, 0);
  std::uint32_t counter = 0;
  if (stepped == SQLITE_OK && (!read_change_counter(target.path, counter) || counter != target.change_counter)) {
    sqlite3_backup_finish(backup);
    return PageCopy::Declined;
  }
  if (stepped == SQLITE_OK)
    stepped = sqlite3_backup_step(backup, static_cast<int>(std::min<long long>(pages - 1, 1 << 30)));
  const bool clean = checks.all_clean();
  if (stepped == SQLITE_OK && clean) stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_DONE && finished == SQLITE_OK) {
    rows = checks.rows();
    return PageCopy::Done;
  }
  if (stepped == SQLITE_OK && !clean) return PageCopy::Declined;
  *error = sqlite3_errmsg(db);
  return PageCopy::Failed;
}

}  // namespace kova::dumputil
