#!/usr/bin/env python3
"""Reads back the files of the save writers' fuzz test and compares each with
the table it was saved from, cell by cell, by what its save type carries.

    fuzz_readback.py MANIFEST [--sample N]

MANIFEST has one JSON object a line, one per file saved: "type", "file",
"title", "headings" (true or false), "names" (the heading texts) and "rows";
every text is the hex of its UTF-8 bytes. A cell is null, {"i": digits},
{"d": hex float, "x": its text in the file}, {"s": hex} or
{"t": [year, month, day, hour, minute, second]}.

Every file is read by the fast readers: Python's csv module (CSV, TXT),
html.parser (HTM), the sqlite3 shell (SQL), xlrd (XLS), dbfread (DBF), libwmf's
wmf2svg (WMF), the XLSX reader of this folder and this file's own readers of DIF, SYLK and the 1-2-3 records
(WKS, WK1), which take each format as its published layout has it. A
picture with a text longer than wmf2svg draws is rendered by LibreOffice.
With --sample N the first N files of DIF, SYLK, WKS, WK1 and WMF are also
read by LibreOffice (converted to XLS or SVG in one start per type, the XLS
read by xlrd) and those of SYLK, WKS and WK1 by gnumeric (its own XML). gnumeric is left out of DIF,
whose strings it parses as input ("123" becomes a number), and of SYLK files
with texts beyond ASCII, which it decodes as Latin-1 (the format names no
character set; the files are UTF-8, as LibreOffice reads them). LibreOffice's
1-2-3 import keeps 8 significant digits of a number and rounds a date-time
to its day, so its numbers there are compared to 8 digits and its dates by day.

Prints "DIFF TYPE FILE READER: why" for every file that reads back different
and then "checked N files, M reads".
"""
import csv
import datetime
import io
import json
import os
import re
import sqlite3
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import dbfread
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lotus_readers  # noqa: E402
import text_readers  # noqa: E402
import wmf_texts  # noqa: E402
import xlsx_read  # noqa: E402

EXACT_LIMIT = 1 << 53
EPOCH = datetime.datetime(1899, 12, 30)


class Differs(Exception):
    pass


# --- the saved table ---------------------------------------------------------

def text_of(hexed):
    return bytes.fromhex(hexed).decode("utf-8", "surrogateescape")


class Cell:
    """A saved cell: kind is None, "i", "d", "s" or "t"."""

    def __init__(self, raw):
        self.kind = None if raw is None else next(iter(raw))
        if self.kind == "i":
            self.value = int(raw["i"])
        elif self.kind == "d":
            self.value = float.fromhex(raw["d"])
            self.text = raw["x"]
        elif self.kind == "s":
            self.value = text_of(raw["s"])
        elif self.kind == "t":
            self.value = tuple(raw["t"])

    def calendar(self):
        """The date as a datetime when it is a day of the calendar, else None."""
        try:
            return datetime.datetime(*self.value)
        except (ValueError, OverflowError):
            return None

    def iso(self):
        y, m, d, hh, mm, ss = self.value
        day = "%04d-%02d-%02d" % (y, m, d)
        return day + (" %02d:%02d:%02d" % (hh, mm, ss) if (hh or mm or ss) else "")


def serial(moment):
    delta = moment - EPOCH
    return float(delta.days) + delta.seconds / 86400.0


def number_text(cell):
    return str(cell.value) if cell.kind == "i" else cell.text


# --- what a reader may give for a cell ----------------------------------------
# A want is a list of acceptable forms: ("empty",) (nothing or the empty
# text), ("null",), ("n", x), ("ntext", x) (a text that reads as x),
# ("s", text), ("serial", x) (a date's serial), ("day", date). A read cell is
# None (nothing there), ("null",), ("n", x), ("s", text), ("serial", x) or
# ("day", date).

def same_number(a, b, digits=None):
    if digits:
        return a == b or ("%.*g" % (digits, a)) == ("%.*g" % (digits, b))
    return a == b


def same_serial(a, b, digits=None):
    # LibreOffice's 1-2-3 import rounds a date-time to the nearest day.
    return round(a) == round(b) if digits else a == b


