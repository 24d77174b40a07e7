#!/usr/bin/env python3
"""Reads an Excel 2007 workbook with Python's own zipfile and XML parsers and
prints what it holds, as xls_read.py does for the older type:

    sheet<TAB>NAME     before the rows of each sheet, in workbook order

then one line per row (up to the last that has a cell) in the tokens of
xls_tokens.py, every row as wide as the sheet's widest. A number whose cell
format is a date format is a date.

    xlsx_read.py FILE layout

prints instead, per sheet, "sheet<TAB>NAME", "widths" and the width of each
column in whole characters, and "dates" and the number format of each date cell.
"""
import datetime
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

from xls_tokens import emit, number_token, text_token

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
BUILT_IN_DATES = {14: "m/d/yyyy", 22: "m/d/yyyy h:mm"}
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescape(s):
    return ESCAPE.sub(lambda m: chr(int(m[1], 16)), s)


def text_of(element):
    return unescape("".join(t.text or "" for t in element.iter("{%s}t" % NS["m"])))


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref)[0]
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def date_token(serial):
    moment = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=serial, milliseconds=500)
    moment = moment.replace(microsecond=0)
    midnight = moment.time() == datetime.time(0)
    return "@" + moment.strftime("%Y-%m-%d" if midnight else "%Y-%m-%d %H:%M:%S")


def is_date_format(code):
    code = re.sub(r'"[^"]*"|\[[^\]]*\]', "", code)
    return any(ch in code for ch in "dy")


class Book:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        self.shared = []
        if "xl/sharedStrings.xml" in self.zip.namelist():
            root = ET.fromstring(self.zip.read("xl/sharedStrings.xml"))
            self.shared = [text_of(si) for si in root.findall("m:si", NS)]
        styles = ET.fromstring(self.zip.read("xl/styles.xml"))
        codes = dict(BUILT_IN_DATES)
        for f in styles.iterfind("m:numFmts/m:numFmt", NS):
            codes[int(f.get("numFmtId"))] = f.get("formatCode")
        self.formats = [codes.get(int(xf.get("numFmtId", "0")), "General")
                        for xf in styles.iterfind("m:cellXfs/m:xf", NS)]
        rels = ET.fromstring(self.zip.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.iterfind("p:Relationship", NS)}
        workbook = ET.fromstring(self.zip.read("xl/workbook.xml"))
        self.sheets = []
        for s in workbook.iterfind("m:sheets/m:sheet", NS):
            target = targets[s.get("{%s}id" % NS["r"])].lstrip("/")
            self.sheets.append((s.get("name"), target if target.startswith("xl/") else "xl/" + target))

    def format_of(self, cell):
        return self.formats[int(cell.get("s", "0"))]

    def token(self, cell):
        kind = cell.get("t", "n")
        if kind == "inlineStr":
            return text_token(text_of(cell.find("m:is", NS)))
        v = cell.find("m:v", NS)
        if v is None:
            return "~"
        if kind == "s":
            return text_token(self.shared[int(v.text)])
        if kind == "str":
            return text_token(unescape(v.text or ""))
        if kind == "b":
            return number_token(float(v.text))
        value = float(v.text)
        return date_token(value) if is_date_format(self.format_of(cell)) else number_token(value)

    def sheet(self, target):
        return ET.fromstring(self.zip.read(target))


def cells(book, target):
    """The sheet's rows as lists of tokens."""
    rows = {}
    width = 0
    for row in book.sheet(target).iterfind("m:sheetData/m:row", NS):
        r = int(row.get("r")) - 1
        for c in row.iterfind("m:c", NS):
            col = column_index(c.get("r"))
            token = book.token(c)
            if token != "~":
                rows.setdefault(r, {})[col] = token
                width = max(width, col + 1)
    if not rows:
        return []
    return [[rows.get(r, {}).get(c, "~") for c in range(width)] for r in range(max(rows) + 1)]


def layout(book, target):
    sheet = book.sheet(target)
    widths = {}
    for col in sheet.iterfind("m:cols/m:col", NS):
        for c in range(int(col.get("min")), int(col.get("max")) + 1):
            widths[c] = col.get("width")
    out = ["widths\t" + "\t".join("%d" % float(widths[c]) if c in widths else "-" for c in range(1, max(widths, default=0) + 1))]
    dates = [book.format_of(c) for c in sheet.iter("{%s}c" % NS["m"])
             if c.get("t", "n") == "n" and is_date_format(book.format_of(c))]
    out.append("dates\t" + "\t".join(dates))
    return out


def main(argv):
    book = Book(argv[1])
    out = []
    for name, target in book.sheets:
        out.append("sheet\t" + name)
        if len(argv) > 2 and argv[2] == "layout":
            out.extend(layout(book, target))
        else:
            out.extend("\t".join(row) for row in cells(book, target))
    emit(out)


if __name__ == "__main__":
    main(sys.argv)
