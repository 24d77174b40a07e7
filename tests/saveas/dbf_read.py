#!/usr/bin/env python3
"""Reads a dBASE table with dbfread, which picks the text encoding from the
header's language driver mark, and prints what it saw:

    header<TAB>VERSION<TAB>LANGUAGE<TAB>YYYY-MM-DD    version byte and mark in hex, last update
    field<TAB>NAME<TAB>TYPE<TAB>LENGTH<TAB>DECIMALS   one line per field

then one line per record in the tokens of xls_tokens.py: "~" null,
"#" number, "@" date, "'" text.
"""
import sys

import dbfread

from xls_tokens import emit, number_token, text_token


def token(v):
    if v is None:
        return "~"
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return number_token(v)
    if hasattr(v, "isoformat"):
        return "@" + v.isoformat()
    return text_token(v)


def main(path):
    table = dbfread.DBF(path, char_decode_errors="strict", load=True)
    h = table.header
    updated = "%04d-%02d-%02d" % (1900 + h.year, h.month, h.day)
    out = ["header\t0x%02x\t0x%02x\t%s" % (h.dbversion, h.language_driver, updated)]
    for f in table.fields:
        out.append("field\t%s\t%s\t%d\t%d" % (f.name, f.type, f.length, f.decimal_count))
    for record in table.records:
        out.append("\t".join(token(v) for v in record.values()))
    if table.deleted:
        out.append("deleted\t%d" % len(table.deleted))
    emit(out)


if __name__ == "__main__":
    main(sys.argv[1])
