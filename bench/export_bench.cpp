// The export run, as the window and the export command run it: for one year
// and all blocks, the logon, the view's re-creation and the run of the plan
// (one read-only snapshot, every table and stored query retrieved and saved
// in one save type); a table the type cannot hold is refused, listed and the
// run goes on. With --shell it
// prints instead a sqlite3 shell script that writes the same statements with
// the same bound values as CSV, for the comparison that export_bench.py runs.
//
//   kova-bench-export --db FILE --create-district --schools N --years Y1,Y2
//   kova-bench-export --db FILE --year YEAR --type EXTENSION --out DIR
//   kova-bench-export --db FILE --year YEAR --shell EXTENSION --out DIR
//
// EXTENSION is a save type's file extension in the export window's list
// (csv, dbf, dif, xls, htm, psr, sql, syl, txt, wks, wk1, wmf, xlsx).
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fmtexport/catalogue.h"
#include "fmtexport/export_lists.h"
#include "fmtexport/export_run.h"
#include "host/launcher/session.h"
#include "runtime/os/os.h"
#include "runtime/datawindow/datawindow.h"
#include "runtime/sql/engine_words.h"
#include "runtime/sql/lexer.h"
#include "runtime/sql/sql.h"
#include "runtime/sql/sqlite_functions.h"
#include "runtime/sql/url.h"
#include "schema/schema.h"

