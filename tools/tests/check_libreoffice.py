#!/usr/bin/python3
"""Opens sc5view's xlsx and ods outputs in LibreOffice Calc and compares every cell with sc5view's own.

  check_libreoffice.py SC5VIEW MAKE_PROBE_WORKBOOK EXAMPLES_DIR SCRATCH_DIR [--varied MAKE_WORKBOOKS COUNT SEED]

The workbooks are every example and the probe workbook that MAKE_PROBE_WORKBOOK writes (rounding
ties, dates with times, large and small numbers, errors); with --varied, COUNT random workbooks of
`MAKE_WORKBOOKS varied` (the agreement test's) instead. For every workbook, sc5view writes JSON (the text each cell shows, without a width limit), CSV (the
values), xlsx and ods. LibreOffice, headless with a profile of its own, opens the xlsx and the ods,
and for every cell of every sheet:
  - the text LibreOffice shows must be the text sc5view shows (errors: #N/A where sc5view shows ERROR),
  - the value must be sc5view's CSV value: numbers to the last digit the file keeps, dates and times
    as the same date and second,
  - LibreOffice must hold no cell that sc5view does not,
and the two files must give the same column widths and horizontal alignments.
The documented differences are the 1900 numbering: its day 60 is 29 February 1900, which the
calendar lacks. In xlsx LibreOffice counts the days before 1 March 1900 one day earlier than the
numbering does (so those dates show the day before, their day numbers still agree); in ods the
dates before it are dates, whose day numbers LibreOffice counts one higher. The others are LibreOffice's own digits: subnormal
numbers, and values whose 15 digits it takes from their 17-digit decimal (a second rounding). Those
cells are counted and listed, not failed, and only those.
"""
import csv
import datetime
import decimal
import json
import math
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from known_disagreements import known_class  # noqa: E402
from readback import column_index  # noqa: E402
from libreoffice_session import LibreOffice  # noqa: E402

from com.sun.star.sheet.CellFlags import DATETIME, FORMULA as FORMULA_CELLS, STRING as STRING_CELLS, VALUE  # noqa: E402
from com.sun.star.sheet.FormulaResult import STRING  # noqa: E402
from com.sun.star.table.CellContentType import EMPTY, FORMULA, TEXT  # noqa: E402

LIBREOFFICE_DAY_ZERO = datetime.datetime(1899, 12, 30)
ISO = re.compile(r"^(\d{4})-(\d\d)-(\d\d)(?:T(\d\d):(\d\d):(\d\d))?$")
CLOCK = re.compile(r"^(\d\d):(\d\d):(\d\d)$")


def run(args):
    return subprocess.run(args, check=True, capture_output=True, timeout=120).stdout


class Book:
    """What sc5view makes of one workbook: per sheet, its cells with their CSV fields."""

    def __init__(self, sc5view, path, scratch):
        self.name = os.path.basename(path)
        stem = os.path.splitext(self.name)[0]
        self.outputs = {}
        for fmt in ("xlsx", "ods"):
            target = os.path.join(scratch, stem + "." + fmt)
            run([sc5view, "--format", fmt, "-o", target, path])
            self.outputs[fmt] = target
        described = json.loads(run([sc5view, "--format", "json", path]))
        csv_dir = os.path.join(scratch, stem + "-csv")
        run([sc5view, "--format", "csv", "-o", csv_dir + "/", path])
        self.sheets = []
        self.column_counts = []
        for sheet in described["sheets"]:
            self.column_counts.append(len(sheet["columns"]))
            first = column_index(sheet["range"]["first"]) if sheet["cells"] else 0
            with open(os.path.join(csv_dir, "%s.sheet%d.csv" % (stem, sheet["sheet"])), newline="",
                      encoding="utf-8") as f:
                lines = list(csv.reader(f))
            cells = {}
            for cell in sheet["cells"]:
                r, c = cell["row"], cell["col"]
                cell["csv"] = lines[r][c - first] if r < len(lines) and c - first < len(lines[r]) else None
                cells[(r, c)] = cell
            self.sheets.append(cells)