NUMBER = re.compile(r"[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")


def matches(want, got, digits=None):
    for form in want:
        kind = form[0]
        if kind == "empty" and (got is None or got == ("s", "")):
            return True
        if kind == "null" and got == ("null",):
            return True
        if got is None:
            continue
        if kind == "n" and got[0] == "n" and same_number(form[1], got[1], digits):
            return True
        if kind == "ntext" and got[0] == "s" and NUMBER.fullmatch(got[1]):
            read = int(got[1]) if isinstance(form[1], int) and re.fullmatch(r"-?[0-9]+", got[1]) else float(got[1])
            if read == form[1]:
                return True
        if kind == "s" and got == ("s", form[1]):
            return True
        if kind == "second" and got[0] in ("serial", "n") and round(form[1] * 86400) == round(got[1] * 86400):
            return True
        if kind == "serial" and got[0] in ("serial", "n") and same_serial(form[1], got[1], digits):
            return True
        if kind == "day" and got == ("day", form[1]):
            return True
    return False


def delimited_want(cell):
    if cell.kind is None:
        return [("empty",)]
    if cell.kind in ("i", "d"):
        return [("ntext", cell.value)]
    if cell.kind == "t":
        return [("s", cell.iso())]
    return [("empty",)] if cell.value == "" else [("s", cell.value)]


def html_want(cell):
    if cell.kind == "s":
        s = cell.value.replace("\r\n", "\n").replace("\r", "\n")
        return [("empty",)] if s == "" else [("s", s)]
    return delimited_want(cell)


def sql_want(cell):
    if cell.kind is None:
        return [("null",)]
    if cell.kind in ("i", "d"):
        return [("n", cell.value)]
    if cell.kind == "t":
        return [("s", cell.iso())]
    return [("s", cell.value)]


def sheet_want(cell):
    """A sheet's cell: a whole number past 2^53 is the text of its digits."""
    if cell.kind == "i" and abs(cell.value) > EXACT_LIMIT:
        return [("s", str(cell.value))]
    if cell.kind in ("i", "d"):
        return [("n", cell.value)]
    if cell.kind == "t":
        return [("s", cell.iso())]
    if cell.kind is None:
        return [("empty",)]
    return [("empty",)] if cell.value == "" else [("s", cell.value)]


def dif_want(cell):
    # LibreOffice reads a subnormal number in DIF as 0 and in 1-2-3 as
    # nothing: those writers write its text.
    if cell.kind == "d" and cell.value != 0 and abs(cell.value) < sys.float_info.min:
        return [("s", cell.text)]
    return sheet_want(cell)


sylk_want = sheet_want


def sheet_date_want(cell, lowest):
    moment = cell.calendar()
    if moment is not None and moment >= lowest:
        return [("serial", serial(moment))]
    return [("s", cell.iso())]


def xls_want(cell):
    if cell.kind == "t":
        return sheet_date_want(cell, datetime.datetime(1900, 3, 1))
    return sheet_want(cell)


def xlsx_want(cell):
    # A decimal that needs 17 significant digits is the text of them.
    if cell.kind == "d":
        return [("n", cell.value), ("ntext", cell.value)]
    # A date-time serial is a fraction of a day, a microsecond at most off: the same second.
    return [("second",) + f[1:] if f[0] == "serial" else f for f in xls_want(cell)]


def lotus_want(cell):
    return xls_want(cell) if cell.kind == "t" else dif_want(cell)


def dbf_want(cell):
    # Field types follow the column's cells, so a value may come back typed or as its text.
    if cell.kind is None:
        return [("empty",)]
    if cell.kind in ("i", "d"):
        return [("n", cell.value), ("ntext", cell.value)]
    if cell.kind == "t":
        moment = cell.calendar()
        forms = [("s", cell.iso())]
        if moment is not None and moment.time() == datetime.time(0):
            forms.append(("day", moment.date()))
        return forms
    # Readers strip the blanks that pad a character field (and NULs after them).
    s = cell.value.rstrip(" \0")
    return [("empty",)] if s == "" else [("s", s)]


# --- the readers ------------------------------------------------------------------

