#!/usr/bin/python3
"""Reads the ods output of sc5view back with Python's own zip and XML readers.

  check_ods.py SC5VIEW MAKE_PROBE_WORKBOOK EXAMPLES_DIR SCRATCH_DIR

The examples and the probe workbook are converted in one run into a folder (each to <name>.ods).
The package must follow the OpenDocument rules (the mimetype first, stored, without extra fields; a
manifest naming the content), and every non-empty cell of sc5view's JSON output must be in the
content at its row and column, with the same text, the same double, the date it falls on, or the
error #N/A, and with a data style that the content defines; nothing else may be there.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

from readback import paragraph_text, q, report, value_cells

MIME = "application/vnd.oasis.opendocument.spreadsheet"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def cells_of(table):
    """(row, col) -> table:table-cell of every cell that holds something."""
    cells = {}
    for r, c, rows, cols, cell in value_cells(table):
        check(rows == 1 and cols == 1, "a cell with a value is repeated")
        cells[(r, c)] = cell
    return cells


def check_package(path):
    with zipfile.ZipFile(path) as z:
        first = z.infolist()[0]
        check(first.filename == "mimetype", f"{path}: first entry {first.filename}")
        check(first.compress_type == zipfile.ZIP_STORED, f"{path}: mimetype compressed")
        check(first.extra == b"", f"{path}: mimetype has an extra field")
        check(z.read("mimetype").decode() == MIME, f"{path}: mimetype {z.read('mimetype')!r}")
        manifest = ET.fromstring(z.read("META-INF/manifest.xml"))
        paths = {e.get(q("manifest:full-path")): e.get(q("manifest:media-type"))
                 for e in manifest.iter(q("manifest:file-entry"))}
        check(paths.get("/") == MIME and paths.get("content.xml") == "text/xml" and paths.get("styles.xml") == "text/xml",
              f"{path}: manifest {paths}")
        check(z.testzip() is None, f"{path}: a damaged entry")
        return ET.fromstring(z.read("content.xml"))


def expected_date(value):
    """The date and time a day number of the 1900 numbering falls on (its day 60, 29 February 1900,
    has none)."""
    day = int(value // 1)
    base = datetime.datetime(1899, 12, 30) if day >= 61 else datetime.datetime(1899, 12, 31)
    return base + datetime.timedelta(days=day, microseconds=round((value - day) * 86400e6))


def check_cell(where, cell, got, styles):
    kind = got.get(q("office:value-type"))
    style = got.get(q("table:style-name"))
    check(style in styles, f"{where}: style {style!r} is not defined")
    shown = "\n".join(paragraph_text(p) for p in got.findall(q("text:p")))
    if cell["kind"] == "text":
        text = cell["text"]
        check(kind == "string" and shown == text, f"{where}: {kind} {shown!r}, not the text {text!r}")
        value = got.get(q("office:string-value"))
        check(value is None, f"{where}: string value {value!r} beside its paragraph, for the text {text!r}")
    elif cell["kind"] == "error":
        check(got.get(q("table:formula")) == "of:=NA()" and got.get(q("calcext:value-type")) == "error"
              and shown == "#N/A", f"{where}: error cell {got.attrib}")
    elif kind in ("float", "percentage"):
        check(float(got.get(q("office:value"))) == float(cell["value"]), f"{where}: {got.get(q('office:value'))}, not {cell['value']}")
        check(shown == cell["shown"] or cell["display"]["style"] == "date", f"{where}: shows {shown!r}, not {cell['shown']!r}")
    elif kind == "date":
        got_date = datetime.datetime.fromisoformat(got.get(q("office:date-value")))
        check(abs((got_date - expected_date(cell["value"])).total_seconds()) < 1e-3,
              f"{where}: date {got_date}, not day {cell['value']}")
        check(shown == cell["shown"], f"{where}: shows {shown!r}, not {cell['shown']!r}")
    elif kind == "time":
        duration = got.get(q("office:time-value"))
        h, rest = duration[2:].split("H")
        m, s = rest.rstrip("S").split("M")
        seconds = int(h) * 3600 + int(m) * 60 + float(s)
        check(abs(seconds - cell["value"] * 86400) < 1e-3, f"{where}: time {duration}, not {cell['value']}")
    else:
        failures.append(f"{where}: value type {kind!r} for a number")


def sweep(path, described):
    content = check_package(path)
    check(content.get(q("office:version")) == "1.3", f"{path}: version {content.get(q('office:version'))}")
    automatic = content.find(q("office:automatic-styles"))
    styles = {s.get(q("style:name")) for s in automatic}
    for s in automatic.iter(q("style:style")):
        data = s.get(q("style:data-style-name"))
        check(data is None or data in styles, f"{path}: data style {data} is not defined")
    tables = content.find(q("office:body")).find(q("office:spreadsheet")).findall(q("table:table"))
    check([t.get(q("table:name")) for t in tables] == ["Sheet%d" % s["sheet"] for s in described["sheets"]],
          f"{path}: tables {[t.get(q('table:name')) for t in tables]}")
    for sheet, table in zip(described["sheets"], tables):
        got = cells_of(table)
        for cell in sheet["cells"]:
            where = f"{os.path.basename(path)} Sheet{sheet['sheet']}!{cell['ref']}"
            at = got.pop((cell["row"], cell["col"]), None)
            if cell["kind"] == "text" and cell["text"] == "":
                check(at is None, f"{where}: an empty text is written")
            elif at is None:
                failures.append(f"{where}: missing")
            else:
                check_cell(where, cell, at, styles)
        check(not got, f"{path} Sheet{sheet['sheet']}: cells sc5view does not have: {sorted(got)[:5]}")


def main():
    sc5view, make_probe, examples, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    probe = os.path.join(scratch, "probe.cal")
    subprocess.run([make_probe, probe], check=True)
    books = sorted(os.path.join(examples, f) for f in os.listdir(examples) if f.endswith(".cal")) + [probe]
    out = os.path.join(scratch, "out")
    subprocess.run([sc5view, "--format", "ods", "-o", out + "/"] + books, check=True, timeout=120)
    for book in books:
        stem = os.path.splitext(os.path.basename(book))[0]
        described = json.loads(subprocess.run([sc5view, "--format", "json", book], check=True,
                                              capture_output=True).stdout)
        sweep(os.path.join(out, stem + ".ods"), described)
    # A column range and one sheet: the cells keep their columns, the table starts with the columns
    # before the range.
    for book, args in ((os.path.join(examples, "wide.cal"), ["--columns", "P:AF"]),
                       (os.path.join(examples, "showcase.cal"), ["--sheet", "2", "--columns", "B:D"])):
        target = os.path.join(scratch, "range.ods")
        subprocess.run([sc5view, "--format", "ods", "-o", target] + args + [book], check=True, timeout=120)
        described = json.loads(subprocess.run([sc5view, "--format", "json"] + args + [book], check=True,
                                              capture_output=True).stdout)
        sweep(target, described)
    return report(failures, "ods read back as expected: %d workbooks, and two with a column range" % len(books))


if __name__ == "__main__":
    sys.exit(main())
