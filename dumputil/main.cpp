// kova-dump: the toolkit's own export and import utility, taking the command
// line of the database's export and import utilities after a form word:
//   kova-dump export|import UserId=user[/password][@URL] File=... Log=... ...
// The password comes from UserId=, else KOVA_PASSWORD, else a prompt; the
// database from UserId='s URL, else KOVA_DB; drive C: from KOVA_DRIVE_C.
// Exit status: 0 done (the log may hold warnings), 1 failed, 2 a wrong command line.
#include <cstdlib>
#include <iostream>
#include <new>

#include "dumputil/dump_run.h"
#include "dumputil/embedded_fill.h"

int main(int argc, char** argv) {
  kova::dumputil::unshare_engine_memory();
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kova::dumputil::run_dump(args);
  } catch (const std::bad_alloc&) {
    // The run's transaction, left uncommitted, is undone as its connection
    // closes, and a dump is renamed into place only once whole.
    std::cerr << "kova-dump: out of memory: the run stopped before its end and its log has no outcome\n";
    return 1;
  }
}