def read_delimited(path, delimiter, bom):
    with open(path, "rb") as f:
        data = f.read()
    if bom != data.startswith(b"\xef\xbb\xbf"):
        raise Differs("byte-order mark " + ("missing" if bom else "unexpected"))
    text = data.decode("utf-8")[1 if bom else 0:]
    return [[("s", c) for c in row] for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)]


class TableParser(text_readers.TableParser):
    """The cells as this file's reads give them, not as tokens."""

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(("s", self.cell))
            self.cell = None
        else:
            super().handle_endtag(tag)


def read_html(path, entry):
    p = TableParser()
    with open(path, encoding="utf-8", newline="") as f:
        p.feed(f.read().replace("\r\n", "\n").replace("\r", "\n"))
    p.close()
    title = entry["title"].replace("\r\n", "\n").replace("\r", "\n") or "Table"
    if p.title != title:
        raise Differs("title %r for %r" % (p.title, title))
    return p.rows


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def read_sql(path, entry):
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "load.db")
        script = "CREATE TABLE %s (%s);\n.bail on\n.read '%s'\n" % (
            quoted(entry["title"]), ", ".join(quoted(text_of(c)) for c in entry["names"]), path.replace("'", "''"))
        run = subprocess.run(["sqlite3", db], input=script.encode("utf-8", "surrogateescape"), capture_output=True)
        if run.returncode != 0 or run.stderr:
            raise Differs("sqlite3 failed: " + run.stderr.decode(errors="replace"))
        con = sqlite3.connect(db)
        con.text_factory = lambda b: b.decode("utf-8", "surrogateescape")
        rows = con.execute("SELECT * FROM %s ORDER BY rowid" % quoted(entry["title"])).fetchall()
        con.close()

    def cell(v):
        if v is None:
            return ("null",)
        return ("n", v) if isinstance(v, (int, float)) else ("s", v)
    return [[cell(v) for v in row] for row in rows]


def dif_string(line):
    if len(line) >= 2 and line[0] == '"' and line[-1] == '"':
        return line[1:-1].replace('""', '"')
    return line


def read_dif(path, entry):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    if lines[-1] != "":
        raise Differs("the file does not end in CRLF")
    pos, header = 0, {}
    while True:
        topic, number, string = lines[pos:pos + 3]
        pos += 3
        header[topic] = (int(number.split(",")[1]), dif_string(string))
        if topic == "DATA":
            break
    rows = []
    while True:
        kind, number = lines[pos].split(",", 1)
        indicator = lines[pos + 1]
        pos += 2
        if kind == "-1":
            if indicator == "EOD":
                break
            if indicator != "BOT":
                raise Differs("directive " + indicator)
            rows.append([])
        elif kind == "0":
            if indicator != "V":
                raise Differs("number indicator " + indicator)
            rows[-1].append(("n", int(number) if re.fullmatch(r"-?[0-9]+", number) else float(number)))
        elif kind == "1":
            rows[-1].append(("s", dif_string(indicator)))
        else:
            raise Differs("data type " + kind)
    if lines[pos:] != [""]:
        raise Differs("lines after EOD")
    if header["TABLE"][1] != entry["title"]:
        raise Differs("title %r" % header["TABLE"][1])
    if header["VECTORS"][0] != len(entry["names"]) or header["TUPLES"][0] != len(rows):
        raise Differs("VECTORS %d, TUPLES %d for %d rows" % (header["VECTORS"][0], header["TUPLES"][0], len(rows)))
    return rows


def sylk_fields(record):
    fields, field, i = [], "", 0
    while i < len(record):
        if record[i] == ";":
            if record[i + 1:i + 2] == ";":
                field += ";"
                i += 2
                continue
            fields.append(field)
            field = ""
        else:
            field += record[i]
        i += 1
    return fields + [field]


