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
figures are the medians of the rounds' ratios (--pairs rounds, at least 3): of
the wall times, which the targets measure, and of the processes' CPU times.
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


class Timing:
    """A process's wall and CPU (user and system) seconds."""

    def __init__(self, wall, cpu):
        self.wall, self.cpu = wall, cpu


def timed(command, env=None):
    """Runs a command to its end; returns its Timing, or stops the benchmark with what it said."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (command[0], out.decode(errors="replace")[-2000:]))
    return Timing(seconds, usage.ru_utime + usage.ru_stime)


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
    """The rounds' Timings of each side, each round's order reversed from the last."""
    ours, theirs = [], []
    for round_ in range(pairs):
        if round_ % 2 == 0:
            ours.append(first())
            theirs.append(second())
        else:
            theirs.append(second())
            ours.append(first())
    return ours, theirs


def report(what, yardstick, ours, theirs, target):
    """The medians of the rounds' wall ratios (the target's measure) and CPU ratios."""
    walls = [a.wall / b.wall for a, b in zip(ours, theirs)]
    cpus = [a.cpu / b.cpu if b.cpu else float("nan") for a, b in zip(ours, theirs)]
    ratio = median(walls)
    print("%s: %.3f s beside %s: %.3f s; wall ratio %.2f (rounds %s) (target <= %.2f: %s)" % (
        what, median([a.wall for a in ours]), yardstick, median([b.wall for b in theirs]), ratio,
        " ".join("%.2f" % r for r in walls), target, mark(ratio, target)))
    print("  CPU %.3f s beside %.3f s; ratio %.2f" % (median([a.cpu for a in ours]), median([b.cpu for b in theirs]),
                                                     median(cpus)))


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

    ours, theirs = paired(lambda: tools.export(db, dump_file), lambda: tools.backup(db, backup_file), args.pairs)
    report("kova-dump export Full=Y", ".backup", ours, theirs, EXPORT_TARGET)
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

    ours, theirs = paired(import_once, restore_once, args.pairs)
    report("kova-dump import Full=Y Replace=Y into the full district", ".restore", ours, theirs, IMPORT_TARGET)
    remove(ours_target, theirs_target, dump_file, backup_file)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
