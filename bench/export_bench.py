#!/usr/bin/env python3
"""The export benchmark: a generated district exported in the four text types,
side by side with the sqlite3 shell writing the same statements as CSV, and
in every save type side by side with CSV.

    python3 bench/export_bench.py --build BUILD [--schools 5000] [--repeat 2] [--work DIR]

The district is the demo district with texts that every save type can
encode (letters of both Windows-1252 and code page 437, no line breaks), so
the eight-bit types write files instead of refusing them.

For each size (half the schools, then all) and each academic year, every file
of the export run is written by kova-bench-export (the run's data windows and
save writers, without the window) and, from the same statements with the same
bound values, by `sqlite3 -csv` with the embedded engine's Oracle functions
loaded as an extension. Times are whole processes, the best of --repeat runs;
peak memory is each process's maximum resident size.

Then, at the full size, every save type exports the same run. WKS, WK1 and
WMF refuse the tables past their size (2,048 and 8,192 rows, the largest
picture), as they must; a type's time is the retrieval and saving of the
files it wrote, and its ratio compares it with CSV writing those same files,
the best of --repeat rounds in which every type runs once in turn.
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
# Every save type, by its file extension, in the order of the export window's list.
ALL_TYPES = ["csv", "dbf", "dif", "xls", "htm", "psr", "sql", "syl", "txt", "wks", "wk1", "wmf", "xlsx"]
# The writers' words for a result past a format's size (rows, columns, picture).
PAST_SIZE = re.compile(r"holds at most|cannot draw the result")
JOB_LINE = re.compile(r"^object (\S+) rows (\d+) ms (\S+) save_ms (\S+) (written|empty|refused: (.*))$", re.M)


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
    db = os.path.join(work, "district-%d-%s.db" % (schools, "_".join(years)))
    if not os.path.exists(db):
        if os.path.exists(db + ".part"):  # left by a run that was stopped
            os.remove(db + ".part")
        subprocess.run([os.path.join(build, "bin", "kova-bench-export"), "--db", db + ".part", "--create-district",
                        "--schools", str(schools), "--years", ",".join(years)], check=True)
        os.replace(db + ".part", db)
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
                total = re.search(r"total rows (\d+) seconds \S+ largest_table_bytes (\d+) largest_file_bytes (\d+)"
                                  r" written \d+ refused (\d+)", text)
                if int(total[4]):
                    sys.exit("%s refused a table; the comparison with sqlite3 needs every file:\n%s" % (kind, text))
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


def export_jobs(bench, db, year, kind, work):
    """One export run in one type: its peak KiB and {(year, base): (rows, ms, save ms, refusal or None)} of the
    files (ms: the retrieval and the save)."""
    out = tempfile.mkdtemp(dir=work)
    _, peak, text, _ = run([bench, "--db", db, "--year", year, "--type", kind, "--out", out], stdout=subprocess.PIPE)
    shutil.rmtree(out)
    jobs = {}
    for base, rows, ms, save_ms, status, why in JOB_LINE.findall(text):
        if status != "empty":
            jobs[(year, base)] = (int(rows), float(ms), float(save_ms), why if status.startswith("refused") else None)
    return peak, jobs


def measure_all_types(build, db, years, repeat, work):
    """Per type: the files of each round and the largest peak KiB. Rounds run
    every type in turn, so that a noisy spell of the machine falls on all."""
    bench = os.path.join(build, "bin", "kova-bench-export")
    rounds = {kind: [] for kind in ALL_TYPES}
    peaks = dict.fromkeys(ALL_TYPES, 0)
    for _ in range(repeat):
        for kind in ALL_TYPES:
            files = {}
            for year in years:
                peak, jobs = export_jobs(bench, db, year, kind, work)
                files.update(jobs)
                peaks[kind] = max(peaks[kind], peak)
            rounds[kind].append(files)
    return rounds, peaks


def seconds_of(rounds, keys, part=1):
    """The best round's seconds for those files: retrieving and saving them (part 1) or saving alone (part 2)."""
    return min(sum(files[k][part] for k in keys) for files in rounds) / 1000


def report_all_types(schools, years, repeat, rounds, peaks):
    csv_rounds = rounds["csv"]
    expected = set(csv_rounds[0])
    print("\nAll save types, %d schools x %d years, best of %d rounds: seconds retrieving and saving the"
          " files each type wrote (the tables it refused are not timed), beside CSV's seconds for the same files;"
          " then the saving alone" % (schools, len(years), repeat))
    print("  %-5s %6s %13s %14s %9s %9s %12s %7s %7s %7s %9s" % (
        "type", "files", "refused: size", "refused: other", "rows", "seconds", "CSV seconds", "vs CSV", "saving",
        "vs CSV", "peak MiB"))
    refusals = {}
    for kind in ALL_TYPES:
        files = rounds[kind][0]
        if set(files) != expected:
            sys.exit("%s did not try the files CSV wrote: %s" % (kind, sorted(set(files) ^ expected)))
        written = [k for k, job in files.items() if job[3] is None]
        refused = {k: files[k] for k in expected - set(written)}
        past_size = {k: v for k, v in refused.items() if PAST_SIZE.search(v[3])}
        refusals[kind] = (past_size, {k: v for k, v in refused.items() if k not in past_size})
        seconds, csv_seconds = seconds_of(rounds[kind], written), seconds_of(csv_rounds, written)
        saving, csv_saving = seconds_of(rounds[kind], written, 2), seconds_of(csv_rounds, written, 2)
        print("  %-5s %6d %13d %14d %9d %9.2f %12.2f %7.2f %7.2f %7.2f %9.1f" % (
            kind, len(written), len(past_size), len(refused) - len(past_size), sum(files[k][0] for k in written),
            seconds, csv_seconds, seconds / csv_seconds, saving, saving / csv_saving, peaks[kind] / 1024))
    for kind, (past_size, other) in refusals.items():
        if past_size:
            largest = max(past_size.values())
            print("  %s refused %d results past its size, of %d to %d rows (%s)" % (
                kind, len(past_size), min(past_size.values())[0], largest[0], largest[3]))
        for (year, base), (rows, _, _, why) in sorted(other.items()):
            print("  %s refused %s %s (%d rows): %s" % (kind, year, base, rows, why))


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
    rounds, peaks = measure_all_types(args.build, db, years, args.repeat, work)
    report_all_types(large, years, args.repeat, rounds, peaks)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
