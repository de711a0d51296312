#!/usr/bin/python3
"""Opens sc5view's xlsx and ods outputs of the examples in LibreOffice Calc and reads back how it will
print them, then has it print them to PDF.

  check_print_libreoffice.py SC5VIEW EXAMPLES_DIR SCRATCH_DIR

For every sheet of check_print.py's table, the page style LibreOffice gives it must be the one the
table says, the same from the xlsx as from the ods: US letter in the orientation given, the margins,
no header or footer, no rows repeated, zero values printed, and either fitted to one page wide
or at 100% with the column and row headings. In the PDF every page is a letter page, and a sheet
that prints across pages takes at least two.
"""
import os
import re
import shutil
import subprocess
import sys

import uno

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_print import CASES, MARGINS  # noqa: E402
from libreoffice_session import LibreOffice, _props  # noqa: E402
from readback import report  # noqa: E402

HUNDREDTHS_MM_PER_INCH = 2540
LETTER = (8.5 * HUNDREDTHS_MM_PER_INCH, 11 * HUNDREDTHS_MM_PER_INCH)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def page_style(doc, sheet):
    s = doc.Sheets.getByIndex(sheet - 1)
    st = doc.StyleFamilies.getByName("PageStyles").getByName(s.PageStyle)
    return {
        "paper": tuple(sorted((st.Width, st.Height))),
        "orientation": "landscape" if st.IsLandscape and st.Width > st.Height else
                       "portrait" if not st.IsLandscape and st.Width < st.Height else "turned",
        "fitted": st.ScaleToPagesX == 1 and st.ScaleToPagesY == 0,
        "scale": st.PageScale if st.ScaleToPagesX == 0 and st.ScaleToPages == 0 else None,
        "headings": st.PrintHeaders,
        "margins": {"left": st.LeftMargin, "right": st.RightMargin, "top": st.TopMargin, "bottom": st.BottomMargin},
        "header or footer": st.HeaderIsOn or st.FooterIsOn,
        "zero values": st.PrintZeroValues,
        "repeated rows": s.PrintTitleRows,
    }


def pdf_pages(doc, path):
    """The size in points of every page of the document printed to PDF."""
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), _props(FilterName="calc_pdf_Export"))
    with open(path, "rb") as f:
        pdf = f.read()
    # Each page object names its own media box; the page tree's, after the pages, does not count.
    pages = re.findall(rb"/Type\s*/Page(?![a-zA-Z])(?:(?!endobj).)*?/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]", pdf, re.S)
    return [(float(w), float(h)) for w, h in pages]


def main():
    sc5view, examples, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    books = sorted({c[0] for c in CASES})
    for book in books:
        for fmt in ("xlsx", "ods"):
            subprocess.run([sc5view, "--format", fmt, "-o", os.path.join(scratch, "%s.%s" % (book, fmt)),
                            os.path.join(examples, book + ".cal")], check=True)
    with LibreOffice() as lo:
        for book in books:
            for fmt in ("xlsx", "ods"):
                doc = lo.load(os.path.join(scratch, "%s.%s" % (book, fmt)))
                try:
                    sheets = doc.Sheets.Count
                    for b, sheet, orientation, fitted, headings in CASES:
                        if b != book:
                            continue
                        want = {"paper": LETTER, "orientation": orientation, "fitted": fitted,
                                "scale": None if fitted else 100, "headings": headings,
                                "margins": {k: round(v * HUNDREDTHS_MM_PER_INCH) for k, v in MARGINS.items()},
                                "header or footer": False, "zero values": True, "repeated rows": False}
                        got = page_style(doc, sheet)
                        for key, value in want.items():
                            check(got[key] == value, "%s.%s sheet %d: %s %r, not %r" % (book, fmt, sheet, key, got[key], value))
                    pages = pdf_pages(doc, os.path.join(scratch, "%s.%s.pdf" % (book, fmt)))
                finally:
                    doc.close(True)
                check(all(sorted(p) == [612, 792] for p in pages), "%s.%s: pages of %s" % (book, fmt, sorted(set(pages))))
                across = sum(1 for c in CASES if c[0] == book and not c[3])
                check(len(pages) >= sheets + across,
                      "%s.%s: %d pages for %d sheets, %d of them across pages" % (book, fmt, len(pages), sheets, across))
                print("%s.%s: %d pages (%d landscape)" % (book, fmt, len(pages), sum(1 for w, h in pages if w > h)))
    return report(failures, "LibreOffice prints the sheets as the table says, alike from xlsx and ods")


if __name__ == "__main__":
    sys.exit(main())
