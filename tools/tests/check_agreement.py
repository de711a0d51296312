#!/usr/bin/python3
"""Every output of sc5view says what its JSON says, on random workbooks read back by real readers.

  check_agreement.py SC5VIEW MAKE_WORKBOOKS SCRATCH_DIR [--books N] [--seed S] [--keep-cases DIR]

The workbooks come from `MAKE_WORKBOOKS varied N FOLDER S` (every cell kind, display and flag, dates
below day 1 to past the year 65535, ties, 17-digit numbers, texts of every byte, one-column sheets, the
last row and column), and every fifth one is also cut short at a point the seed picks. Each is written
by sc5view as JSON, text grid, CSV, xlsx and ods with the filter stopped every 0, 1 and 4096 cells;
then, against the JSON:
  - the outputs and exit codes of the three stops are the same (xlsx and ods entry by entry),
  - CSV read by Python's csv: texts equal, numbers the same double, dates and times their ISO text,
    errors ERROR, nothing else in the sheet's rows and columns,
  - xlsx read by openpyxl: texts equal, numbers and date serials bit for bit, errors as errors,
  - ods content.xml: texts equal, office:value the same double, dates and times on the calendar,
  - the grid: each cell as its shown text, aligned in its width, '#' only where it does not fit.
Disagreements that tools/tests/known_disagreements.py names are counted, not failed.

Environment: SC5_AGREEMENT_BOOKS and SC5_AGREEMENT_SEED override the defaults (a longer soak:
SC5_AGREEMENT_BOOKS=2000).
"""
import argparse
import concurrent.futures
import csv
import datetime
import io
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readback import column_index, paragraph_text, q, value_cells  # noqa: E402
from known_disagreements import KNOWN, known_class  # noqa: E402

import openpyxl  # noqa: E402
import openpyxl.reader.excel as openpyxl_book_reader  # noqa: E402
import openpyxl.worksheet._reader as openpyxl_sheet_reader  # noqa: E402
from openpyxl.cell.text import Text  # noqa: E402
from openpyxl.xml.functions import iterparse  # noqa: E402

STOPS = (0, 1, 4096)
FORMATS = ("json", "text", "csv", "xlsx", "ods")
DAMAGED = 8


class Serial(float):
    """A date-formatted number as the xlsx holds it."""


# openpyxl turns a date-formatted number into a datetime as it reads it, which rounds to the
# microsecond and fails outside its years: the checks want the number the file holds, and to know
# that openpyxl took it for a date.
openpyxl_sheet_reader.from_excel = lambda value, epoch=None, timedelta=False: Serial(value)


def shared_strings_as_stored(source):
    # openpyxl drops every "x005F_" from shared strings and leaves the escapes of inline strings as
    # they are: the checks take both as stored and decode the escapes as the format defines them.
    tag = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}si"
    strings = []
    for _, node in iterparse(source):
        if node.tag == tag:
            strings.append(Text.from_tree(node).content)
            node.clear()
    return strings


