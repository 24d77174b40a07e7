#!/usr/bin/env python3
"""Reads an Excel 97-2003 workbook with xlrd and prints what it saw:

    warning<TAB>TEXT   each line xlrd logged (it logs the faults it tolerates)
    sheet<TAB>NAME     before the rows of each sheet, in workbook order

then one line per row in the tokens of xls_tokens.py.

    xls_read.py FILE layout

prints instead, per sheet, "sheet<TAB>NAME", "widths" and the width of each
column in whole characters, and "dates" and the number format of each date
cell, as xlsx_read.py does.
"""
import datetime
import io
import sys

import xlrd

from xls_tokens import emit, number_token, text_token


def date_token(serial, datemode):
    moment = xlrd.xldate_as_datetime(serial, datemode) + datetime.timedelta(milliseconds=500)
    moment = moment.replace(microsecond=0)
    midnight = moment.time() == datetime.time(0)
    return "@" + moment.strftime("%Y-%m-%d" if midnight else "%Y-%m-%d %H:%M:%S")


def token(cell, datemode):
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return "~"
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return number_token(cell.value)
    if cell.ctype == xlrd.XL_CELL_DATE:
        return date_token(cell.value, datemode)
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return text_token(cell.value)
    return "?%r" % (cell.value,)


def layout(book, sheet):
    widths = [str(sheet.colinfo_map[c].width // 256) if c in sheet.colinfo_map else "-" for c in range(sheet.ncols)]
    dates = [book.format_map[book.xf_list[cell.xf_index].format_key].format_str
             for r in range(sheet.nrows) for cell in sheet.row(r) if cell.ctype == xlrd.XL_CELL_DATE]
    return ["widths\t" + "\t".join(widths), "dates\t" + "\t".join(dates)]


def main(argv):
    log = io.StringIO()
    with_layout = len(argv) > 2 and argv[2] == "layout"
    book = xlrd.open_workbook(argv[1], logfile=log, formatting_info=with_layout)
    out = ["warning\t" + line for line in log.getvalue().splitlines() if line.strip()]
    for sheet in book.sheets():
        out.append("sheet\t" + sheet.name)
        if with_layout:
            out.extend(layout(book, sheet))
            continue
        for r in range(sheet.nrows):
            out.append("\t".join(token(c, book.datemode) for c in sheet.row(r)))
    emit(out)


if __name__ == "__main__":
    main(sys.argv)
