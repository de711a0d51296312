#!/usr/bin/python3
"""Reads the print settings of sc5view's xlsx and ods outputs back with Python's zip and XML readers.

  check_print.py SC5VIEW EXAMPLES_DIR SCRATCH_DIR

Each sheet in the table below must print the same way in both files: US letter in the orientation
given, margins of 0.7 inches at the sides and 0.75 at the top and bottom, no header or footer; either fitted to one page wide (as many long as it needs) or at its own size with the
column letters and row numbers on every page.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

from readback import NS, q, report

XLSX = {"x": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}

# (example, sheet, orientation, fitted to the width, headings on every page). The printed widths, at 7
# points a character and 5 of padding a column: budget's second sheet 425 points (a portrait page holds
# 511.2), its first 520 (portrait at 98%); showcase's second 585 (portrait would take 87%; a landscape
# page holds 691.2); showcase's fourth 914,
# which would print at 76%, below the legible 80%; showcase's first has columns of 660 points but a
# 300-character text that runs on over the empty cells to its right; wide's 256 columns 8448.
CASES = [
    ("budget", 2, "portrait", True, False),
    ("budget", 1, "portrait", True, False),
    ("showcase", 2, "landscape", True, False),
    ("showcase", 4, "landscape", False, True),
    ("showcase", 1, "landscape", False, True),
    ("wide", 1, "landscape", False, True),
]
MARGINS = {"left": 0.7, "right": 0.7, "top": 0.75, "bottom": 0.75}
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def inches(text):
    check(text.endswith("in"), "a length %r not in inches" % text)
    return float(text[:-2])


def xlsx_setup(path, sheet):
    """What the worksheet says of its printing."""
    with zipfile.ZipFile(path) as z:
        ws = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % sheet))
    fit = ws.find("x:sheetPr/x:pageSetUpPr", XLSX)
    setup = ws.find("x:pageSetup", XLSX)
    options = ws.find("x:printOptions", XLSX)
    margins = ws.find("x:pageMargins", XLSX)
    fitted = fit is not None and fit.get("fitToPage") == "1"
    if fitted:
        # fitToWidth is left out when it is 1, its default; 0 pages long: as many as it needs.
        check(setup.get("fitToWidth", "1") == "1" and setup.get("fitToHeight") == "0",
              "%s sheet %d: fitted to %s x %s pages" % (path, sheet, setup.get("fitToWidth"), setup.get("fitToHeight")))
    else:
        check(setup.get("scale", "100") == "100", "%s sheet %d: scale %s" % (path, sheet, setup.get("scale")))
    return {
        "paper": (8.5, 11) if setup.get("paperSize", "1") == "1" else setup.get("paperSize"),
        "orientation": setup.get("orientation"),
        "fitted": fitted,
        "headings": options is not None and options.get("headings") == "1",
        "margins": {k: float(margins.get(k)) for k in MARGINS},
        "header or footer": ws.find("x:headerFooter", XLSX) is not None,
    }


def ods_setup(path, sheet):
    """What the table's style, its master page and the master page's layout say of its printing."""
    with zipfile.ZipFile(path) as z:
        content = ET.fromstring(z.read("content.xml"))
        styles = ET.fromstring(z.read("styles.xml"))
    table = next(t for t in content.iter(q("table:table")) if t.get(q("table:name")) == "Sheet%d" % sheet)
    table_style = next(s for s in content.iter(q("style:style")) if s.get(q("style:name")) == table.get(q("table:style-name")))
    master = next(m for m in styles.iter(q("style:master-page"))
                  if m.get(q("style:name")) == table_style.get(q("style:master-page-name")))
    layout = next(p for p in styles.iter(q("style:page-layout"))
                  if p.get(q("style:name")) == master.get(q("style:page-layout-name")))
    props = layout.find("style:page-layout-properties", NS)
    page = (inches(props.get(q("fo:page-width"))), inches(props.get(q("fo:page-height"))))
    orientation = props.get(q("style:print-orientation"))
    fitted = props.get(q("style:scale-to-X")) == "1"
    if not fitted:
        check(props.get(q("style:scale-to")) == "100%", "%s sheet %d: scale %s" % (path, sheet, props.get(q("style:scale-to"))))
    printed = (props.get(q("style:print")) or "").split()
    check("zero-values" in printed, "%s sheet %d: zero values not printed (%s)" % (path, sheet, printed))
    return {
        "paper": tuple(sorted(page)),
        "orientation": orientation if (orientation == "landscape") == (page[0] > page[1]) else "turned " + orientation,
        "fitted": fitted,
        "headings": "headers" in printed,
        "margins": {k: inches(props.get(q("fo:margin-" + k))) for k in MARGINS},
        # A master page that names no header or footer gets LibreOffice's own.
        "header or footer": any(master.find(part, NS) is None or master.find(part, NS).get(q("style:display")) != "false"
                                for part in ("style:header", "style:footer")),
    }


def main():
    sc5view, examples, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for book in sorted({c[0] for c in CASES}):
        for fmt in ("xlsx", "ods"):
            subprocess.run([sc5view, "--format", fmt, "-o", os.path.join(scratch, "%s.%s" % (book, fmt)),
                            os.path.join(examples, book + ".cal")], check=True)
    for book, sheet, orientation, fitted, headings in CASES:
        want = {"paper": (8.5, 11), "orientation": orientation, "fitted": fitted, "headings": headings,
                "margins": MARGINS, "header or footer": False}
        for fmt, read in (("xlsx", xlsx_setup), ("ods", ods_setup)):
            got = read(os.path.join(scratch, "%s.%s" % (book, fmt)), sheet)
            for key, value in want.items():
                check(got[key] == value, "%s.%s sheet %d: %s %r, not %r" % (book, fmt, sheet, key, got[key], value))
    return report(failures, "%d sheets print alike in xlsx and ods, as the table says" % len(CASES))


if __name__ == "__main__":
    sys.exit(main())
