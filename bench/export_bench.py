#!/usr/bin/env python3
"""The export benchmark: a generated district exported in the four text types,
side by side with the sqlite3 shell writing the same statements as CSV.

    python3 bench/export_bench.py --build BUILD [--schools 5000] [--repeat 2] [--work DIR]

For each size (half the schools, then all) and each academic year, every file
of the export run is written by kova-bench-export (the run's data windows and
save writers, without the window) and, from the same statements with the same
bound values, by `sqlite3 -csv` with the embedded engine's Oracle functions
loaded as an extension. Times are whole processes, the best of --repeat runs;
peak memory is each process's maximum resident size.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TYPES = ["csv", "txt", "htm", "sql"]


def run(command, stdin=None, stdout=subprocess.DEVNULL):
    """Runs a command; returns (seconds, peak KiB, output, CPU seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    out = process.stdout.read() if stdout == subprocess.PIPE else b""
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0 or err:
        sys.exit("%s failed: %s" % (command[0], err.decode(errors="replace")))
    return seconds, usage.ru_maxrss, out.decode(), usage.ru_utime + usage.ru_stime


def best(repeat, action):
    """The fastest of `repeat` runs (wall and CPU time), with the largest peak memory seen."""
    results = [action() for _ in range(repeat)]
    return min(r[0] for r in results), max(r[1] for r in results), results[0][2], min(r[3] for r in results)


def check_shell_library():
    shell = shutil.which("sqlite3")
    if not shell:
        sys.exit("sqlite3 is not installed")
    # The extension registers its functions through the shared SQLite library;
    # a shell with its own copy of SQLite could not use them.
    linked = subprocess.run(["ldd", shell], capture_output=True, text=True).stdout
    if "libsqlite3.so" not in linked:
        sys.exit("this sqlite3 shell does not use the shared SQLite library; the comparison needs one that does")


def make_district(build, work, schools, years):
    db = os.path.join(work, "district-%d.db" % schools)
    if not os.path.exists(db):
        subprocess.run([os.path.join(build, "bin", "kova-host"), "--db", "sqlite:" + db, "create-demo",
                        "--schools", str(schools), "--years", ",".join(years)], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "bin", "kova-bench-export"), "--db", db, "--prepare"], check=True)
    return db


def measure(build, db, years, repeat, work):
    """Per type and for the shell: (seconds, peak KiB, rows, largest table bytes, largest file bytes, CPU seconds)."""
    bench = os.path.join(build, "bin", "kova-bench-export")
    extension = os.path.join(build, "lib", "kova_oracle_functions.so")
    results = {}
    for kind in TYPES + ["sqlite3"]:
        seconds, peak, rows, table_bytes, file_bytes, cpu = 0.0, 0, 0, 0, 0, 0.0
        for year in years:
            out = tempfile.mkdtemp(dir=work)
            if kind == "sqlite3":
                script = os.path.join(work, "shell.sql")
                with open(script, "w") as f:
                    f.write(run([bench, "--db", db, "--year", year, "--shell", extension, "--out", out],
                                stdout=subprocess.PIPE)[2])

                def shell():
                    with open(script) as f:
                        return run(["sqlite3", db], stdin=f)
                s, p, _, c = best(repeat, shell)
            else:
                s, p, text, c = best(repeat, lambda: run([bench, "--db", db, "--year", year, "--type", kind, "--out", out],
                                                      stdout=subprocess.PIPE))
                total = re.search(r"total rows (\d+) seconds \S+ largest_table_bytes (\d+) largest_file_bytes (\d+)",
                                  text)
                rows += int(total[1])
                table_bytes = max(table_bytes, int(total[2]))
                file_bytes = max(file_bytes, int(total[3]))
            seconds += s
            cpu += c
            peak = max(peak, p)
            shutil.rmtree(out)
        results[kind] = (seconds, peak, rows, table_bytes, file_bytes, cpu)
    results["sqlite3"] = results["sqlite3"][:2] + (results["csv"][2], 0, 0, results["sqlite3"][5])
    return results


def report(schools, years, results):
    shell_seconds, shell_cpu = results["sqlite3"][0], results["sqlite3"][5]
    print("\n%d schools x %d years (%s)" % (schools, len(years), ", ".join(years)))
    print("  %-14s %10s %9s %12s %16s %14s %9s" % ("writer", "rows", "seconds", "rows/s", "vs sqlite3 -csv",
                                                  "CPU vs sqlite3", "peak MiB"))
    for kind in TYPES + ["sqlite3"]:
        seconds, peak, rows, _, _, cpu = results[kind]
        name = "sqlite3 -csv" if kind == "sqlite3" else kind
        print("  %-14s %10d %9.2f %12.0f %16.2f %14.2f %9.1f" % (name, rows, seconds, rows / seconds,
                                                               seconds / shell_seconds, cpu / shell_cpu, peak / 1024))
    _, peak, _, table_bytes, file_bytes, _ = results["csv"]
    print("  largest result: %.1f MiB as CSV, %.1f MiB in memory; peak of the CSV export %.1f MiB" %
          (file_bytes / 2**20, table_bytes / 2**20, peak / 1024))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder (bin/ and lib/)")
    parser.add_argument("--schools", type=int, default=5000)
    parser.add_argument("--years", default="2009-10,2010-11")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--work", help="folder for the districts and files (default: a temporary one)")
    args = parser.parse_args()
    check_shell_library()
    years = args.years.split(",")
    work = args.work or tempfile.mkdtemp(prefix="kova-bench-")
    os.makedirs(work, exist_ok=True)
    per_row = {}
    for schools in (args.schools // 2, args.schools):
        db = make_district(args.build, work, schools, years)
        results = measure(args.build, db, years, args.repeat, work)
        report(schools, years, results)
        per_row[schools] = results["csv"][0] / results["csv"][2]
    small, large = args.schools // 2, args.schools
    print("\nCSV seconds per 100,000 rows: %.3f at %d schools, %.3f at %d schools (ratio %.2f; 1 is linear)" %
          (per_row[small] * 1e5, small, per_row[large] * 1e5, large, per_row[large] / per_row[small]))
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