def read_sylk(path, entry):
    with open(path, "rb") as f:
        records = f.read().decode("utf-8").split("\r\n")
    if records[-2:] != ["E", ""] or not records[0].startswith("ID;"):
        raise Differs("no ID record first or E record last")
    cells = {}
    for record in records[1:-2]:
        fields = sylk_fields(record)
        if fields[0] == "B":
            continue
        if fields[0] != "C":
            raise Differs("record " + record[:20])
        f = {x[0]: x[1:] for x in fields[1:]}
        value = f["K"]
        if value.startswith('"'):
            if not value.endswith('"') or len(value) < 2:
                raise Differs("unterminated text " + value[:20])
            got = ("s", value[1:-1])
        else:
            got = ("n", int(value) if re.fullmatch(r"-?[0-9]+", value) else float(value))
        cells[(int(f["Y"]) - 1, int(f["X"]) - 1)] = got
    return cells


def read_lotus(path, entry):
    with open(path, "rb") as f:
        data = f.read()
    pos, cells, version = 0, {}, None
    while pos < len(data):
        op, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if op == 0x00:
            version = struct.unpack_from("<H", body)[0]
        elif op == 0x01:
            break
        elif op in (0x0D, 0x0E, 0x0F):
            fmt, col, row = struct.unpack_from("<BHH", body)
            if op == 0x0D:
                got = ("n", struct.unpack_from("<h", body, 5)[0])
            elif op == 0x0E:
                x = struct.unpack_from("<d", body, 5)[0]
                got = ("serial", x) if fmt == 0xF2 else ("n", x)
            else:
                if body[-1:] != b"\0":
                    raise Differs("label without its closing zero")
                got = ("s", body[6:-1].decode("cp437"))
            cells[(row, col)] = got
    if pos != len(data):
        raise Differs("bytes after EOF")
    if version != {"WKS": 0x0404, "WK1": 0x0406}[entry["type"]]:
        raise Differs("version %r" % version)
    return cells


def read_xls(path, entry):
    book = xlrd.open_workbook(path)
    rows = []
    for sheet in book.sheets():
        first = 1 if rows and entry["headings"] else 0  # later sheets repeat the heading row
        for r in range(first, sheet.nrows):
            rows.append([xls_cell(c) for c in sheet.row(r)])
    return rows


def xls_cell(c):
    if c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if c.ctype == xlrd.XL_CELL_NUMBER:
        return ("n", c.value)
    if c.ctype == xlrd.XL_CELL_DATE:
        return ("serial", c.value)
    if c.ctype == xlrd.XL_CELL_TEXT:
        return ("s", c.value)
    return ("?", c.value)


def read_xlsx(path, entry):
    book = xlsx_read.Book(path)
    rows = []
    for _, target in book.sheets:
        cells = {}
        for row in book.sheet(target).iterfind("m:sheetData/m:row", xlsx_read.NS):
            for c in row.iterfind("m:c", xlsx_read.NS):
                cells[(int(row.get("r")) - 1, xlsx_read.column_index(c.get("r")))] = xlsx_cell(book, c)
        sheet = grid({k: v for k, v in cells.items() if v is not None})
        rows += sheet[1:] if rows and entry["headings"] else sheet  # later sheets repeat the heading row
    return rows


def xlsx_cell(book, c):
    kind = c.get("t", "n")
    if kind == "inlineStr":
        return ("s", xlsx_read.text_of(c.find("m:is", xlsx_read.NS)))
    v = c.find("m:v", xlsx_read.NS)
    if v is None:
        return None
    if kind == "s":
        return ("s", book.shared[int(v.text)])
    if kind == "str":
        return ("s", xlsx_read.unescape(v.text or ""))
    value = float(v.text)
    return ("serial", value) if xlsx_read.is_date_format(book.format_of(c)) else ("n", value)


def read_dbf(path, entry):
    table = dbfread.DBF(path, char_decode_errors="strict", load=True)

    def cell(v):
        if v is None:
            return None
        if isinstance(v, (int, float)):
            return ("n", v)
        if isinstance(v, datetime.date):
            return ("day", v)
        return ("s", v)
    return [[cell(v) for v in record.values()] for record in table.records]


def grid(cells):
    if not cells:
        return []
    rows = max(r for r, _ in cells) + 1
    cols = max(c for _, c in cells) + 1
    return [[cells.get((r, c)) for c in range(cols)] for r in range(rows)]


