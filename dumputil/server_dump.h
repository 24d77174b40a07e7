#pragma once
// Dump and restore on the PostgreSQL server with its own tools, pg_dump and
// pg_restore of the server's version, in their custom archive format. Each
// option of the command line goes to its nearest flag; those without one are
// noted in the log and said here.
#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"

namespace kova::dumputil {

// options.file is the dump file's native path; the database is the server
// database of the URL. true when the run succeeded (warnings allowed).
bool export_server(const DumpOptions& options, DumpLog& log);
bool import_server(const DumpOptions& options, DumpLog& log);

}  // namespace kova::dumputil
