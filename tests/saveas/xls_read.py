#!/usr/bin/env python3
"""Reads an Excel 97-2003 workbook with xlrd and prints what it saw:

    warning<TAB>TEXT   each line xlrd logged (it logs the faults it tolerates)
    sheet<TAB>NAME     before the rows of each sheet, in workbook order

then one line per row in the tokens of xls_tokens.py.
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


def main(path):
    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log)
    out = ["warning\t" + line for line in log.getvalue().splitlines() if line.strip()]
    for sheet in book.sheets():
        out.append("sheet\t" + sheet.name)
        for r in range(sheet.nrows):
            out.append("\t".join(token(c, book.datemode) for c in sheet.row(r)))
    emit(out)


if __name__ == "__main__":
    main(sys.argv[1])
