#!/usr/bin/env python3
"""The export benchmark: a generated district exported in every save type,
each beside CSV, and CSV beside its yardsticks: the sqlite3 shell writing the
same statements, the floor (SQLite stepping the same statements and writing
the same bytes), and on a server `psql` with `\\copy (query) to file csv header`.

    python3 bench/export_bench.py --build BUILD [--schools 5000,40000] [--pairs 5]
        [--types csv,xls,...] [--years Y1,Y2] [--work DIR]
        [--server postgresql://ADMIN@HOST/DB --server-schools 5000]

The district is the demo district with texts that every save type can encode
(letters of both Windows-1252 and code page 437, no line breaks), so the
eight-bit types write files instead of refusing them.

The machine may be shared and busy, so nothing is timed once: each round runs
the CSV export and then each yardstick and each other type in turn (the order
reversed every other round), every ratio is taken within its round, and the
figures are the medians of the rounds' ratios (--pairs rounds, at least 3).
Times are whole processes, except beside the floor, where both sides count only
the statements and the files (the floor reads its bytes before its clock
starts). A type's time is the retrieval and saving of the files it wrote (WKS,
WK1 and WMF refuse the tables past their size, as they must), beside CSV's time
for those same files. Peak memory is each process's maximum resident size,
beside the largest CSV file of the run. The targets are printed beside the
figures; nothing here fails for missing one.

The server part runs when --server names a database the benchmark may create
databases beside (an administrator's): it creates kova_bench_N there once.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

# Targets, printed beside the figures.
SHELL_TARGET = 0.7       # CSV export CPU / sqlite3 shell CPU
FLOOR_TARGET = 1.25      # CSV export time / the floor
PSQL_TARGET = 1.0        # CSV export time on the server / psql \copy
TYPE_TARGET = 1.3        # any type's time / CSV's time for the same files
PER_ROW_TARGET = 1.05    # CSV time per row at the largest size / at the smallest
MEMORY_SLACK_MIB = 32    # peak memory at most twice the largest CSV file plus this
# The writers' words for a result past a format's size (rows, columns, picture).
PAST_SIZE = re.compile(r"holds at most|cannot draw the result")
JOB_LINE = re.compile(r"^object (\S+) rows (\d+) ms (\S+) save_ms (\S+) (written|empty|refused: (.*))$", re.M)
SERVER_STAT = re.compile(r"^server_stat .*\)(.*)$", re.M)
TOTAL_LINE = re.compile(r"total rows (\d+) seconds (\S+) largest_table_bytes (\d+) largest_file_bytes (\d+)"
                        r" written \d+ refused (\d+)")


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


class Run:
    """One kind of process over every year: wall, CPU and inner seconds, peak KiB, and what the export said."""

    def __init__(self):
        self.seconds = self.cpu = self.inner = self.server_cpu = 0.0
        self.peak = self.rows = self.largest_file = 0
        self.jobs = {}

    def add(self, result, year=None):
        seconds, peak, text, cpu = result
        self.seconds += seconds
        self.cpu += cpu
        self.peak = max(self.peak, peak)
        for stat in SERVER_STAT.findall(text):
            # After the process name: the state is the third field, user and system ticks the 14th and 15th.
            fields = stat.split()
            self.server_cpu += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        total = TOTAL_LINE.search(text)
        if total:
            self.rows += int(total[1])
            self.inner += float(total[2])
            self.largest_file = max(self.largest_file, int(total[4]))
        else:
            floor = re.search(r"total seconds (\S+)", text)
            if floor:
                self.inner += float(floor[1])
        for base, rows, ms, save_ms, status, why in JOB_LINE.findall(text):
            if status != "empty":
                self.jobs[(year, base)] = (int(rows), float(ms), float(save_ms),
                                           why if status.startswith("refused") else None)


def check_shell_library():
    shell = shutil.which("sqlite3")
    if not shell:
        sys.exit("sqlite3 is not installed")
    # The extension registers its functions through the shared SQLite library;
    # a shell with its own copy of SQLite could not use them.
    linked = subprocess.run(["ldd", shell], capture_output=True, text=True).stdout
    if "libsqlite3.so" not in linked:
        sys.exit("this sqlite3 shell does not use the shared SQLite library; the comparison needs one that does")


def bench_program(build):
    return os.path.join(build, "bin", "kova-bench-export")


def make_district(build, work, schools, years):
    db = os.path.join(work, "district-%d-%s.db" % (schools, "_".join(years)))
    if not os.path.exists(db):
        if os.path.exists(db + ".part"):  # left by a run that was stopped
            os.remove(db + ".part")
        started = time.perf_counter()
        subprocess.run([bench_program(build), "--db", db + ".part", "--create-district",
                        "--schools", str(schools), "--years", ",".join(years)], check=True)
        print("  district of %d schools created in %.1f s" % (schools, time.perf_counter() - started))
        os.replace(db + ".part", db)
    return db


def database_url(url, name):
    """The URL of another database on the same server."""
    parts = urllib.parse.urlsplit(url)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, "/" + name, parts.query, parts.fragment))


def make_server_district(build, admin_url, schools, years):
    name = "kova_bench_%d_%s" % (schools, "_".join(y.replace("-", "") for y in years))
    url = database_url(admin_url, name)
    done = subprocess.run(["psql", "-tAqc", "SELECT 1 FROM pg_database WHERE datname = '%s_done'" % name, admin_url],
                          capture_output=True, text=True, check=True).stdout.strip()
    if done:
        return url
    for statement in ("DROP DATABASE IF EXISTS %s" % name, "CREATE DATABASE %s" % name):
        subprocess.run(["psql", "-qc", "SET client_min_messages = warning", "-c", statement, admin_url], check=True)
    started = time.perf_counter()
    subprocess.run([bench_program(build), "--db", url, "--create-district", "--schools", str(schools),
                    "--years", ",".join(years)], check=True)
    print("  district of %d schools created on the server in %.1f s" % (schools, time.perf_counter() - started))
    # An empty database marks the district complete, for the next run.
    subprocess.run(["psql", "-qc", "CREATE DATABASE %s_done" % name, admin_url], check=True)
    return url


def export_run(build, db, years, kind, work, keep=None):
    """The export in one type over every year; with keep, the files stay in keep/<year>/."""
    result = Run()
    for year in years:
        out = os.path.join(keep, year) if keep else tempfile.mkdtemp(dir=work)
        result.add(run([bench_program(build), "--db", db, "--year", year, "--type", kind, "--out", out],
                       stdout=subprocess.PIPE), year)
        if not keep:
            shutil.rmtree(out)
    return result


def script_run(build, db, years, work, program, script_option):
    """A yardstick that reads a script the bench program prints (sqlite3 -csv, psql)."""
    result = Run()
    for year in years:
        out = tempfile.mkdtemp(dir=work)
        script = os.path.join(work, "script.sql")
        with open(script, "w") as f:
            f.write(run([bench_program(build), "--db", db, "--year", year, "--out", out] + script_option,
                        stdout=subprocess.PIPE)[2])
        with open(script) as f:
            result.add(run(program, stdin=f, stdout=subprocess.PIPE))
        shutil.rmtree(out)
    return result


def floor_run(build, db, years, work, csv_files):
    result = Run()
    for year in years:
        out = tempfile.mkdtemp(dir=work)
        result.add(run([bench_program(build), "--db", db, "--year", year, "--floor", os.path.join(csv_files, year),
                        "--out", out], stdout=subprocess.PIPE))
        shutil.rmtree(out)
    return result


def job_seconds(run_, keys, part=1):
    """Seconds retrieving and saving those files (part 1) or saving alone (part 2)."""
    return sum(run_.jobs[k][part] for k in keys) / 1000


def median(values):
    return statistics.median(values) if values else float("nan")


def mark(value, target):
    return "ok" if value <= target else "MISSED"


def embedded_size(build, work, schools, years, types, pairs, extension):
    """Every round at one size; returns the CSV seconds per row."""
    db = make_district(build, work, schools, years)
    csv_files = os.path.join(work, "csv-%d" % schools)
    shutil.rmtree(csv_files, ignore_errors=True)
    export_run(build, db, years, "csv", work, keep=csv_files)  # the bytes the floor writes; warms the cache
    shell_ratios, shell_cpu, floor_ratios, per_row = [], [], [], []
    type_ratios = {kind: [] for kind in types}
    save_ratios = {kind: [] for kind in types}
    peaks = dict.fromkeys(["csv", "sqlite3", "floor"] + types, 0)
    last = {}
    csv_peak_file = 0
    for round_ in range(pairs):
        order = ["sqlite3", "floor"] + [t for t in types if t != "csv"]
        if round_ % 2:
            order.reverse()
        csv = export_run(build, db, years, "csv", work)
        refused = [k for k, job in csv.jobs.items() if job[3] is not None]
        if refused:
            sys.exit("CSV refused %s; every comparison needs every file" % refused)
        peaks["csv"] = max(peaks["csv"], csv.peak)
        csv_peak_file = max(csv_peak_file, csv.largest_file)
        per_row.append(csv.inner / csv.rows)
        for kind in order:
            if kind == "sqlite3":
                shell = script_run(build, db, years, work, ["sqlite3", db], ["--shell", extension])
                shell_ratios.append(csv.seconds / shell.seconds)
                shell_cpu.append(csv.cpu / shell.cpu)
                peaks[kind] = max(peaks[kind], shell.peak)
                continue
            if kind == "floor":
                floor = floor_run(build, db, years, work, csv_files)
                floor_ratios.append(csv.inner / floor.inner)
                peaks[kind] = max(peaks[kind], floor.peak)
                continue
            other = export_run(build, db, years, kind, work)
            if set(other.jobs) != set(csv.jobs):
                sys.exit("%s did not try the files CSV wrote: %s" % (kind, sorted(set(other.jobs) ^ set(csv.jobs))))
            written = [k for k, job in other.jobs.items() if job[3] is None]
            type_ratios[kind].append(job_seconds(other, written) / job_seconds(csv, written))
            save_ratios[kind].append(job_seconds(other, written, 2) / job_seconds(csv, written, 2))
            peaks[kind] = max(peaks[kind], other.peak)
            last[kind] = other
        last["csv"] = csv
    type_ratios["csv"], save_ratios["csv"] = [1.0], [1.0]

    rows = last["csv"].rows
    print("\n%d schools x %d years (%s): %d rows, largest CSV file %.1f MiB; medians of %d rounds" % (
        schools, len(years), ", ".join(years), rows, csv_peak_file / 2**20, pairs))
    print("  CSV export / sqlite3 -csv, CPU %6.2f  (target <= %.2f: %s)   wall %.2f" % (
        median(shell_cpu), SHELL_TARGET, mark(median(shell_cpu), SHELL_TARGET), median(shell_ratios)))
    print("  CSV export / floor             %6.2f  (target <= %.2f: %s)" % (
        median(floor_ratios), FLOOR_TARGET, mark(median(floor_ratios), FLOOR_TARGET)))
    print("  CSV seconds per 100,000 rows   %6.3f" % (median(per_row) * 1e5))
    limit = 2 * csv_peak_file / 2**20 + MEMORY_SLACK_MIB
    print("  %-8s %6s %9s %9s %8s %9s %12s" % ("type", "files", "vs CSV", "saving", "target", "peak MiB",
                                                "limit %.0f MiB" % limit))
    for kind in ["sqlite3", "floor"] + types:
        peak = peaks[kind] / 1024
        if kind in ("sqlite3", "floor"):
            print("  %-8s %6s %9s %9s %8s %9.1f" % (kind, "", "", "", "", peak))
            continue
        run_ = last[kind]
        written = [k for k, job in run_.jobs.items() if job[3] is None]
        ratio = median(type_ratios[kind])
        print("  %-8s %6d %9.2f %9.2f %8s %9.1f %12s" % (
            kind, len(written), ratio, median(save_ratios[kind]), mark(ratio, TYPE_TARGET), peak,
            mark(peak, limit)))
        past = [(run_.jobs[k][0], run_.jobs[k][3]) for k in run_.jobs if k not in written]
        for rows_refused, why in sorted(past)[-1:]:
            kind_of = "past its size" if PAST_SIZE.search(why) else "for another reason"
            print("  %8s refused %d results %s, the largest of %d rows (%s)" % ("", len(past), kind_of,
                                                                               rows_refused, why))
    return median(per_row)


def server_part(build, work, admin_url, schools, years, pairs):
    url = make_server_district(build, admin_url, schools, years)
    ratios, cpu_ratios, server_ratios, total_ratios, peak, psql_peak, largest = [], [], [], [], 0, 0, 0
    cpu = {"client": [], "server": [], "psql": [], "psql's server": []}
    for round_ in range(pairs):
        def ours():
            return export_run(build, url, years, "csv", work)

        def theirs():
            return script_run(build, url, years, work, ["psql", "-q", url], ["--psql"])
        first, second = (ours, theirs) if round_ % 2 == 0 else (theirs, ours)
        a, b = first(), second()
        csv, psql = (a, b) if round_ % 2 == 0 else (b, a)
        ratios.append(csv.seconds / psql.seconds)
        cpu_ratios.append(csv.cpu / psql.cpu)
        if not csv.server_cpu or not psql.server_cpu:
            sys.exit("the server's CPU was not read: the benchmark needs the server on this machine")
        server_ratios.append(csv.server_cpu / psql.server_cpu)
        total_ratios.append((csv.cpu + csv.server_cpu) / (psql.cpu + psql.server_cpu))
        for key, value in zip(cpu, (csv.cpu, csv.server_cpu, psql.cpu, psql.server_cpu)):
            cpu[key].append(value)
        peak, psql_peak = max(peak, csv.peak), max(psql_peak, psql.peak)
        largest = max(largest, csv.largest_file)
    print("\nOn the server, %d schools x %d years; medians of %d rounds" % (schools, len(years), pairs))
    print("  CSV export / psql \\copy, wall    %6.2f  (target <= %.2f: %s)" % (
        median(ratios), PSQL_TARGET, mark(median(ratios), PSQL_TARGET)))
    print("  client CPU / psql's              %6.2f" % median(cpu_ratios))
    print("  server CPU / psql's server's     %6.2f" % median(server_ratios))
    print("  client + server CPU / psql's     %6.2f  (target <= %.2f: %s)" % (
        median(total_ratios), PSQL_TARGET, mark(median(total_ratios), PSQL_TARGET)))
    print("  CPU seconds: export %.2f + server %.2f, psql %.2f + server %.2f" % tuple(
        median(cpu[key]) for key in cpu))
    print("  peak %.1f MiB (psql %.1f MiB), largest CSV file %.1f MiB" % (peak / 1024, psql_peak / 1024,
                                                                        largest / 2**20))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder (bin/ and lib/)")
    parser.add_argument("--schools", default="5000,40000", help="district sizes, comma-separated")
    parser.add_argument("--years", default="2009-10,2010-11")
    parser.add_argument("--pairs", type=int, default=5, help="rounds of paired runs (at least 3)")
    parser.add_argument("--types", help="save types by extension (default: all of the export window's list)")
    parser.add_argument("--work", help="folder for the districts and files (default: a temporary one)")
    parser.add_argument("--server", help="an administrator's postgresql:// URL for the server part")
    parser.add_argument("--server-schools", type=int, default=5000)
    args = parser.parse_args()
    if args.pairs < 3:
        sys.exit("--pairs must be at least 3: a median of fewer rounds says little on a busy machine")
    check_shell_library()
    years = args.years.split(",")
    all_types = run([bench_program(args.build), "--list-types"], stdout=subprocess.PIPE)[2].split()
    types = args.types.split(",") if args.types else all_types
    if "csv" not in types:
        types.insert(0, "csv")
    work = args.work or tempfile.mkdtemp(prefix="kova-bench-")
    os.makedirs(work, exist_ok=True)
    extension = os.path.join(args.build, "lib", "kova_oracle_functions.so")
    sizes = [int(s) for s in args.schools.split(",")]
    per_row = {}
    for schools in sizes:
        per_row[schools] = embedded_size(args.build, work, schools, years, types, args.pairs, extension)
    if len(sizes) > 1:
        small, large = min(sizes), max(sizes)
        ratio = per_row[large] / per_row[small]
        print("\nCSV time per row, %d schools against %d: %.2f (target <= %.2f: %s)" % (
            large, small, ratio, PER_ROW_TARGET, mark(ratio, PER_ROW_TARGET)))
    if args.server:
        server_part(args.build, work, args.server, args.server_schools, years, args.pairs)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
