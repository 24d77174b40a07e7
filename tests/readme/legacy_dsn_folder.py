#!/usr/bin/env python3
"""The legacy data source's script in a folder whose name a shell would read.

The printed environment is run through eval as the README has it, for folder
names with a quote, a blank and a command substitution: the variables must
name the very folder, nothing in the name may run, and unixODBC's own isql must
read the legacy file through the data source.

usage: legacy_dsn_folder.py SOURCE_DIR
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

NAMES = ["plain", "it's", "two words", "q'$(touch ../ran)'q", "a'b'$(touch ../ran)`touch ../ran`", "end\\"]


def main():
    script = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "make-legacy-dsn.sh")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        legacy = os.path.join(scratch, "Kova96.Db")
        with sqlite3.connect(legacy) as db:
            db.execute("CREATE TABLE dblock (dblkname VARCHAR2(100), dblkcode VARCHAR2(2))")
            db.execute("INSERT INTO dblock VALUES ('Kalyanpur', '01')")
        # Where the commands run, so that ../ran is in the scratch folder.
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        for name in NAMES:
            folder = os.path.join(scratch, "cases", name)
            shell = ('eval "$(sh "$1" "$2" "$3")" && printf "%s\\n%s\\n" "$ODBCSYSINI" "$ODBCINI" && '
                     'echo "SELECT dblkcode, dblkname FROM dblock" | isql -b -d, Kova96')
            run = subprocess.run(["sh", "-c", shell, "sh", script, folder, legacy],
                                 cwd=work, capture_output=True, text=True)
            lines = run.stdout.splitlines()
            if run.returncode != 0 or lines[:2] != [folder, folder + "/odbc.ini"]:
                failures.append("%r: exit %d, printed %r, %s" % (name, run.returncode, lines[:2], run.stderr.strip()))
            elif "01,Kalyanpur" not in lines[2:]:
                failures.append("%r: isql read %r" % (name, lines[2:]))
        if os.path.exists(os.path.join(scratch, "ran")):
            failures.append("a command in a folder's name ran")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
