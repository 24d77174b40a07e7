#pragma once
// Dump and restore on the embedded engine with SQLite's own means: the
// chosen tables, their rows and objects are copied into a new SQLite file
// (marked as a dump) in one pass, which is then sealed; an import checks the
// seal, attaches the dump read-only and copies tables and rows into the
// database inside one transaction.
#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"
#include "dumputil/dump_seal.h"
#include "dumputil/path_roles.h"

namespace kova::dumputil {

// options.file is the dump file's native path; the database is the file of
// the sqlite: URL. true when the run succeeded (warnings allowed).
bool export_embedded(const DumpOptions& options, DumpLog& log);
bool import_embedded(const DumpOptions& options, DumpLog& log);

// The database's file (absolute) with its journal and write-ahead log; an
// empty path for an in-memory database.
PathRole embedded_database_file(const DumpOptions& options);

// Who runs it, as the host's logon checks on this engine: the suite's
// administrator password, of a database that is a district. 0 when it may
// go on, else the exit status (2 a refused logon, 1 no district to work on).
int check_embedded_logon(const DumpOptions& options, DumpLog& log);

// The payload of a sealed dump, read in place: an SQLite database marked as
// a dump, whole by its own check, holding the tables its manifest names.
bool check_embedded_payload(const std::string& path, const SealedDump& dump, DumpLog& log);

}  // namespace kova::dumputil
