#!/usr/bin/env python3
"""Opens the files of an export run with real readers and prints what each
read, one line a file: EXTENSION BASE followed by what was read.

    open_exports.py WORK GROUP [-- GROUP ...]
    GROUP: csv FILE...                   Python's csv module: "reference BASE rows R cells C"
           sheet FILTER|- FILE...         LibreOffice, the first sheet as CSV: "rows R"
           cells FILTER|- FILE...         the same, each cell against the CSV file of the
                                         same base beside it: "cells same", or where they differ
           dbf FILE...                   LibreOffice, as sheet, told the code page of each file's mark
           picture FILE...               LibreOffice Draw, as SVG: "cells C"
           sql FILE...                   the sqlite3 CLI runs each file: "rows R"

R counts the heading row; C counts the data cells that are not empty (a
picture draws those in the normal weight, the headings in bold). A file
that a reader could not open prints "unreadable" and the reason. Each
LibreOffice group is one call for all its files, with its own profile in
WORK, and the groups run side by side.

Every path given to LibreOffice is absolute (a relative profile URL makes it
wait for ever). Each file has PER_FILE_SECONDS from the one before it: a
file that takes longer is unreadable, and the call goes on with the files
after it. Every process a call starts (LibreOffice starts more of its own)
is ended when the call ends, however it ends.
"""
import concurrent.futures
import csv
import os
import re
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

PER_FILE_SECONDS = 120
# The calls running now, ended by main however it ends (a signal included).
RUNNING = set()
RUNNING_LOCK = threading.Lock()

# Comma, double quote, UTF-8, from line 1.
SHEET_AS_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1"
SVG_TEXT = "{http://www.w3.org/2000/svg}text"
FIRST_INSERT = re.compile(r'^INSERT INTO ("(?:[^"]|"")+") \((.*?)\) VALUES ', re.S)


def name_of(path):
    base, extension = os.path.splitext(os.path.basename(path))
    return extension[1:] + " " + base


def read_csv(paths, _work):
    lines = []
    for path in paths:
        with open(path, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.reader(f))
        cells = sum(1 for row in rows[1:] for cell in row if cell != "")
        lines.append("reference %s rows %d cells %d" % (name_of(path).split(" ", 1)[1], len(rows), cells))
    return lines