openpyxl_book_reader.read_string_table = shared_strings_as_stored
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescaped(text):
    """An xlsx text with its _xHHHH_ escapes decoded, in one pass: _x005F_x0041_ is _x0041_."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def bits(v):
    return struct.pack("<d", v)


class Findings:
    """The disagreements of one workbook, each classed as it is found: counted per class, with the
    first few kept (all of them for --dump), so that a class of thousands costs no memory."""
    KEEP = 20

    def __init__(self, book, keep_all=False):
        self.book = book
        self.keep_all = keep_all
        self.classes = {}  # name -> [count, examples]

    def add(self, output, where, cell, expected, got):
        d = {"book": self.book, "output": output, "where": where, "cell": cell, "expected": expected, "got": got}
        entry = self.classes.setdefault(known_class(d) or "NEW " + output, [0, []])
        entry[0] += 1
        if self.keep_all or len(entry[1]) < self.KEEP:
            entry[1].append(d)


# ---- running sc5view -----------------------------------------------------------------------------

def convert(sc5view, book, out, stop):
    """Every output of `book` with the filter stopped every `stop` cells, in folder `out`: name ->
    (exit code, standard error, bytes or {entry: bytes})."""
    os.makedirs(out, exist_ok=True)
    stem = os.path.splitext(os.path.basename(book))[0]
    results = {}
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    for fmt in FORMATS:
        args = [sc5view, "--stop-every", str(stop), "--format", fmt]
        if fmt == "text":
            args += ["--width", "0"]
        target = None
        if fmt == "csv":
            target = os.path.join(out, "csv") + "/"
            args += ["-o", target]
        elif fmt in ("xlsx", "ods"):
            target = os.path.join(out, stem + "." + fmt)
            args += ["-o", target]
        done = subprocess.run(args + [book], capture_output=True, timeout=300, env=env)
        if fmt == "csv":
            got = {f: open(os.path.join(target, f), "rb").read() for f in sorted(os.listdir(target))} \
                if os.path.isdir(target) else {}
        elif target:
            got = zip_entries(target) if os.path.exists(target) else None
        else:
            got = done.stdout
        results[fmt] = (done.returncode, done.stderr.decode("utf-8", "replace"), got)
    return results


def zip_entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i.filename) for i in z.infolist()}


def compare_stops(runs, found):
    first = runs[STOPS[0]]
    for stop in STOPS[1:]:
        for fmt in FORMATS:
            a, b = first[fmt], runs[stop][fmt]
            if a[0] != b[0] or a[1] != b[1]:
                found.add("stops", f"{fmt} --stop-every {stop}", None, f"exit {a[0]} {a[1]!r}",
                          f"exit {b[0]} {b[1]!r}")
            elif a[2] != b[2]:
                found.add("stops", f"{fmt} --stop-every {stop}", None, first_difference(a[2]),
                          first_difference(b[2], a[2]))


def first_difference(got, other=None):
    if isinstance(got, dict):
        if other is None:
            return sorted(got)
        return [k for k in sorted(set(got) | set(other)) if got.get(k) != other.get(k)]
    if other is None or got is None:
        return (got or b"")[:80]
    i = next((i for i, (x, y) in enumerate(zip(got, other)) if x != y), min(len(got), len(other)))
    return f"at byte {i}: {got[max(0, i - 20):i + 40]!r}"


# ---- CSV -----------------------------------------------------------------------------------------

def csv_expected(cell):
    if cell["kind"] == "text":
        return cell["text"]
    if cell["kind"] == "error":
        return "ERROR"
    return cell.get("iso") or None  # a number: its ISO date-time, else any text of the same double


def check_csv(described, files, stem, found):
    for sheet in described["sheets"]:
        name = "%s.sheet%d.csv" % (stem, sheet["sheet"])
        if name not in files:
            found.add("csv", name, None, "a file", "none")
            continue
        text = files[name].decode("utf-8")
        rows = list(csv.reader(io.StringIO(text, newline="")))
        if not sheet["cells"]:
            continue
        first, last = column_index(sheet["range"]["first"]), column_index(sheet["range"]["last"])
        width = last - first + 1
        cells = {(c["row"], c["col"]): c for c in sheet["cells"]}
        last_row = max(r for r, _ in cells)
        where = f"Sheet{sheet['sheet']}"
        # Rows after the last cell's may stand there empty (a row record without cells).
        if len(rows) < last_row + 1:
            found.add("csv", where, None, f"{last_row + 1} rows", f"{len(rows)} rows")
        for r, fields in enumerate(rows):
            if len(fields) != width:
                found.add("csv", f"{where} row {r + 1}", cells.get((r, first)), f"{width} fields", fields)
                continue
            for j, field in enumerate(fields):
                cell = cells.get((r, first + j))
                if cell is None:
                    if field != "":
                        found.add("csv", f"{where} row {r + 1} column {first + j + 1}", None, "", field)
                    continue
                want = csv_expected(cell)
                if want is None:
                    try:
                        ok = bits(float(field)) == bits(cell["value"]) or (float(field) == 0 == cell["value"])
                    except ValueError:
                        ok = False
                    if not ok:
                        found.add("csv", f"{where}!{cell['ref']}", cell, repr(cell["value"]), field)
                elif field != want:
                    found.add("csv", f"{where}!{cell['ref']}", cell, want, field)


# ---- xlsx ----------------------------------------------------------------------------------------

def check_xlsx(described, path, found):
    try:
        wb = openpyxl.load_workbook(path, data_only=True)
    except Exception as e:  # a workbook openpyxl cannot open is a disagreement of its own
        found.add("xlsx", "open", None, "a workbook", f"{type(e).__name__}: {e}")
        return
    names = ["Sheet%d" % s["sheet"] for s in described["sheets"]]
    if wb.sheetnames != names:
        found.add("xlsx", "sheets", None, names, wb.sheetnames)
        return
    for sheet in described["sheets"]:
        ws = wb["Sheet%d" % sheet["sheet"]]
        got = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    got[(c.row - 1, c.column - 1)] = c
        for cell in sheet["cells"]:
            at = got.pop((cell["row"], cell["col"]), None)
            where = f"Sheet{sheet['sheet']}!{cell['ref']}"
            if cell["kind"] == "text":
                want = cell["text"] or None
                value = unescaped(at.value) if at is not None and isinstance(at.value, str) else at and at.value
                if value != want:
                    found.add("xlsx", where, cell, want, value)
            elif cell["kind"] == "error":
                if at is None or at.data_type != "e":
                    found.add("xlsx", where, cell, "an error", at and (at.data_type, at.value))
            else:
                value = at.value if at is not None else None
                dated = cell["display"]["style"] in ("date", "time") and cell.get("iso")
                ok = isinstance(value, (int, float)) and not isinstance(value, bool) and \
                    bits(float(value)) == bits(cell["value"])
                if ok and dated and not isinstance(value, Serial):
                    ok = False
                if not ok:
                    found.add("xlsx", where, cell, repr(cell["value"]) + (" as a date" if dated else ""),
                              repr(value) + (" as a date" if isinstance(value, Serial) else ""))
        for (r, c), at in sorted(got.items()):
            found.add("xlsx", f"Sheet{sheet['sheet']} row {r + 1} column {c + 1}", None, None, at.value)


# ---- ods -----------------------------------------------------------------------------------------

DAY_ZERO = datetime.date(1899, 12, 30)  # day 0 of the numbering, counted on the calendar from day 61 on


def calendar_instant(value):
    """The date and time of the 1900 numbering's day `value` as (date, seconds into the day as a
    Fraction), or None where no calendar date stands for it (day 60, days below 1, years past 9999)."""
    exact = Fraction(value)
    day = math.floor(exact)
    if day < 1 or day == 60:
        return None
    offset = day if day > 60 else day + 1
    try:
        date = DAY_ZERO + datetime.timedelta(days=offset)
    except OverflowError:
        return None
    return date, (exact - day) * 86400


def ods_instant(text):
    date, _, clock = text.partition("T")
    d = datetime.date.fromisoformat(date)
    if not clock:
        return d, Fraction(0)
    h, m, s = clock.split(":")
    return d, int(h) * 3600 + int(m) * 60 + Fraction(s)


def ods_duration(text):
    h, rest = text[2:].split("H")
    m, s = rest.rstrip("S").split("M")
    return int(h) * 3600 + int(m) * 60 + Fraction(s)


def ods_cells(table):
    return {(r, c): cell for r, c, _, _, cell in value_cells(table)}


def check_ods(described, entries, found):
    try:
        content = ET.fromstring(entries["content.xml"])
    except (KeyError, ET.ParseError, TypeError) as e:
        found.add("ods", "content.xml", None, "well-formed content", str(e))
        return
    tables = content.find(q("office:body")).find(q("office:spreadsheet")).findall(q("table:table"))
    for sheet, table in zip(described["sheets"], tables):
        got = ods_cells(table)
        for cell in sheet["cells"]:
            where = f"Sheet{sheet['sheet']}!{cell['ref']}"
            at = got.pop((cell["row"], cell["col"]), None)
            if cell["kind"] == "text" and cell["text"] == "":
                if at is not None:
                    found.add("ods", where, cell, None, at.attrib)
                continue
            if at is None:
                found.add("ods", where, cell, "a cell", None)
                continue
            kind = at.get(q("office:value-type"))
            shown = "\n".join(paragraph_text(p) for p in at.findall(q("text:p")))
            if cell["kind"] == "text":
                want = cell["text"]
                if kind != "string" or shown != want:
                    found.add("ods", where, cell, want, shown)
            elif cell["kind"] == "error":
                if at.get(q("calcext:value-type")) != "error":
                    found.add("ods", where, cell, "an error", at.attrib)
            elif shown != cell["shown"]:
                found.add("ods", where, cell, cell["shown"], shown)
            elif kind in ("float", "percentage", "currency"):
                value = float(at.get(q("office:value")))
                if bits(value) != bits(cell["value"]):
                    found.add("ods", where, cell, repr(cell["value"]), at.get(q("office:value")))
                elif cell.get("iso"):
                    found.add("ods", where, cell, "a date or time " + cell["iso"], kind)
            elif kind == "date":
                want = calendar_instant(cell["value"])
                have = ods_instant(at.get(q("office:date-value")))
                if want is None or want[0] != have[0] or abs(want[1] - have[1]) > Fraction(1, 1000):
                    found.add("ods", where, cell, want and f"{want[0]} {float(want[1])}s",
                              at.get(q("office:date-value")))
            elif kind == "time":
                have = ods_duration(at.get(q("office:time-value")))
                want = Fraction(cell["value"]) * 86400
                if abs(want - have) > Fraction(1, 1000):
                    found.add("ods", where, cell, f"{float(want)}s", at.get(q("office:time-value")))
            else:
                found.add("ods", where, cell, "a number", kind)
        for (r, c), at in sorted(got.items()):
            found.add("ods", f"Sheet{sheet['sheet']} row {r + 1} column {c + 1}", None, None, at.attrib)


# ---- JSON's dates --------------------------------------------------------------------------------

def check_json_texts(described, found):
    """A control character is the picture code page 437 has for its byte, in JSON as in every output."""
    for sheet in described["sheets"]:
        for cell in sheet["cells"]:
            if cell["kind"] == "text" and any(ord(ch) < 32 or ord(ch) == 127 for ch in cell["text"]):
                found.add("json", f"Sheet{sheet['sheet']}!{cell['ref']}", cell, "pictures", cell["text"])


def check_json_dates(described, found):
    """The date-time JSON gives a date- or time-shown number, against the calendar: within a second
    of the exact instant, and none where no calendar date stands for the day."""
    for sheet in described["sheets"]:
        for cell in sheet["cells"]:
            style = cell.get("display", {}).get("style")
            if cell["kind"] != "number" or style not in ("date", "time"):
                continue
            iso, value = cell.get("iso"), cell["value"]
            where = f"Sheet{sheet['sheet']}!{cell['ref']}"
            if style == "time" and 0 <= value < 1:
                want = Fraction(value) * 86400
                clock = (iso or "").split(":")
                if len(clock) != 3 or abs(ods_duration("PT%sH%sM%sS" % tuple(clock)) - want) > 1:
                    found.add("json", where, cell, f"{float(want)}s", iso)
                continue
            want = calendar_instant(value)
            if want is None or iso is None:
                if want is not None or iso is not None:
                    found.add("json", where, cell, want and f"{want[0]} {float(want[1])}s", iso)
                continue
            have = ods_instant(iso)
            apart = (have[0] - want[0]).days * 86400 + have[1] - want[1]
            if abs(apart) > 1:
                found.add("json", where, cell, f"{want[0]} {float(want[1])}s", iso)


# ---- the text grid -------------------------------------------------------------------------------

def grid_sheets(text):
    """The grid's lines per sheet: {sheet number: [row lines]}, the heading left out."""
    sheets, lines = {}, None
    heading = False
    for line in text.split("\n"):
        if line.startswith("== ") and line.endswith(" ==") and ": sheet " in line:
            lines = sheets.setdefault(int(line.rsplit(" ", 2)[1]), [])
            heading = True
            continue
        if lines is None or (line == "" and heading):
            continue
        if heading:
            heading = False
            continue
        lines.append(line)
    return sheets