class Sheet:
    def __init__(self):
        self.cells = {}   # (row, col) -> (kind, shown text, value) of every non-empty cell
        self.aligns = {}  # (row, col) -> horizontal alignment
        self.widths = []  # column widths in 1/100 mm, from column A


def libreoffice_sheets(lo, path, column_counts):
    doc = lo.load(path)
    try:
        sheets = []
        for i in range(doc.Sheets.Count):
            out = Sheet()
            sheet = doc.Sheets.getByIndex(i)
            if i < len(column_counts):
                out.widths = [sheet.Columns.getByIndex(c).Width for c in range(column_counts[i])]
            # The cells that hold something, whatever the sheet's extent: a sheet may use its last row.
            cells = sheet.queryContentCells(VALUE | DATETIME | STRING_CELLS | FORMULA_CELLS).Cells.createEnumeration()
            while cells.hasMoreElements():
                cell = cells.nextElement()
                t = cell.Type
                if t == EMPTY:
                    continue
                if t == FORMULA and cell.getError() != 0:
                    kind = "error"
                elif t == TEXT or (t == FORMULA and cell.FormulaResultType2 == STRING):
                    kind = "text"
                else:
                    kind = "number"
                at = (cell.CellAddress.Row, cell.CellAddress.Column)
                out.cells[at] = (kind, cell.String, cell.Value)
                out.aligns[at] = cell.HoriJustify.value
            sheets.append(out)
        return sheets
    finally:
        doc.close(True)


def as_datetime(lo_value, style):
    # LibreOffice's day numbers count from 30 December 1899; to the second, as the CSV writes them.
    return LIBREOFFICE_DAY_ZERO + datetime.timedelta(seconds=whole_second(lo_value, style))


def whole_second(days, style):
    # sc5view cuts a clock's time to the whole second and takes a date's time to the millisecond
    # first; the slack of a microsecond covers the 15 significant digits (1/3 of a day is 08:00:00).
    return math.floor(days * 86400 + (0.0005 if style == "date" else 1e-6))


def same_value(csv_field, lo_value, style):
    m = CLOCK.match(csv_field)
    if m:
        h, mi, se = (int(p) for p in m.groups())
        return 0 <= lo_value < 1 and whole_second(lo_value, style) % 86400 == h * 3600 + mi * 60 + se
    m = ISO.match(csv_field)
    if m:
        parts = [int(p) for p in m.groups() if p is not None]
        try:
            return as_datetime(lo_value, style) == datetime.datetime(*parts)
        except OverflowError:  # a day number beyond every date LibreOffice can name
            return False
    try:
        v = float(csv_field)
    except ValueError:
        return False
    return v == lo_value or math.isclose(v, lo_value, rel_tol=1e-15, abs_tol=0)


def before_march_1900(cell):
    style = cell.get("display", {}).get("style")
    # Below day 1 a date or time has no calendar date and is a plain number in every output.
    return cell["kind"] == "number" and style in ("date", "time") and 1 <= cell["value"] < 61


def check_before_march_1900(fmt, cell, lo):
    """A date or time before 1 March 1900, where LibreOffice's day numbers (from 30 December 1899)
    and the 1900 numbering (31 December 1899, with a 29 February 1900) part by a day. Returns
    (problem, documented difference)."""
    value, style, shown = cell["value"], cell["display"]["style"], cell["shown"]
    phantom = 60 <= value < 61
    if fmt == "xlsx":
        # The day number is stored: it must be intact; the date LibreOffice shows is the day before.
        if lo[2] != value:
            return "day number %r, sc5view %r" % (lo[2], value), None
        if lo[1] == shown:
            return None, None
        if style == "date":
            return None, "shows %r, sc5view %r" % (lo[1], shown)
        return "shows %r, sc5view %r" % (lo[1], shown), None
    if phantom:
        # No date is 29 February 1900: the ods holds the day number, shown as sc5view shows it.
        if lo[2] != value:
            return "day number %r, sc5view %r" % (lo[2], value), None
        return (None if lo[1] == shown else "shows %r, sc5view %r" % (lo[1], shown)), None
    # The date is stored: a time of day alone keeps its number, a date LibreOffice numbers one
    # higher; it must show as sc5view shows it.
    expected = value if style == "time" and 0 <= value < 1 else value + 1
    if not math.isclose(lo[2], expected, rel_tol=0, abs_tol=1e-9):
        return "day number %r, expected %r" % (lo[2], expected), None
    if lo[1] != shown:
        return "shows %r, sc5view %r" % (lo[1], shown), None
    return None, ("day number %r, sc5view %r" % (lo[2], value)) if expected != value else None


