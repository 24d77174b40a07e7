// One run of the dump utility: the options, the paths and their roles, the
// logon, the engine's export, import or check, the log.
#include "dumputil/dump_run.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "dumputil/dump_file.h"
#include "dumputil/dump_help.h"
#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"
#include "dumputil/dump_seal.h"
#include "dumputil/embedded_dump.h"
#include "dumputil/path_roles.h"
#include "dumputil/server_dump.h"
#include "runtime/data/text_case.h"
#include "runtime/os/os.h"
#include "runtime/sql/dump_utility.h"
#include "runtime/sql/url.h"

namespace kova::dumputil {

namespace {

namespace dump = sql::dump_utility;

// Each engine the utility dumps, found by the scheme of its URL as the host's
// --db names them (sql::kUrlSchemes), and by its name in a dump's manifest.
// The optional parts are null where the engine has no such thing.
struct Engine {
  sql::Engine engine;
  const char* name;
  bool (*export_database)(const DumpOptions&, DumpLog&);
  bool (*import_database)(const DumpOptions&, DumpLog&);
  // The database's file on this machine, with the files the engine keeps beside it.
  PathRole (*database_file)(const DumpOptions&);
  // The logon, on an engine that does not check it itself: 0, or the exit status.
  int (*check_logon)(const DumpOptions&, DumpLog&);
  // The payload of a dump whose seal holds, checked by the engine's own means.
  bool (*check_payload)(const std::string& path, const SealedDump&, DumpLog&);
  bool replaces_rows;  // takes Replace=Y
};
const Engine kEngines[] = {
    {sql::Engine::Embedded, "sqlite", export_embedded, import_embedded, embedded_database_file, check_embedded_logon,
     check_embedded_payload, true},
    {sql::Engine::Server, "postgresql", export_server, import_server, nullptr, nullptr, check_server_payload, true},
};

const Engine* engine_of(const std::string& url) {
  const sql::UrlScheme* scheme = sql::url_scheme_ignoring_case(url);
  for (const auto& e : kEngines)
    if (scheme && scheme->engine == e.engine) return &e;
  return nullptr;
}

const Engine* engine_named(const std::string& name) {
  for (const auto& e : kEngines)
    if (name == e.name) return &e;
  return nullptr;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A path as the run uses it: native, and absolute, so that no program it
// hands the path to reads one beginning with "-" as an option.
std::string absolute_path(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(os::native_path(path), ec);
  return ec ? os::native_path(path) : absolute.lexically_normal().string();
}

// The password of neither UserId= nor the environment is asked for at a terminal.
void complete_logon(DumpOptions& o) {
  if (auto drive = environment(dump::kDriveCVariable); !drive.empty()) os::set_drive_folder('C', drive);
  o.file = absolute_path(o.file);
  o.log = absolute_path(o.log);
  if (o.form == DumpForm::Verify) return;
  if (!o.password && std::getenv(dump::kPasswordVariable)) o.password = environment(dump::kPasswordVariable);
  if (!o.password) o.password = os::ask_password(o.user);
  if (o.database_url.empty()) o.database_url = environment(dump::kDatabaseVariable);
}

// Why a file the run writes cannot be put in place of what its path names
// now: a folder, a device or a pipe would be replaced (as /dev/null would be
// by a run of the superuser). Empty when the path names a file or nothing.
std::string not_a_file(const std::string& what, const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  return what + " " + path + " is " + (std::filesystem::is_directory(status) ? "a folder" : "no ordinary file") +
         ": name a file";
}

// Why the run cannot start, before anything is opened: empty when it can.
std::string usage_fault(const DumpOptions& o, const Engine* engine) {
  if (o.form == DumpForm::Export)
    if (auto fault = not_a_file("the dump file", o.file); !fault.empty()) return fault;
  if (auto fault = not_a_file("the log file", o.log); !fault.empty()) return fault;
  std::vector<PathRole> roles;
  if (engine && engine->database_file && o.form != DumpForm::Verify) roles.push_back(engine->database_file(o));
  roles.push_back({"the dump file", o.file, {}});
  if (!o.log.empty()) roles.push_back({"the log file", o.log, {}});
  if (roles[0].path.empty()) roles.erase(roles.begin());
  if (auto shared = shared_file(roles); !shared.empty()) return shared;
  if (o.replace && o.form == DumpForm::Import && engine && !engine->replaces_rows)
    return "Replace=Y is not available on this engine";
  return {};
}

// What the import does to what exists, said before it does it.
void say_what_import_does(const DumpOptions& o, DumpLog& log) {
  if (o.replace)
    log.line(
        "Replace=Y: a table that exists keeps its definition; its rows are deleted and the dump's put in their "
        "place, where the dump holds its rows");
  else if (o.ignore)
    log.line(
        "Ignore=Y: a table that exists keeps its definition and its rows; the dump's rows are added, a row "
        "whose key is there already is rejected and counted");
  else
    log.line(
        "Ignore=N: a table that exists is left as it is and its rows are not imported (Ignore=Y adds them, "
        "Replace=Y puts them in place of the table's)");
}

bool run_engine(const DumpOptions& o, const Engine* engine, DumpLog& log) {
  if (o.database_url.empty()) return log.error("no database: give UserId=user@URL or set KOVA_DB"), false;
  if (!engine)
    return log.error(
               "the connect string names no database the utility can dump: give a URL as the host's --db "
               "takes, sqlite:PATH or postgresql://HOST/NAME"),
           false;
  if (o.form == DumpForm::Export) return engine->export_database(o, log);
  say_what_import_does(o, log);
  return engine->import_database(o, log);
}

// The run's temporaries left by runs that were killed, removed before this
// one writes its own.
void remove_stale_files(const DumpOptions& o, DumpLog& log) {
  std::vector<std::string> targets{o.file};
  if (!o.log.empty()) targets.push_back(o.log);
  for (const auto& target : targets)
    for (const auto& removed : os::remove_stale_replacements(target))
      log.line("Removed " + removed + ", left by a run that did not end");
}

// verify: the seal, what the dump holds, and the payload by its engine.
bool verify_dump(const DumpOptions& o, DumpLog& log) {
  SealedDump dump;
  std::string error;
  // A pipe or a device would be read without end, never as a dump.
  if (!dump_file_found(o.file, &error) || !open_sealed_dump(o.file, dump, &error)) return log.error(error), false;
  log.line("The dump file " + o.file + " is whole: its checksum matches what it holds.");
  for (const auto& line : describe_manifest(dump.manifest)) log.line(line);
  const Engine* engine = engine_named(dump.manifest.engine);
  if (!engine) return log.error("the dump names an engine this utility does not know: " + dump.manifest.engine), false;
  return !engine->check_payload || engine->check_payload(o.file, dump, log);
}

std::string form_word(DumpForm form) {
  return form == DumpForm::Export ? "Export" : form == DumpForm::Import ? "Import" : "Verify";
}

}  // namespace

int run_dump(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << help_text();
    return dump::kDone;
  }
  if (args.empty()) {
    std::cerr << help_text();
    return dump::kWrongUsage;
  }
  os::create_files_private();
  DumpOptions o;
  std::string error;
  if (!parse_dump_options(args, o, &error)) {
    std::cerr << "kova-dump: " << error << "\nTry \"kova-dump --help\" for the options.\n";
    return dump::kWrongUsage;
  }
  complete_logon(o);
  const Engine* engine = engine_of(o.database_url);
  if (auto fault = usage_fault(o, engine); !fault.empty()) {
    std::cerr << "kova-dump: " << fault << "\n";
    return dump::kWrongUsage;
  }
  DumpLog log;
  if (!log.open(o.log, &error)) {
    std::cerr << "kova-dump: " << error << "\n";
    return dump::kFailed;
  }
  log.line(std::string("kova-dump ") + describe(o));
  // A log that takes no line (its folder full) would lose the run's outcome:
  // the run stops before it writes or changes anything.
  if (!log.written()) {
    log.close(&error);
    std::cerr << "kova-dump: " << error << "; nothing was done\n";
    return dump::kFailed;
  }
  remove_stale_files(o, log);
  int status = dump::kDone;
  bool done = false;
  if (o.form == DumpForm::Verify) {
    done = verify_dump(o, log);
  } else if (engine && engine->check_logon && (status = engine->check_logon(o, log)) != dump::kDone) {
    done = false;
  } else {
    done = run_engine(o, engine, log);
  }
  const std::string word = form_word(o.form);
  if (o.form == DumpForm::Verify)
    log.line(done ? "Verify: the dump can be imported." : "Verify: the dump is damaged or cannot be read.");
  else if (!done)
    log.line(o.form == DumpForm::Export ? "Export terminated unsuccessfully: no dump file was written."
                                        : "Import terminated unsuccessfully: nothing in the database was changed.");
  else
    log.line(word + " terminated successfully" + (log.warnings() ? " with warnings." : " without warnings."));
  if (!log.close(&error)) {
    // The run's outcome stands; only its record was lost.
    std::cerr << "kova-dump: " << error << " (" << word << (done ? " done" : " failed") << ")\n";
    return dump::kFailed;
  }
  return done ? dump::kDone : status != dump::kDone ? status : dump::kFailed;
}

}  // namespace kova::dumputil