def aligned(s, width, alignment):
    if len(s) >= width:
        return s[:width]
    room = width - len(s)
    before = room if alignment == 1 else room // 2 if alignment == 2 else 0
    return " " * before + s + " " * (room - before)


def check_grid(described, text, found):
    sheets = grid_sheets(text)
    for sheet in described["sheets"]:
        if not sheet["cells"]:
            continue
        lines = sheets.get(sheet["sheet"], [])
        first, last = column_index(sheet["range"]["first"]), column_index(sheet["range"]["last"])
        widths = [c["width"] for c in sheet["columns"]][first:last + 1]
        cells = {(c["row"], c["col"] - first): c for c in sheet["cells"]}
        rows = {}
        for r, line in enumerate(lines):
            rows[r] = line
        for r in sorted({r for r, _ in cells}):
            line = rows.get(r, "")
            check_grid_row(sheet, r, line, widths, cells, found)


def check_grid_row(sheet, r, line, widths, cells, found):
    head = "%5d " % (r + 1)
    line = line.ljust(len(head))
    if not line.startswith(head):
        found.add("grid", f"Sheet{sheet['sheet']} row {r + 1}", None, head, line[:20])
        return
    n = len(widths)
    starts = []
    at = len(head)
    for w in widths:
        starts.append(at)
        at += w + 1
    padded = line + " " * max(0, at - len(line))
    i = 0
    while i < n:
        cell = cells.get((r, i))
        w = widths[i]
        field = padded[starts[i]:starts[i] + w]
        where = f"Sheet{sheet['sheet']}!{cell['ref']}" if cell else None
        if cell is None:
            i += 1
            continue
        if cell["kind"] == "error":
            want = aligned("ERROR", w, cell["alignment"])
            if field != want:
                found.add("grid", where, cell, want, field)
        elif cell["kind"] == "number":
            shown = cell["shown"]
            if len(shown) <= w:
                want = aligned(shown, w, cell["alignment"])
                if field != want:
                    found.add("grid", where, cell, want, field)
            elif field != "#" * w and not narrower_general(cell, field):
                found.add("grid", where, cell, "#" * w, field)
        else:
            text = cell["text"]
            if cell["alignment"] == 3:
                span = w + (1 if i + 1 < n else 0)
                want = (text * (span // max(1, len(text)) + 1))[:span] if text else " " * span
                got = padded[starts[i]:starts[i] + span]
            elif cell["alignment"] != 0 or len(text) <= w:
                want, got = aligned(text, w, cell["alignment"]), field
            else:
                # A left-aligned text runs on over the empty cells after it, and past the last column.
                room, j = w, i + 1
                while room < len(text) and j < n and (r, j) not in cells:
                    room += 1 + widths[j]
                    j += 1
                if j == n:
                    room = max(room, len(text))
                want = aligned(text, room, 0)
                got = padded[starts[i]:starts[i] + room]
                if len(padded) < starts[i] + room:
                    got += " " * (starts[i] + room - len(padded))
                i = j - 1
            if got != want:
                found.add("grid", where, cell, want, got)
        i += 1


def narrower_general(cell, field):
    """A general number too long for its width may be shown with fewer digits, and so may a date or
    time without a calendar date, which is shown as a general number: the number rounded to the last
    digit the field shows."""
    text = field.strip()
    style = cell["display"]["style"]
    if not text or not (style == "general" or style in ("date", "time") and cell.get("iso") is None):
        return False
    mantissa, _, exponent = text.upper().partition("E")
    try:
        shown = Fraction(text.upper())
        scale = Fraction(10) ** int(exponent or 0)
    except ValueError:
        return False
    decimals = len(mantissa.partition(".")[2])
    # Rounded from the digits the unlimited text shows, as that text is rounded from the double.
    try:
        full = Fraction(cell["shown"].upper())
    except ValueError:
        full = Fraction(cell["value"])
    return abs(shown - full) <= scale / 2 / 10 ** decimals


# ---- one workbook --------------------------------------------------------------------------------

def check_book(sc5view, book, scratch, keep_all=False):
    stem = os.path.splitext(os.path.basename(book))[0]
    found = Findings(os.path.basename(book), keep_all)
    runs = {stop: convert(sc5view, book, os.path.join(scratch, stem, str(stop)), stop) for stop in STOPS}
    compare_stops(runs, found)
    ref = runs[0]
    status, err, data = ref["json"]
    if status not in (0, DAMAGED):
        found.add("json", "exit", None, "exit 0 or 8", f"exit {status}: {err.strip()}")
        return found, 0, 0
    for fmt in FORMATS:
        if ref[fmt][0] != status:
            found.add(fmt, "exit", None, f"exit {status}", f"exit {ref[fmt][0]}: {ref[fmt][1].strip()}")
    described = json.loads(data)
    cells = sum(len(s["cells"]) for s in described["sheets"])
    check_json_texts(described, found)
    check_json_dates(described, found)
    check_csv(described, ref["csv"][2], stem, found)
    if ref["xlsx"][2] is not None:
        check_xlsx(described, os.path.join(scratch, stem, "0", stem + ".xlsx"), found)
    if ref["ods"][2] is not None:
        check_ods(described, ref["ods"][2], found)
    check_grid(described, ref["text"][2].decode("utf-8"), found)
    shutil.rmtree(os.path.join(scratch, stem), ignore_errors=True)
    return found, cells, 1


def make_books(make_workbooks, folder, count, seed):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([make_workbooks, "varied", str(count), folder, str(seed)], check=True)
    books = [os.path.join(folder, "book%d.cal" % i) for i in range(1, count + 1)]
    cut = random.Random(seed)
    for i in range(4, count, 5):
        data = open(books[i], "rb").read()
        at = cut.randrange(40, max(41, len(data)))
        path = os.path.join(folder, "cut-book%d.cal" % (i + 1))
        with open(path, "wb") as f:
            f.write(data[:at])
        books.append(path)
    return books


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sc5view")
    parser.add_argument("make_workbooks")
    parser.add_argument("scratch")
    parser.add_argument("--books", type=int, default=int(os.environ.get("SC5_AGREEMENT_BOOKS", "100")))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("SC5_AGREEMENT_SEED", "20")))
    parser.add_argument("--keep-cases", help="copy every workbook with a disagreement into this folder")
    parser.add_argument("--show", type=int, default=3, help="disagreements shown of each class")
    parser.add_argument("--dump", help="write every disagreement to this file as JSON")
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    books = make_books(args.make_workbooks, os.path.join(args.scratch, "books"), args.books, args.seed)
    jobs = max(1, min(8, (os.cpu_count() or 2)))
    classes, cells, converted = {}, 0, 0  # name -> [count, books, examples]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for found, n, ok in pool.map(lambda b: check_book(args.sc5view, b, args.scratch, bool(args.dump)), books):
            for name, (count, examples) in found.classes.items():
                entry = classes.setdefault(name, [0, set(), []])
                entry[0] += count
                entry[1].add(found.book)
                entry[2] += examples
            cells += n
            converted += ok
    if args.dump:
        with open(args.dump, "w") as f:
            json.dump([d for entry in classes.values() for d in entry[2]], f, default=repr)
    failed = known = 0
    for name, (count, books_hit, examples) in sorted(classes.items()):
        new = name.startswith("NEW ")
        failed += count if new else 0
        known += 0 if new else count
        print(f"{'DISAGREES' if new else 'known'} {name}: {count} in {len(books_hit)} workbooks"
              + ("" if new else f" ({KNOWN[name][0]})"))
        for d in examples[:max(args.show, 20) if new else args.show]:
            print(f"  {d['book']} {d['output']} {d['where']}: expected {d['expected']!r}, got {d['got']!r}")
        if args.keep_cases:
            os.makedirs(args.keep_cases, exist_ok=True)
            for b in sorted(books_hit)[:3]:
                shutil.copy(os.path.join(args.scratch, "books", b), args.keep_cases)
    outputs = converted * len(STOPS) * len(FORMATS)
    print(f"agreement: {len(books)} workbooks ({len(books) - args.books} cut), {cells} cells, {outputs} outputs "
          f"compared, {failed} disagreements, {known} known ones excluded (seed {args.seed})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
