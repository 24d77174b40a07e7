#!/usr/bin/env python3
"""Reads a saved file back with a real reader and prints its cells in one
canonical form, which the writer tests compare with what they saved.

    text_readers.py csv FILE             Python's csv module (file must start with a UTF-8 BOM)
    text_readers.py txt FILE             Python's csv module, tab as delimiter
    text_readers.py html FILE            html.parser; first line is the document title
    text_readers.py sql FILE TABLE COL.. the sqlite3 CLI runs FILE into a fresh table TABLE(COL..)
    text_readers.py soffice FILE [FLT]   LibreOffice headless converts FILE to CSV (import filter FLT)
    text_readers.py gnumeric FILE        gnumeric's ssconvert converts FILE to CSV

One line per row, cells separated by a tab. A cell is "~" (null, where the
reader has one), "" (empty), "#" and the number as %.17g, or "'" and the text
with backslash, tab, LF, CR and ESC written as \\\\, \\t, \\n, \\r and \\e.
"""
import csv
import html.parser
import io
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?")


def text_token(s):
    for raw, shown in (("\\", "\\\\"), ("\t", "\\t"), ("\n", "\\n"), ("\r", "\\r"), ("\x1b", "\\e")):
        s = s.replace(raw, shown)
    return "'" + s


def token(v):
    if v is None:
        return "~"
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return "#%.17g" % v
    return text_token(v)


def guessed(field):
    """A field of a reader that gives only texts: empty, number or text."""
    if field == "":
        return ""
    if NUMBER.fullmatch(field):
        return token(float(field))
    return text_token(field)


def emit(rows):
    for row in rows:
        print("\t".join(row))


def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(1)


def read_delimited(path, delimiter, bom):
    with open(path, "rb") as f:
        data = f.read()
    if bom != data.startswith(b"\xef\xbb\xbf"):
        fail("byte-order mark " + ("missing" if bom else "unexpected"))
    text = data.decode("utf-8-sig")
    emit([[guessed(c) for c in row] for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)])


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doctype = False
        self.charset = None
        self.title = None
        self.tables = 0
        self.sections = []
        self.rows = []
        self.cell = None
        self.in_title = False

    def handle_decl(self, decl):
        self.doctype = decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            self.charset = dict(attrs).get("charset")
        elif tag == "title":
            self.in_title, self.title = True, ""
        elif tag == "table":
            self.tables += 1
        elif tag in ("thead", "tbody"):
            self.sections.append(tag)
        elif tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag in ("td", "th"):
            self.rows[-1].append(text_token(self.cell) if self.cell else "")
            self.cell = None

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.cell is not None:
            self.cell += data


def read_html(path):
    p = TableParser()
    with open(path, encoding="utf-8", newline="") as f:
        # An HTML parser reads every line break as LF before it tokenises.
        p.feed(f.read().replace("\r\n", "\n").replace("\r", "\n"))
    p.close()
    if not p.doctype:
        fail("no <!DOCTYPE html>")
    if (p.charset or "").lower() != "utf-8":
        fail("no <meta charset=utf-8>")
    if p.tables != 1 or p.sections[-1:] != ["tbody"]:
        fail("expected one table ending in tbody, got %d tables, sections %r" % (p.tables, p.sections))
    print(text_token(p.title or ""))
    emit(p.rows)


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def read_sql(path, table, columns):
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "load.db")
        script = "CREATE TABLE %s (%s);\n.bail on\n.read '%s'\n" % (
            quoted(table), ", ".join(quoted(c) for c in columns), path)
        run = subprocess.run(["sqlite3", db], input=script.encode(), capture_output=True)
        if run.returncode != 0 or run.stderr:
            fail("sqlite3 failed: " + run.stderr.decode(errors="replace"))
        con = sqlite3.connect(db)
        rows = con.execute("SELECT * FROM %s ORDER BY rowid" % quoted(table)).fetchall()
        con.close()
    emit([[token(v) for v in row] for row in rows])


def read_soffice(path, import_filter):
    # Quote every text cell and write numbers in full, so the CSV keeps the types.
    out_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false"
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        infilter = ["--infilter=" + import_filter] if import_filter else []
        run = subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                              "--headless"] + infilter + ["--convert-to", out_filter, "--outdir", tmp, path],
                             capture_output=True, env=env, timeout=120)
        out = os.path.join(tmp, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if run.returncode != 0 or not os.path.exists(out):
            fail("soffice failed: " + run.stdout.decode(errors="replace") + run.stderr.decode(errors="replace"))
        with open(out, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f, quoting=csv.QUOTE_NONNUMERIC))
    emit([["" if v == "" else token(v) for v in row] for row in rows])


def read_gnumeric(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.csv")
        run = subprocess.run(["ssconvert", path, out], capture_output=True, timeout=120)
        if run.returncode != 0 or not os.path.exists(out):
            fail("ssconvert failed: " + run.stderr.decode(errors="replace"))
        with open(out, encoding="utf-8", newline="") as f:
            emit([[guessed(c) for c in row] for row in csv.reader(f)])


def main(argv):
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    kind, path = argv[1], argv[2]
    readers = {
        "csv": lambda: read_delimited(path, ",", True),
        "txt": lambda: read_delimited(path, "\t", False),
        "html": lambda: read_html(path),
        "sql": lambda: read_sql(path, argv[3], argv[4:]),
        "soffice": lambda: read_soffice(path, argv[3] if len(argv) > 3 else None),
        "gnumeric": lambda: read_gnumeric(path),
    }
    readers[kind]()


if __name__ == "__main__":
    main(sys.argv)
