#pragma once
// Dump and restore on the PostgreSQL server. The export is an archive of the
// server's own dump tool (pg_dump of the server's version, custom format),
// sealed with the dump's manifest. The import checks the seal, has the
// server's restore tool turn the archive into its script (the tool never
// connects), and runs that script's entries itself in one transaction of its
// own session: what is missing is created, what exists is kept (Ignore=Y:
// the dump's rows are added, a row whose key is there already is rejected
// and counted) or reported and left as it is (Ignore=N), and an object of a
// kind the district's schema does not have is left out, named in the log.
// A run killed half way leaves nothing: its session's transaction ends with it.
#include "dumputil/dump_log.h"
#include "dumputil/dump_options.h"
#include "dumputil/dump_seal.h"

namespace kova::dumputil {

// options.file is the dump file's native path; the database is the server
// database of the URL. true when the run succeeded; an import that reported
// an object it left as it is counts errors in the log.
bool export_server(const DumpOptions& options, DumpLog& log);
bool import_server(const DumpOptions& options, DumpLog& log);
// verify's check of the archive of a dump whose seal holds.
bool check_server_payload(const std::string& path, const SealedDump& dump, DumpLog& log);

}  // namespace kova::dumputil
