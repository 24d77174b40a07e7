#!/usr/bin/env python3
"""Has LibreOffice headless convert an .xls or .dbf file to CSV, every sheet,
and prints the sheets in the tokens of xls_tokens.py.

    xls_dbf_libreoffice.py FILE [IMPORT_FILTER]

The export quotes every text cell and writes numbers in full, so a quoted
field is text; an unquoted one is empty ("~"), a date ("@", from the ISO or
the US form LibreOffice shows) or a number ("#").
"""
import os
import re
import subprocess
import sys
import tempfile

from xls_tokens import emit, number_token, text_token

# Field and text delimiter, UTF-8, line 1; quote all text, numbers unformatted; -1: every sheet.
EXPORT = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1"
ISO_DATE = re.compile(r"^(\d{4}-\d{2}-\d{2})(?: (\d{2}:\d{2}:\d{2}))?$")
US_DATE = re.compile(r"^(\d{2})/(\d{2})/(\d{4})$")
WROTE_SHEET = re.compile(r"^Writing sheet (.*) -> (.*)$")


def unquoted_token(field):
    if field == "":
        return "~"
    m = ISO_DATE.match(field)
    if m:
        return "@" + m[1] + (" " + m[2] if m[2] and m[2] != "00:00:00" else "")
    m = US_DATE.match(field)
    if m:
        return "@%s-%s-%s" % (m[3], m[1], m[2])
    return number_token(float(field))


def csv_rows(text):
    """RFC 4180 fields, each with whether it was quoted."""
    rows, row, i, n = [], [], 0, len(text)
    while i < n:
        if text[i] == '"':
            j, value = i + 1, []
            while True:
                k = text.index('"', j)
                value.append(text[j:k])
                if k + 1 < n and text[k + 1] == '"':
                    value.append('"')
                    j = k + 2
                else:
                    i = k + 1
                    break
            row.append(text_token("".join(value)))
        else:
            j = i
            while j < n and text[j] not in ",\r\n":
                j += 1
            row.append(unquoted_token(text[i:j]))
            i = j
        if i < n and text[i] == ",":
            i += 1
            if i == n:
                row.append("~")
            continue
        if text.startswith("\r\n", i):
            i += 2
        elif i < n:
            i += 1
        rows.append(row)
        row = []
    if row:
        rows.append(row)
    return rows


def main(argv):
    path = argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        infilter = ["--infilter=" + argv[2]] if len(argv) > 2 else []
        run = subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                              "--headless"] + infilter + ["--convert-to", EXPORT, "--outdir", tmp, path],
                             capture_output=True, text=True, env=env, timeout=300)
        sheets = [m.groups() for m in map(WROTE_SHEET.match, run.stdout.splitlines()) if m]
        if run.returncode != 0 or not sheets:
            hint = " (its dBASE import comes with libreoffice-base-drivers)" if path.lower().endswith(".dbf") else ""
            sys.exit("soffice failed" + hint + ": " + run.stdout + run.stderr)
        out = []
        for name, csv_path in sheets:
            out.append("sheet\t" + name)
            with open(csv_path, encoding="utf-8", newline="") as f:
                out.extend("\t".join(row) for row in csv_rows(f.read()))
        emit(out)


if __name__ == "__main__":
    main(sys.argv)
