#!/usr/bin/env python3
"""Renders a Windows Metafile with a real renderer and prints every text the
rendering draws, one a line (backslash, tab and LF as \\\\, \\t, \\n).

    wmf_texts.py wmf2svg FILE    libwmf's wmf2svg
    wmf_texts.py soffice FILE    LibreOffice headless (Draw), to SVG

wmf2svg copies the bytes of the text records into the SVG as they are,
neither escaped nor re-encoded, so its output is read as Windows-1252 text,
not as XML. A renderer that fails exits non-zero.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def token(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def wmf2svg_texts(path, tmp):
    svg = os.path.join(tmp, "picture.svg")
    subprocess.run(["wmf2svg", "-o", svg, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(svg, "rb") as f:
        drawn = f.read().decode("cp1252")
    return re.findall(r"\n\t>(.*?)</text>\n", drawn)


def soffice_texts(path, tmp):
    out = os.path.join(tmp, "out")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                    "--convert-to", "svg", "--outdir", out, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    svg = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".svg")
    if not os.path.exists(svg):
        sys.exit("LibreOffice did not render " + path)
    root = ET.parse(svg).getroot()
    return ["".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")]


def main():
    renderer, path = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        texts = {"wmf2svg": wmf2svg_texts, "soffice": soffice_texts}[renderer](path, tmp)
    sys.stdout.buffer.write("".join(token(t) + "\n" for t in texts).encode("utf-8"))


if __name__ == "__main__":
    main()
