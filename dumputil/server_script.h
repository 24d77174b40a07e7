#pragma once
// The script the server's restore tool prints for an archive, read into its
// entries: each entry's heading (kind, schema, name), its statement text, and
// for the rows of a table the COPY statement and its lines of data, so that
// the import runs every statement itself, in its own transaction, deciding
// entry by entry what to create, what to keep and what to leave out.
#include <string>
#include <string_view>
#include <vector>

namespace kova::dumputil {

struct ScriptEntry {
  std::string type;                   // TABLE, TABLE DATA, INDEX, CONSTRAINT, ACL...
  std::string schema;                 // "-" for none
  std::string tag;                    // the name as the heading gives it ("table constraint" for a constraint)
  std::string statement;              // the entry's text; for rows, the COPY statement
  bool copy = false;                  // rows: statement is a COPY ... FROM stdin and rows its data
  std::string_view rows;              // the COPY's lines, each ending in a line break, without the end mark
  std::vector<std::string> settings;  // SET statements after the entry, for the entries that follow
};

struct RestoreScript {
  std::vector<std::string> settings;  // the SET statements before the first entry
  std::vector<ScriptEntry> entries;
};

// The script's entries; false with *error when it holds what the restore
// tool never writes (a client command, an unfinished COPY). The rows are
// views into text, which must outlive the script.
bool read_restore_script(std::string_view text, RestoreScript& script, std::string* error);

// The lines of an entry's text that are statements (a grants entry holds one a line).
std::vector<std::string> statement_lines(const std::string& statement);

}  // namespace kova::dumputil
