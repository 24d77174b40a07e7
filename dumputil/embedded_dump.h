#pragma once
// Dump and restore on the embedded engine with SQLite's own means: the
// backup API copies the database into the dump file (itself an SQLite
// database, marked as a dump), which is then cut down to what was asked for;
// an import copies tables and rows back inside one transaction.
#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"

namespace kova::dumputil {

// options.file is the dump file's native path; the database is the file of
// the sqlite: URL. true when the run succeeded (warnings allowed).
bool export_embedded(const DumpOptions& options, DumpLog& log);
bool import_embedded(const DumpOptions& options, DumpLog& log);

}  // namespace kova::dumputil