def libreoffice_own_digits(cell):
    """Why LibreOffice shows other digits than the value's 15 significant ones, where README says it
    does: a subnormal, whose digits it does not compute; a value whose 15 digits differ when taken
    from its shortest decimal (a second rounding, as LibreOffice does) rather than from the double; or
    a value whose 15 digits fall exactly halfway between two texts of its format while the double
    itself lies a few units in the last place beside that tie, which LibreOffice rounds by the double."""
    value = cell["value"]
    if value != 0 and abs(value) < sys.float_info.min:
        return "a subnormal"
    context = decimal.Context(prec=15, rounding=decimal.ROUND_HALF_UP)
    if context.plus(decimal.Decimal(repr(value))) != context.plus(decimal.Decimal(value)):
        return "digits rounded twice"
    if tie_only_in_15_digits(cell, context):
        return "a tie only in its 15 digits"
    return None


def tie_only_in_15_digits(cell, context):
    """Whether the value's 15 significant digits, scaled to the decimals sc5view shows, end in exactly
    one half while the double's own digits do not."""
    style = cell["display"].get("style")
    if style not in ("fixed", "currency", "percent"):
        return False
    exact = decimal.Decimal(cell["value"]) * (100 if style == "percent" else 1)
    decimals = re.search(r"\.(\d+)", cell["shown"])
    places = len(decimals.group(1)) if decimals else 0
    digits = context.plus(exact).scaleb(places)
    half = digits - digits.to_integral_value(rounding=decimal.ROUND_FLOOR)
    return half == decimal.Decimal("0.5") and exact.scaleb(places) != digits


def compare(fmt, book, lo_sheets, report):
    compared = differ = documented = 0
    if len(lo_sheets) != len(book.sheets):
        report.append("%s %s: %d sheets in LibreOffice, %d in sc5view" % (book.name, fmt, len(lo_sheets), len(book.sheets)))
    for index, (ours, lo_sheet) in enumerate(zip(book.sheets, lo_sheets), start=1):
        theirs = lo_sheet.cells
        for (r, c), cell in sorted(ours.items()):
            where = "%s %s Sheet%d!%s" % (book.name, fmt, index, cell["ref"])
            lo = theirs.get((r, c))
            compared += 1
            problem = None
            if cell["kind"] == "text":
                if cell["text"] == "":
                    problem = lo and "holds %r for an empty text" % (lo[1],)
                elif not lo or lo[0] != "text" or lo[1] != cell["text"]:
                    problem = "shows %r, sc5view %r" % (lo and lo[1], cell["text"])
            elif cell["kind"] == "error":
                if not lo or lo[0] != "error" or lo[1] != "#N/A":
                    problem = "holds %r, not the error #N/A" % (lo and lo[1],)
            elif not lo or lo[0] != "number":
                problem = "holds %r, sc5view the number %r" % (lo, cell["value"])
            elif before_march_1900(cell):
                problem, note = check_before_march_1900(fmt, cell, lo)
                if note:
                    documented += 1
                    report.append("documented: %s %s (before 1 March 1900)" % (where, note))
            elif cell["csv"] is None or not same_value(cell["csv"], lo[2], cell.get("display", {}).get("style")):
                problem = "value %r, sc5view's CSV %r" % (lo[2], cell["csv"])
            elif lo[1] != cell["shown"]:
                own = libreoffice_own_digits(cell)
                if own:
                    documented += 1
                    report.append("documented: %s shows %r, sc5view %r (%s)" % (where, lo[1], cell["shown"], own))
                elif known_class({"output": "libreoffice " + fmt, "cell": cell, "expected": cell["shown"], "got": lo[1]}):
                    documented += 1
                    report.append("known: %s shows %r, sc5view %r (known_disagreements.py)" % (where, lo[1], cell["shown"]))
                else:
                    problem = "shows %r, sc5view %r" % (lo[1], cell["shown"])
            if problem:
                differ += 1
                report.append("DIFFERS: %s %s" % (where, problem))
        for (r, c), lo in sorted(theirs.items()):
            if (r, c) not in ours:
                differ += 1
                report.append("DIFFERS: %s %s Sheet%d row %d column %d: LibreOffice holds %r, sc5view nothing"
                              % (book.name, fmt, index, r + 1, c + 1, lo))
    return compared, differ, documented


