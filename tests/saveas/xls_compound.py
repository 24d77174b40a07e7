#!/usr/bin/env python3
"""Reads the "Workbook" stream of a compound file with xlrd's reader of the
format and compares it with the bytes it should hold.

    xls_compound.py FILE EXPECTED

Prints "same", or where the two differ; then each line the reader logged.
"""
import io
import sys

from xlrd.compdoc import CompDoc


def main(path, expected_path):
    log = io.StringIO()
    with open(path, "rb") as f:
        stream = CompDoc(f.read(), logfile=log).get_named_stream("Workbook")
    with open(expected_path, "rb") as f:
        expected = f.read()
    if stream == expected:
        print("same")
    else:
        at = next((i for i, (a, b) in enumerate(zip(stream, expected)) if a != b), min(len(stream), len(expected)))
        print("differs at byte %d: %d bytes read, %d expected" % (at, len(stream), len(expected)))
    for line in log.getvalue().splitlines():
        print("warning\t" + line)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