def end_group(process):
    """Ends the process and everything it started (its own session)."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    process.wait()
    with RUNNING_LOCK:
        RUNNING.discard(process)


def convert_until_stuck(command, paths, converted_of):
    """Runs one call over paths; returns how many of them it got through (all, or the files before the one it
    stopped at for PER_FILE_SECONDS) and what it said on its error stream."""
    process = subprocess.Popen(command + paths, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               start_new_session=True, env=dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8"))
    with RUNNING_LOCK:
        RUNNING.add(process)
    errors = []
    reader = threading.Thread(target=lambda: errors.append(process.stderr.read()), daemon=True)
    reader.start()
    try:
        done, since = 0, time.monotonic()
        while process.poll() is None:
            while done < len(paths) and os.path.exists(converted_of(paths[done])):
                done, since = done + 1, time.monotonic()
            if time.monotonic() - since > PER_FILE_SECONDS:
                return done, "LibreOffice took more than %d s on it" % PER_FILE_SECONDS
            time.sleep(0.2)
        reader.join(5)
        return len(paths), "LibreOffice made nothing of it: " + b"".join(errors).decode(errors="replace")
    finally:
        end_group(process)


def libreoffice(paths, work, convert_to, infilter=None):
    """Converts every file in one call; yields each file with its converted file, or None and why LibreOffice
    made nothing of it."""
    work = os.path.abspath(work)
    out = os.path.join(work, "out")
    command = ["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "profile")]
    command += ["--infilter=" + infilter] if infilter else []
    command += ["--convert-to", convert_to, "--outdir", out]
    suffix = "." + convert_to.split(":")[0]

    def converted_of(path):
        return os.path.join(out, os.path.splitext(os.path.basename(path))[0] + suffix)

    remaining = [os.path.abspath(p) for p in paths]
    why = {}
    while remaining:
        done, said = convert_until_stuck(command, remaining, converted_of)
        for path in remaining[:done]:
            why[path] = said
        if done < len(remaining):
            why[remaining[done]] = said  # the file it stopped at
            done += 1
        remaining = remaining[done:]
    for path in paths:
        converted = converted_of(path)
        yield path, converted if os.path.exists(converted) else None, why[os.path.abspath(path)]


def unreadable(path, why):
    return "%s unreadable %s" % (name_of(path), " ".join(why.split())[:300])


def sheets_as_csv(infilter, paths, work):
    """Each file with the rows of its first sheet, or None and why it could not be read."""
    for path, converted, log in libreoffice(paths, work, SHEET_AS_CSV, None if infilter == "-" else infilter):
        if not converted:
            yield path, None, log
            continue
        with open(converted, encoding="utf-8", newline="") as f:
            yield path, list(csv.reader(f)), None


def read_sheets(infilter, paths, work):
    return ["%s rows %d" % (name_of(path), len(rows)) if rows is not None else unreadable(path, log)
            for path, rows, log in sheets_as_csv(infilter, paths, work)]


def same_value(sheet, reference):
    """A cell as LibreOffice writes it against the CSV export's: the same text (a line break in a
    cell is LF there), or the same number."""
    reference = reference.replace("\r\n", "\n")
    if sheet == reference:
        return True
    try:
        return float(sheet) == float(reference)
    except ValueError:
        return False


def compare_sheets(infilter, paths, work):
    lines = []
    for path, sheet, log in sheets_as_csv(infilter, paths, work):
        if sheet is None:
            lines.append(unreadable(path, log))
            continue
        with open(os.path.splitext(path)[0] + ".CSV", encoding="utf-8-sig", newline="") as f:
            reference = list(csv.reader(f))
        found = "cells same"
        for r in range(max(len(sheet), len(reference))):
            a = sheet[r] if r < len(sheet) else []
            b = reference[r] if r < len(reference) else []
            a = a + [""] * (len(b) - len(a))
            b = b + [""] * (len(a) - len(b))
            bad = [c for c in range(len(a)) if not same_value(a[c], b[c])]
            if bad:
                found = "cells differ in row %d column %d: %r against %r" % (r + 1, bad[0] + 1, a[bad[0]], b[bad[0]])
                break
        lines.append("%s %s" % (name_of(path), found))
    return lines


# A dBASE language driver mark and the text encoding LibreOffice's filter options name it by.
DBF_CHARSETS = {0x03: "1", 0xC8: "33", 0xC9: "34", 0xCB: "35", 0xCA: "36"}


def read_tables(paths, work):
    by_mark = {}
    for path in paths:
        with open(path, "rb") as f:
            mark = f.read(30)[29]
        by_mark.setdefault(DBF_CHARSETS.get(mark, "1"), []).append(path)
    return [line for charset, group in sorted(by_mark.items())
            for line in read_sheets("dBase:" + charset, group, os.path.join(work, "cp" + charset))]


def read_pictures(paths, work):
    lines = []
    for path, converted, log in libreoffice(paths, work, "svg"):
        if not converted:
            lines.append(unreadable(path, log))
            continue
        texts = ET.parse(converted).getroot().iter(SVG_TEXT)
        normal = sum(1 for t in texts if any(s.get("font-weight") == "400" for s in t.iter()))
        lines.append("%s cells %d" % (name_of(path), normal))
    return lines


def read_sql(paths, work):
    lines = []
    for i, path in enumerate(paths):
        with open(path, encoding="utf-8") as f:
            statements = f.read()
        first = FIRST_INSERT.match(statements)
        if not first and statements == "":
            # An empty table is an empty script: nothing to load.
            lines.append("%s rows 1" % name_of(path))
            continue
        if not first:
            lines.append(unreadable(path, "no INSERT statement at the start"))
            continue
        # The table of the statements' own columns; sqlite3 then checks every statement.
        db = os.path.join(work, "load%d.db" % i)
        script = "CREATE TABLE %s (%s);\n.bail on\n.read '%s'\n" % (first[1], first[2], path)
        run = subprocess.run(["sqlite3", db], input=script.encode(), capture_output=True)
        if run.returncode != 0 or run.stderr:
            lines.append(unreadable(path, run.stderr.decode(errors="replace")))
            continue
        con = sqlite3.connect(db)
        count = con.execute("SELECT count(*) FROM %s" % first[1]).fetchone()[0]
        con.close()
        lines.append("%s rows %d" % (name_of(path), count + 1))
    return lines


def read_group(group, work):
    kind, args = group[0], group[1:]
    os.makedirs(work, exist_ok=True)
    readers = {"csv": read_csv, "picture": read_pictures, "sql": read_sql, "dbf": read_tables,
               "sheet": lambda paths, w: read_sheets(paths[0], paths[1:], w),
               "cells": lambda paths, w: compare_sheets(paths[0], paths[1:], w)}
    return readers[kind](args, work)


def end_every_call(*_):
    with RUNNING_LOCK:
        running = list(RUNNING)
    for process in running:
        end_group(process)


def main(argv):
    # A signal ends the script through its finally, which ends every call.
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, lambda signum, _frame: sys.exit(128 + signum))
    try:
        read_all(argv)
    finally:
        end_every_call()


def read_all(argv):
    work, args = argv[1], argv[2:]
    groups = [[]]
    for a in args:
        if a == "--":
            groups.append([])
        else:
            groups[-1].append(a)
    groups = [g for g in groups if len(g) > 1]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = pool.map(lambda ig: read_group(ig[1], os.path.join(work, "group%d" % ig[0])), enumerate(groups))
        lines = [line for result in results for line in result]
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)