def compare_layout(book, xlsx, ods, report):
    """Column widths (to 0.05 mm) and alignments of the ods against those of the xlsx. Returns the
    counts of widths and alignments compared and of differences."""
    differ = widths = aligns = 0
    for index, (x, o) in enumerate(zip(xlsx, ods), start=1):
        widths += len(x.widths)
        if len(x.widths) != len(o.widths):
            differ += 1
            report.append("DIFFERS: %s Sheet%d: widths of %d columns in the ods, %d in the xlsx"
                          % (book.name, index, len(o.widths), len(x.widths)))
        for c, (wx, wo) in enumerate(zip(x.widths, o.widths)):
            if abs(wx - wo) > 5:
                differ += 1
                report.append("DIFFERS: %s Sheet%d column %d: %d (1/100 mm) wide in the ods, %d in the xlsx"
                              % (book.name, index, c + 1, wo, wx))
        for at, align in sorted(x.aligns.items()):
            aligns += 1
            if o.aligns.get(at) != align:
                differ += 1
                report.append("DIFFERS: %s Sheet%d row %d column %d: aligned %s in the ods, %s in the xlsx"
                              % (book.name, index, at[0] + 1, at[1] + 1, o.aligns.get(at), align))
    return widths, aligns, differ


def main():
    sc5view, make_probe, examples, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    probe = os.path.join(scratch, "probe.cal")
    run([make_probe, probe])
    workbooks = sorted(os.path.join(examples, f) for f in os.listdir(examples) if f.endswith(".cal")) + [probe]
    if len(sys.argv) == 9 and sys.argv[5] == "--varied":
        # Random workbooks of the values, texts and shapes outputs disagree on, besides the examples.
        make_workbooks, count, seed = sys.argv[6:9]
        folder = os.path.join(scratch, "varied")
        os.makedirs(folder)
        run([make_workbooks, "varied", count, folder, seed])
        workbooks = [os.path.join(folder, "book%d.cal" % i) for i in range(1, int(count) + 1)]
    books = [Book(sc5view, w, scratch) for w in workbooks]
    report = []
    totals = {}
    layout = [0, 0, 0]
    with LibreOffice() as lo:
        for book in books:
            opened = {}
            for fmt in ("xlsx", "ods"):
                opened[fmt] = libreoffice_sheets(lo, book.outputs[fmt], book.column_counts)
                counts = compare(fmt, book, opened[fmt], report)
                totals[fmt] = [a + b for a, b in zip(totals.get(fmt, [0, 0, 0]), counts)]
            layout = [a + b for a, b in zip(layout, compare_layout(book, opened["xlsx"], opened["ods"], report))]
    for line in report:
        print(line)
    for fmt, (compared, differ, documented) in totals.items():
        print("%s: %d cells compared, %d differ, %d documented differences" % (fmt, compared, differ, documented))
    print("ods against xlsx: %d column widths and %d alignments compared, %d differ" % tuple(layout))
    failed = sum(t[1] for t in totals.values()) + layout[2]
    print("LibreOffice agrees with sc5view" if not failed else "LibreOffice disagrees with sc5view in %d places" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
