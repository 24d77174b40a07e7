#!/usr/bin/env python3
"""The dump benchmark on the embedded engine: `kova-dump export Full=Y` beside
`sqlite3 DB ".backup FILE"`, and `kova-dump import Full=Y Replace=Y` beside
`sqlite3 DB ".restore FILE"`, on the export benchmark's generated district.

    python3 bench/dump_bench.py --build BUILD [--schools 5000] [--pairs 5] [--work DIR]

The export's time includes its seal (the checksum of the whole file); the
import's includes the check of that seal before it changes anything.

`.restore` puts the backup's pages in place of the whole database, so the
import it is measured against is the one that replaces the whole district:
Full=Y Replace=Y into a copy of the district with every table full, which
deletes each table's rows and adds the dump's. Both sides start from the same
copy of the district, made before the clock starts.

The machine may be shared and busy: each round runs both sides of a pair, the
order reversed every other round, each ratio is taken within its round, and the
figures are the medians of the rounds' ratios (--pairs rounds, at least 3).
The targets are printed beside the figures; nothing here fails for missing one.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from export_bench import make_district, mark, median  # noqa: E402  (the same districts as the export benchmark)

EXPORT_TARGET = 1.5  # kova-dump export wall time / sqlite3 .backup
IMPORT_TARGET = 1.5  # kova-dump import wall time / sqlite3 .restore
PASSWORD = "kova"    # the demo district's administrator password


def timed(command, env=None):
    """Runs a command to its end; returns its wall seconds, or stops the benchmark with what it said."""
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], done.returncode, done.stdout.decode(errors="replace")[-2000:]))
    return seconds


def remove(*paths):
    for path in paths:
        for name in (path, path + "-journal"):
            if os.path.exists(name):
                os.remove(name)


class Tools:
    def __init__(self, build, work):
        self.dump_program = os.path.join(build, "bin", "kova-dump")
        self.work = work

    def dump(self, db, *args):
        env = dict(os.environ, KOVA_DB="sqlite:" + db, KOVA_PASSWORD=PASSWORD)
        return timed([self.dump_program, *args, "UserId=KOVA"], env)

    def export(self, db, file):
        remove(file)
        return self.dump(db, "export", "File=" + file, "Full=Y")

    def backup(self, db, file):
        remove(file)
        return timed(["sqlite3", db, ".backup '%s'" % file])

    def import_(self, target, file):
        return self.dump(target, "import", "File=" + file, "Full=Y", "Replace=Y")

    def restore(self, target, file):
        return timed(["sqlite3", target, ".restore '%s'" % file])


def paired(first, second, pairs):
    """Medians of first/second over the rounds, each round's order reversed from the last; and the medians of each."""
    ratios, ours, theirs = [], [], []
    for round_ in range(pairs):
        if round_ % 2 == 0:
            a = first()
            b = second()
        else:
            b = second()
            a = first()
        ratios.append(a / b)
        ours.append(a)
        theirs.append(b)
    return median(ratios), median(ours), median(theirs), ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder (bin/)")
    parser.add_argument("--schools", type=int, default=5000)
    parser.add_argument("--years", default="2009-10,2010-11")
    parser.add_argument("--pairs", type=int, default=5, help="rounds of paired runs (at least 3)")
    parser.add_argument("--work", help="folder for the district and files (default: a temporary one)")
    args = parser.parse_args()
    if args.pairs < 3:
        sys.exit("--pairs must be at least 3: a median of fewer rounds says little on a busy machine")
    if not shutil.which("sqlite3"):
        sys.exit("sqlite3 is not installed")
    work = args.work or tempfile.mkdtemp(prefix="kova-bench-")
    os.makedirs(work, exist_ok=True)
    tools = Tools(args.build, work)
    db = make_district(args.build, work, args.schools, args.years.split(","))
    dump_file = os.path.join(work, "district.dmp")
    backup_file = os.path.join(work, "district.backup")
    print("District of %d schools: %.1f MiB" % (args.schools, os.path.getsize(db) / 2**20))

    ratio, ours, theirs, ratios = paired(lambda: tools.export(db, dump_file), lambda: tools.backup(db, backup_file),
                                         args.pairs)
    print("export Full=Y: %.3f s, .backup: %.3f s; ratio %.2f (rounds %s) (target <= %.2f: %s)" % (
        ours, theirs, ratio, " ".join("%.2f" % r for r in ratios), EXPORT_TARGET, mark(ratio, EXPORT_TARGET)))
    print("  dump %.1f MiB, backup %.1f MiB" % (os.path.getsize(dump_file) / 2**20,
                                               os.path.getsize(backup_file) / 2**20))

    # Each side replaces a fresh copy of the full district, copied before its clock starts.
    ours_target = os.path.join(work, "import-target.db")
    theirs_target = os.path.join(work, "restore-target.db")

    def import_once():
        remove(ours_target)
        shutil.copyfile(db, ours_target)
        return tools.import_(ours_target, dump_file)

    def restore_once():
        remove(theirs_target)
        shutil.copyfile(db, theirs_target)
        return tools.restore(theirs_target, backup_file)

    ratio, ours, theirs, ratios = paired(import_once, restore_once, args.pairs)
    print("import Full=Y Replace=Y into the full district: %.3f s, .restore: %.3f s; ratio %.2f (rounds %s)"
          " (target <= %.2f: %s)" % (ours, theirs, ratio, " ".join("%.2f" % r for r in ratios), IMPORT_TARGET,
                                     mark(ratio, IMPORT_TARGET)))
    remove(ours_target, theirs_target, dump_file, backup_file)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