namespace {

using namespace kova;

// One file of the run: what it reads, with which arguments.
struct Job {
  std::string base;
  std::string object;  // a stored object, or empty for a built table
  std::string sql;
  std::vector<Value> arguments;
};

// The export of the year, every block, no options, into the folder that stands for drive C:.
fmtexport::ExportRequest request_of(const std::string& year, const fmtexport::ExportFormat* format) {
  fmtexport::ExportRequest request;
  request.year = year;
  request.format = format ? format : &fmtexport::export_formats().front();
  request.folder = "C:\\";
  return request;
}

// The files of the run's plan, for the yardsticks that run the same statements.
std::vector<Job> jobs_of(sql::Transaction& tran, const std::string& year) {
  std::vector<Job> jobs;
  for (const auto& f : fmtexport::expand(tran, fmtexport::make_plan(request_of(year, nullptr)))) {
    if (!f.list_failure.empty()) continue;
    const auto* d = f.file.object.empty() ? nullptr : fmtexport::catalogue().find(f.file.object);
    jobs.push_back({f.file.base, d ? d->name : "", d ? d->sql : f.file.query, f.file.arguments});
  }
  return jobs;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The export window's format whose extension is `name`, letter case ignored.
const fmtexport::ExportFormat* format_named(const std::string& name) {
  for (const auto& f : fmtexport::export_formats())
    if (lower(f.extension) == lower(name)) return &f;
  return nullptr;
}

// The server process of the session, as its /proc stat line, so the
// benchmark can count the server's CPU beside the client's: "server_stat
// LINE". The server runs on this machine in the benchmark.
void print_server_stat(sql::Transaction& tran) {
  long pid = 0;
  if (tran.select_into("Select pg_backend_pid()", {}, pid) != sql::kSuccess) {
    std::cerr << "kova-bench-export: " << tran.error_text << "\n";
    return;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (std::getline(stat, line)) std::cout << "server_stat " << line << "\n";
}

// Each file's line: "object BASE rows N ms T save_ms S written|empty|refused: WHY",
// T the retrieval and the save, S the save alone.
class TimedProgress : public fmtexport::ExportProgress {
 public:
  using Clock = std::chrono::steady_clock;

  void retrieved(const fmtexport::PlannedFile& file, const Table& table, long rows) override {
    retrieved_ = Clock::now();
    rows_ = rows;
    base_ = file.base;
    largest_table = std::max(largest_table, table.rows.memory_bytes());
  }
  void step(const frame::RunProgress& p) override {
    const auto now = Clock::now();
    if (base_.empty()) {
      // Not retrieved: the run's work is wrong, not the type.
      std::cerr << p.failure << "\n";
      retrieval_failed = true;
    } else {
      auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
      std::cout << "object " << base_ << " rows " << rows_ << " ms " << ms(started_, now) << " save_ms "
                << ms(retrieved_, now);
      if (p.saved.empty()) {
        std::cout << " refused: " << p.reason << "\n";
        ++refused;
      } else {
        std::cout << (rows_ > 0 ? " written\n" : " empty\n");
        written += rows_ > 0;
        total_rows += rows_;
        std::error_code ec;
        if (rows_ > 0) largest_file = std::max(largest_file, std::filesystem::file_size(os::map_path(p.saved), ec));
      }
    }
    base_.clear();
    started_ = now;
  }

  long total_rows = 0, written = 0, refused = 0;
  std::size_t largest_table = 0;
  std::uintmax_t largest_file = 0;
  bool retrieval_failed = false;

 private:
  Clock::time_point started_ = Clock::now(), retrieved_ = started_;
  std::string base_;
  long rows_ = 0;
};

// The run as the export command makes it: the logon of the district's
// administrator, the view re-created as an opening does, the plan's run.
int export_all(const std::string& url, const std::string& year, const fmtexport::ExportFormat& kind,
               const std::string& out) {
  auto start = std::chrono::steady_clock::now();
  host::Logon logon;
  logon.db_url = url;
  logon.drive_c = out;
  host::Session session(logon);
  // The demo district's administrator password, when KOVA_PASSWORD gives none.
  if (!session.log_on([](const host::Logon&, const std::string&) { return std::optional<std::string>("kova"); })) {
    std::cerr << "kova-bench-export: logon failed: " << session.error() << "\n";
    return 1;
  }
  sql::Transaction& tran = session.tran_orcl();
  fmtexport::recreate_enrolment_view(tran);
  TimedProgress progress;
  const fmtexport::ExportResult result = fmtexport::run(tran, fmtexport::make_plan(request_of(year, &kind)), progress);
  if (result.stop != fmtexport::Stop::None || progress.retrieval_failed) {
    std::cerr << "kova-bench-export: " << (result.outcome.stopped.empty() ? "a retrieval failed" : result.outcome.stopped)
              << "\n";
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (url.rfind("postgresql://", 0) == 0) print_server_stat(tran);
  std::cout << "total rows " << progress.total_rows << " seconds " << seconds << " largest_table_bytes "
            << progress.largest_table << " largest_file_bytes " << progress.largest_file << " written "
            << progress.written << " refused " << progress.refused << "\n";
  return 0;
}

// The value each host variable of the job's statement takes, in order of first use.
std::vector<std::pair<std::string, Value>> bound_values(const Job& job) {
  std::vector<std::pair<std::string, Value>> bound;
  auto names = sql::lexer::host_variables(job.sql);
  const auto* d = job.object.empty() ? nullptr : fmtexport::catalogue().find(job.object);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::size_t position = i;
    if (d)
      for (std::size_t a = 0; a < d->arguments.size(); ++a)
        if (d->arguments[a].name == names[i]) position = a;
    bound.emplace_back(names[i], position < job.arguments.size() ? job.arguments[position] : Value());
  }
  return bound;
}

// A value as an SQL literal; `quoted` writes numbers as quoted literals too,
// of no type until the statement gives them one, as the server backend's
// parameters are.
std::string sql_literal(const Value& v, bool quoted = false) {
  if (v.is_null()) return "NULL";
  if (v.is_number() && !quoted) return v.as_text();
  std::string out = "'";
  for (char c : v.as_text()) out += c == '\'' ? std::string("\'\'") : std::string(1, c);
  return out + "'";
}

// The same statements and bound values for the sqlite3 shell, each writing one CSV file.
void print_shell_script(const std::vector<Job>& jobs, const std::string& extension, const std::string& out) {
  std::cout << ".load " << extension << "\n.headers on\n.mode csv\n.parameter init\n";
  for (const auto& job : jobs) {
    // Within double quotes, so that the shell keeps the single ones.
    for (const auto& [name, v] : bound_values(job))
      std::cout << ".parameter set :" << name << " " << (v.is_text() ? "\"" + sql_literal(v) + "\"" : sql_literal(v))
                << "\n";
    std::cout << ".output " << (std::filesystem::path(out) / (job.base + ".csv")).string() << "\n" << job.sql << ";\n";
  }
  std::cout << ".output stdout\n";
}

// The same statements for psql, as the server backend rewrites them, the
// bound values written in as literals (psql's \copy takes no parameters),
// after the statements that start a session of ours.
void print_psql_script(const std::vector<Job>& jobs, const std::string& out) {
  std::cout << "\\set ON_ERROR_STOP on\n"
            << "Select pg_backend_pid() As kova_bench_backend \\gset\n"
            << "\\setenv KOVA_BENCH_BACKEND :kova_bench_backend\n";
  for (const auto& s : sql::session_statements("postgresql")) std::cout << s << ";\n";
  for (const auto& job : jobs) {
    const auto bound = bound_values(job);
    std::string query = sql::in_engine_words(
        "postgresql", job.sql,
        [&](int i) { return sql_literal(bound[static_cast<std::size_t>(i) - 1].second, true); });
    std::replace(query.begin(), query.end(), '\n', ' ');
    std::replace(query.begin(), query.end(), '\r', ' ');
    std::cout << "\\copy (" << query << ") to '" << (std::filesystem::path(out) / (job.base + ".csv")).string()
              << "' csv header\n";
  }
  std::cout << "\\! printf 'server_stat %s\\n' \"$(cat /proc/$KOVA_BENCH_BACKEND/stat)\"\n";
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// SQLite stepping each statement and reading every cell, then the bytes of
// the job's CSV file written out: what no export can do in less time. The
// files are read before the clock starts. Prints "total seconds S".
int floor_run(const std::string& db_path, const std::vector<Job>& jobs, const std::string& csv_dir,
              const std::string& out) {
  const std::string extension = std::string(".") + format_named("csv")->extension;
  std::vector<std::string> bytes;
  for (const auto& job : jobs) {
    const auto csv = std::filesystem::path(csv_dir) / (job.base + extension);
    bytes.push_back(std::filesystem::exists(csv) ? file_bytes(csv) : std::string());
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sql::register_oracle_functions(db) != SQLITE_OK) {
    std::cerr << "kova-bench-export: " << sqlite3_errmsg(db) << "\n";
    sqlite3_close(db);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  long cells = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, jobs[j].sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::cerr << jobs[j].base << ": " << sqlite3_errmsg(db) << "\n";
      return 1;
    }
    int place = 1;
    for (const auto& [name, v] : bound_values(jobs[j])) {
      const int rc = v.is_null()      ? sqlite3_bind_null(st, place)
                     : v.is_integer() ? sqlite3_bind_int64(st, place, v.integer())
                                      : sqlite3_bind_text(st, place, v.as_text().c_str(), -1, SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) {
        std::cerr << jobs[j].base << ": " << sqlite3_errmsg(db) << "\n";
        return 1;
      }
      ++place;
    }
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER:
            cells += sqlite3_column_int64(st, c) != 0;
            break;
          case SQLITE_FLOAT:
            cells += sqlite3_column_double(st, c) != 0;
            break;
          case SQLITE_NULL:
            break;
          default:
            cells += sqlite3_column_bytes(st, c) > 0;
        }
      }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      std::cerr << jobs[j].base << ": " << sqlite3_errmsg(db) << "\n";
      return 1;
    }
    if (bytes[j].empty()) continue;
    const auto file = (std::filesystem::path(out) / (jobs[j].base + extension)).string();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(bytes[j].data(), 1, bytes[j].size(), f) != bytes[j].size() || std::fclose(f) != 0) {
      std::cerr << "kova-bench-export: cannot write " << file << "\n";
      return 1;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_close(db);
  std::cout << "total seconds " << seconds << " cells " << cells << "\n";
  return 0;
}

std::string option(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return {};
}

bool has_flag(const std::vector<std::string>& args, const std::string& name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t comma = std::min(text.find(',', start), text.size());
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// The demo district with texts that every save type can encode, so that the
// eight-bit types are timed writing files rather than refusing them; and the
// view that the stored queries read.
int create_district(sql::Transaction& tran, const std::vector<std::string>& args) {
  schema::DemoOptions options;
  options.eight_bit_texts = true;
  if (auto schools = option(args, "--schools"); !schools.empty()) options.schools = std::stoi(schools);
  if (auto years = option(args, "--years"); !years.empty()) options.years = split_list(years);
  std::string error;
  if (schema::create_demo(tran, options, &error) != 1) {
    std::cerr << "kova-bench-export: " << error << "\n";
    return 1;
  }
  if (tran.execute_immediate(fmtexport::enrolment_total_view_statement()) == sql::kSuccess) return 0;
  std::cerr << tran.error_text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (has_flag(args, "--list-types")) {
    for (const auto& f : fmtexport::export_formats()) std::cout << lower(f.extension) << "\n";
    return 0;
  }
  const std::string db = option(args, "--db");
  const sql::UrlScheme* scheme = sql::url_scheme(db);
  const bool server = scheme && scheme->engine == sql::Engine::Server;
  const bool create = has_flag(args, "--create-district");
  const std::string year = option(args, "--year"), out = option(args, "--out");
  const std::string shell = option(args, "--shell"), csv_dir = option(args, "--floor");
  const bool psql = has_flag(args, "--psql");
  if (db.empty() || (!create && (year.empty() || out.empty()))) {
    std::cerr << "kova-bench-export: needs --db, and --year and --out\n";
    return 2;
  }
  if (!create) std::filesystem::create_directories(out);
  // The export logs on by itself, as the export command does: no session of
  // the benchmark's own is open beside it, nor counted in its time.
  if (!create && shell.empty() && !psql && csv_dir.empty()) {
    const auto* kind = format_named(option(args, "--type"));
    if (!kind) {
      std::cerr << "kova-bench-export: --type takes a save type's extension (csv, dbf, xls, wmf, ...)\n";
      return 2;
    }
    return export_all(server ? db : "sqlite:" + db, year, *kind, out);
  }
  sql::Transaction tran;
  if (tran.connect({server ? db : "sqlite:" + db, "", "", create}) != sql::kSuccess) {
    std::cerr << "kova-bench-export: cannot open --db " << db << ": " << tran.error_text << "\n";
    return 2;
  }
  if (create) return create_district(tran, args);
  const auto jobs = jobs_of(tran, year);
  if (!shell.empty()) {
    print_shell_script(jobs, shell, out);
    return 0;
  }
  if (psql) {
    print_psql_script(jobs, out);
    return 0;
  }
  return floor_run(db, jobs, csv_dir, out);
}