# --- comparing ---------------------------------------------------------------------

def heading_want(name):
    return [("empty",)] if name == "" else [("s", name)]


def compare(entry, rows, want, headings=True, digits=None):
    expected = [[Cell(c) for c in row] for row in entry["rows"]]
    names = headings_of(entry)
    wants = []
    if headings and entry["headings"]:
        wants.append([heading_want(n) for n in names])
    wants += [[want(c) for c in row] for row in expected]
    # Readers of sheets do not count trailing empty rows and columns.
    width = len(names)
    rows = [list(r) + [None] * (width - len(r)) for r in rows]
    while len(rows) > len(wants) and all(c is None for c in rows[-1]):
        rows.pop()
    if len(rows) > len(wants) or any(not matches(w, None) for row in wants[len(rows):] for w in row):
        raise Differs("%d rows read for %d" % (len(rows), len(wants)))
    for r, row_want in enumerate(wants):
        row = rows[r] if r < len(rows) else [None] * width
        if len(row) != width:
            raise Differs("row %d has %d cells for %d" % (r, len(row), width))
        for c, w in enumerate(row_want):
            if not matches(w, row[c], digits):
                raise Differs("row %d column %d: %r for %r" % (r, c, row[c], w))


def headings_of(entry):
    """The heading row: the column names made unique and non-empty."""
    return [text_of(n) for n in entry["names"]]


def drawn_texts(entry):
    texts = headings_of(entry) if entry["headings"] else []
    for row in entry["rows"]:
        for raw in row:
            c = Cell(raw)
            if c.kind in ("i", "d"):
                texts.append(number_text(c))
            elif c.kind == "t":
                texts.append(c.iso())
            elif c.kind == "s":
                texts.append(c.value)
    return sorted(t for t in texts if t)


# libwmf's wmf2svg leaves out a text record longer than this (LibreOffice
# draws it); such pictures are rendered by LibreOffice instead.
WMF2SVG_LONGEST = 100


def wmf2svg_reads(entry):
    return max((len(t) for t in drawn_texts(entry)), default=0) <= WMF2SVG_LONGEST


def check_wmf(entry, drawn):
    drawn, want = sorted(t for t in drawn if t), drawn_texts(entry)
    if drawn != want:
        missing = [t for t in want if t not in drawn]
        extra = [t for t in drawn if t not in want]
        raise Differs("not drawn %r, drawn instead %r" % (missing[:4], extra[:4]))


FAST = {
    "CSV": lambda e, p: compare(e, read_delimited(p, ",", True), delimited_want),
    "TXT": lambda e, p: compare(e, read_delimited(p, "\t", False), delimited_want),
    "HTM": lambda e, p: compare(e, read_html(p, e), html_want),
    "SQL": lambda e, p: compare(e, read_sql(p, e), sql_want, headings=False),
    "DIF": lambda e, p: compare(e, read_dif(p, e), dif_want),
    "SLK": lambda e, p: compare(e, grid(read_sylk(p, e)), sylk_want),
    "WKS": lambda e, p: compare(e, grid(read_lotus(p, e)), lotus_want),
    "WK1": lambda e, p: compare(e, grid(read_lotus(p, e)), lotus_want),
    "XLS": lambda e, p: compare(e, read_xls(p, e), xls_want),
    "XLSX": lambda e, p: compare(e, read_xlsx(p, e), xlsx_want),
    "DBF": lambda e, p: compare(e, read_dbf(p, e), dbf_want, headings=False),
}


def wmf2svg(path):
    with tempfile.TemporaryDirectory() as tmp:
        return wmf_texts.wmf2svg_texts(path, tmp)


