// One run of the dump utility: the options, the logon, the engine's export or import, the log.
#include "dumputil/dump_run.h"

#include <cstdlib>
#include <iostream>

#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"
#include "dumputil/embedded_dump.h"
#include "dumputil/server_dump.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/url.h"

namespace kova::dumputil {

namespace {

// Each engine the utility dumps, found by the scheme of its URL as the host's --db names them.
struct Engine {
  sql::Engine engine;
  bool (*export_database)(const DumpOptions&, DumpLog&);
  bool (*import_database)(const DumpOptions&, DumpLog&);
};
const Engine kEngines[] = {
    {sql::Engine::Embedded, export_embedded, import_embedded},
    {sql::Engine::Server, export_server, import_server},
};

const Engine* engine_of(const std::string& url) {
  const sql::UrlScheme* scheme = sql::url_scheme_ignoring_case(url);
  for (const auto& e : kEngines)
    if (scheme && scheme->engine == e.engine) return &e;
  return nullptr;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The password of neither UserId= nor the environment is asked for at a terminal.
void complete_logon(DumpOptions& o) {
  if (!o.password && std::getenv("KOVA_PASSWORD")) o.password = environment("KOVA_PASSWORD");
  if (!o.password) o.password = os::ask_password(o.user);
  if (o.database_url.empty()) o.database_url = environment("KOVA_DB");
  if (auto drive = environment("KOVA_DRIVE_C"); !drive.empty()) os::set_drive_folder('C', drive);
  o.file = os::native_path(o.file);
  o.log = os::native_path(o.log);
}

bool run_engine(const DumpOptions& o, DumpLog& log) {
  const Engine* engine = engine_of(o.database_url);
  if (o.database_url.empty()) return log.error("no database: give UserId=user@URL or set KOVA_DB"), false;
  if (!engine)
    return log.error(
               "the connect string names no database the utility can dump: give a URL as the host's --db "
               "takes, sqlite:PATH or postgresql://HOST/NAME"),
           false;
  return o.form == DumpForm::Export ? engine->export_database(o, log) : engine->import_database(o, log);
}

}  // namespace

int run_dump(const std::vector<std::string>& args) {
  DumpOptions o;
  std::string error;
  if (!parse_dump_options(args, o, &error)) {
    std::cerr << "kova-dump: " << error << "\nusage: kova-dump export|import UserId=user[/password][@URL] File=FILE "
              << "Log=FILE [Rows=Y|N] [Grants=Y|N] [Indexes=Y|N] [Constraints=Y|N] [Compress=Y|N] [Ignore=Y|N] "
              << "[Full=Y|N] [Tables=( A, B )] [Owner=USER]\n";
    return 2;
  }
  complete_logon(o);
  DumpLog log;
  if (!log.open(o.log, &error)) {
    std::cerr << "kova-dump: " << error << "\n";
    return 1;
  }
  const bool exporting = o.form == DumpForm::Export;
  log.line(std::string("kova-dump ") + describe(o));
  const bool done = run_engine(o, log);
  if (!done)
    log.line(exporting ? "Export terminated unsuccessfully: no dump file was written."
                       : "Import terminated unsuccessfully: nothing in the database was changed.");
  else
    log.line(std::string(exporting ? "Export" : "Import") + " terminated successfully" +
             (log.warnings() ? " with warnings." : " without warnings."));
  if (!log.close(&error)) {
    std::cerr << "kova-dump: " << error << "\n";
    return 1;
  }
  return done ? 0 : 1;
}

}  // namespace kova::dumputil
