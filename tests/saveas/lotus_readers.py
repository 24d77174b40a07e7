#!/usr/bin/env python3
"""Reads 1-2-3 worksheets (WKS, WK1) back with real spreadsheet readers and
prints the cells each one saw, for the writer tests to compare.

    lotus_readers.py gnumeric FILE       gnumeric's ssconvert, through its own XML format
    lotus_readers.py soffice FILE...     LibreOffice headless, through flat ODS (one start for all files)

For each file: a line "== NAME", then one line per sheet row, cells separated
by a tab, every row as wide as the widest. A cell is "~" (empty), "#" and the
number as %.17g (%.8g from LibreOffice), "@" and the date-time as YYYY-MM-DD HH:MM:SS for a number
in a date format, or "'" and the text with backslash, tab and LF written as
\\\\, \\t and \\n.
"""
import datetime
import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def text_token(s):
    return "'" + s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def date_token(dt):
    return "@" + dt.strftime("%Y-%m-%d %H:%M:%S")


def serial_date(serial):
    # Both readers count days from 30 December 1899 from March 1900 on.
    day = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=serial)
    return day.replace(microsecond=0) + datetime.timedelta(seconds=round(day.microsecond / 1e6))


def print_grid(name, cells):
    print("== " + name)
    if not cells:
        return
    rows = max(r for r, _ in cells) + 1
    cols = max(c for _, c in cells) + 1
    for r in range(rows):
        print("\t".join(cells.get((r, c), "~") for c in range(cols)))


DATE_FORMAT = re.compile(r"[dmy]")


def gnumeric_cells(path):
    """The cells gnumeric reads from path: (row, col) -> (ValueType, text, in a date format)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "sheet.gnumeric")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax", path, out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with gzip.open(out) as f:
            root = ET.parse(f).getroot()
    gnm = "{http://www.gnumeric.org/v10.dtd}"
    # A cell's number format is that of the style region holding it.
    regions = []
    for region in root.iter(gnm + "StyleRegion"):
        style = region.find(gnm + "Style")
        bounds = [int(region.get(k)) for k in ("startCol", "startRow", "endCol", "endRow")]
        regions.append((bounds, style.get("Format") if style is not None else ""))

    def number_format(r, c):
        for (c0, r0, c1, r1), fmt in regions:
            if c0 <= c <= c1 and r0 <= r <= r1:
                return fmt
        return ""

    cells = {}
    for cell in root.iter(gnm + "Cell"):
        r, c = int(cell.get("Row")), int(cell.get("Col"))
        dated = bool(DATE_FORMAT.search(cell.get("ValueFormat") or number_format(r, c) or ""))
        cells[(r, c)] = (cell.get("ValueType"), cell.text or "", dated)
    return cells


def read_gnumeric(path):
    cells = {}
    for at, (kind, text, dated) in gnumeric_cells(path).items():
        if kind == "40":
            v = float(text)
            cells[at] = date_token(serial_date(v)) if dated else "#%.17g" % v
        elif kind == "60":
            cells[at] = text_token(text)
        else:
            cells[at] = "?" + (kind or "") + ":" + text
    print_grid(os.path.basename(path), cells)


NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def paragraph_text(p):
    parts = [p.text or ""]
    for child in p:
        if child.tag == q("text", "s"):
            parts.append(" " * int(child.get(q("text", "c"), "1")))
        elif child.tag == q("text", "tab"):
            parts.append("\t")
        elif child.tag == q("text", "line-break"):
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def fods_cell(cell):
    kind = cell.get(q("office", "value-type"))
    if kind is None:
        return None
    if kind in ("float", "percentage", "currency"):
        # LibreOffice's default import of these files (libwps) keeps 8 significant digits.
        return "#%.8g" % float(cell.get(q("office", "value")))
    if kind == "date":
        value = cell.get(q("office", "date-value"))
        return date_token(datetime.datetime.fromisoformat(value))
    if kind == "string":
        return text_token("\n".join(paragraph_text(p) for p in cell.findall("text:p", NS)))
    return "?" + kind


def read_fods(path):
    root = ET.parse(path).getroot()
    sheet = root.find(".//table:table", NS)
    cells = {}
    r = 0
    for row in sheet.iter(q("table", "table-row")):
        c = 0
        for cell in row:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            token = fods_cell(cell)
            if token is not None:
                for i in range(repeat):
                    cells[(r, c + i)] = token
            c += repeat
        r += int(row.get(q("table", "number-rows-repeated"), "1"))
    return cells


def read_soffice(paths):
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        out = os.path.join(tmp, "out")
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile, "--convert-to", "fods",
                        "--outdir", out] + paths, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for path in paths:
            base = os.path.splitext(os.path.basename(path))[0]
            print_grid(os.path.basename(path), read_fods(os.path.join(out, base + ".fods")))


def main():
    reader, paths = sys.argv[1], sys.argv[2:]
    if reader == "gnumeric":
        for path in paths:
            read_gnumeric(path)
    elif reader == "soffice":
        read_soffice(paths)
    else:
        sys.exit("unknown reader " + reader)


if __name__ == "__main__":
    main()