def libreoffice_svg(paths, tmp):
    """Renders the pictures to SVG in one LibreOffice start; the texts of each."""
    out = os.path.join(tmp, "svg")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                    "--convert-to", "svg", "--outdir", out] + paths, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    texts = {}
    for p in paths:
        svg = os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".svg")
        if os.path.exists(svg):
            root = ET.parse(svg).getroot()
            texts[p] = ["".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")]
    return texts

SAMPLE_WANT = {"DIF": dif_want, "SLK": sylk_want, "WKS": lotus_want, "WK1": lotus_want}


def libreoffice_xls(paths, tmp, infilter=None):
    """Converts the files to XLS in one LibreOffice start; the XLS of each.
    The files are of one type: their names differ only in the extension."""
    out = os.path.join(tmp, "lo" + os.path.splitext(paths[0])[1] if paths else "none")
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    args = ["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"), "--headless"]
    args += ["--infilter=" + infilter] if infilter else []
    subprocess.run(args + ["--convert-to", "xls", "--outdir", out] + paths, env=env, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {p: os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".xls") for p in paths}


def read_libreoffice(entry, xls):
    if not os.path.exists(xls):
        raise Differs("LibreOffice did not convert it")
    return read_xls(xls, dict(entry, headings=False))


def read_gnumeric(path):
    cells = {}
    for at, (kind, text, dated) in lotus_readers.gnumeric_cells(path).items():
        if kind == "40":
            cells[at] = ("serial" if dated else "n", float(text))
        else:
            cells[at] = ("s", text) if kind == "60" else ("?" + (kind or ""), text)
    return cells


def ascii_only(entry):
    texts = [entry["title"]] + [text_of(n) for n in entry["names"]]
    texts += [Cell(c).value for row in entry["rows"] for c in row if c and "s" in c]
    return all(t.isascii() for t in texts)


def main(argv):
    manifest = argv[1]
    sample = int(argv[argv.index("--sample") + 1]) if "--sample" in argv else 0
    with open(manifest, encoding="utf-8") as f:
        entries = [json.loads(line) for line in f if line.strip()]
    for e in entries:
        e["title"] = text_of(e["title"])
    out, reads = [], 0

    def check(entry, reader, run):
        nonlocal reads
        reads += 1
        try:
            run()
        except Differs as why:
            out.append("DIFF %s %s %s: %s" % (entry["type"], entry["file"], reader, why))
        except Exception as why:  # a reader that cannot read the file at all
            out.append("DIFF %s %s %s: %s: %s" % (entry["type"], entry["file"], reader, type(why).__name__, why))

    pictures = [e for e in entries if e["type"] == "WMF"]
    for e in entries:
        if e["type"] == "WMF":
            if wmf2svg_reads(e):
                check(e, "wmf2svg", lambda: check_wmf(e, wmf2svg(e["file"])))
        else:
            check(e, "own" if e["type"] in ("DIF", "SLK", "WKS", "WK1") else "fast", lambda: FAST[e["type"]](e, e["file"]))
    drawn_by_libreoffice = [e for i, e in enumerate(pictures) if i < sample or not wmf2svg_reads(e)]
    if drawn_by_libreoffice:
        with tempfile.TemporaryDirectory() as tmp:
            texts = libreoffice_svg([e["file"] for e in drawn_by_libreoffice], tmp)
            for e in drawn_by_libreoffice:
                if e["file"] not in texts:
                    out.append("DIFF WMF %s libreoffice: not rendered" % e["file"])
                    continue
                check(e, "libreoffice", lambda: check_wmf(e, texts[e["file"]]))

    if sample:
        with tempfile.TemporaryDirectory() as tmp:
            picked = {t: [e for e in entries if e["type"] == t][:sample] for t in SAMPLE_WANT}
            converted = {}
            for t, chosen in picked.items():
                converted.update(libreoffice_xls([e["file"] for e in chosen], tmp, "DIF:76" if t == "DIF" else None))
            for t, chosen in picked.items():
                digits = 8 if t in ("WKS", "WK1") else None
                for e in chosen:
                    check(e, "libreoffice", lambda: compare(e, read_libreoffice(e, converted[e["file"]]),
                                                           SAMPLE_WANT[t], digits=digits))
                    if t == "DIF" or (t == "SLK" and not ascii_only(e)):
                        continue
                    check(e, "gnumeric", lambda: compare(e, grid(read_gnumeric(e["file"])), SAMPLE_WANT[t]))
    out.append("checked %d files, %d reads" % (len(entries), reads))
    sys.stdout.reconfigure(encoding="utf-8", errors="backslashreplace", newline="\n")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
