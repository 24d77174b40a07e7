"""The canonical cell tokens the reader scripts of binary_xls_dbf_test.cpp
print: "~" empty or null, "#" and a number as %.17g, "@" and a date as
YYYY-MM-DD (with " HH:MM:SS" when it has a time of day), "'" and a text with
backslash, tab, LF and CR written as \\\\, \\t, \\n and \\r. Cells are
separated by a tab, rows by LF.
"""
import sys


def text_token(s):
    for raw, shown in (("\\", "\\\\"), ("\t", "\\t"), ("\n", "\\n"), ("\r", "\\r")):
        s = s.replace(raw, shown)
    return "'" + s


def number_token(v):
    return "#%.17g" % v


def emit(lines):
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    print("\n".join(lines))
