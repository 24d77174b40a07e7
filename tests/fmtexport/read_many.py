#!/usr/bin/env python3
"""Reads many saved files in one run with the readers of tests/saveas/text_readers.py.

    read_many.py KIND FILE [ARGS..] -- KIND FILE [ARGS..] -- ...

Prints what text_readers.py prints for each file, each followed by a line "#=end".
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "saveas"))
import text_readers  # noqa: E402


def main(argv):
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    args = argv[1:]
    while args:
        end = args.index("--") if "--" in args else len(args)
        one, args = args[:end], args[end + 1:]
        text_readers.main(["text_readers.py"] + one)
        print("#=end", flush=True)


if __name__ == "__main__":
    main(sys.argv)
