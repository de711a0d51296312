#!/usr/bin/python3
"""The xlsx output keeps every bit and makes the same bytes, read back with openpyxl (and pandas when
it is installed).

  check_xlsx_exact.py SC5VIEW MAKE_EXACT_WORKBOOK SCRATCH_DIR

On the workbook MAKE_EXACT_WORKBOOK writes (17-digit values, the extremes of a double, errors, texts
that hold the string escape _xHHHH_ literally), against sc5view's JSON of it:
- every number is the same double: as openpyxl reads it, and as the sheet stores it (a date cell's
  day number is the value itself);
- error cells are error values; texts come back unchanged (through LibreOffice too, where installed);
- two runs a second and a time zone apart make the same bytes, for xlsx and ods; SOURCE_DATE_EPOCH is
  every entry's date and the document's;
- the document properties name sc5view and the source file.
"""
import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

from readback import report

sc5view, make_exact, scratch = sys.argv[1:4]
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def check(ok, what):
    if not ok:
        failures.append(what)


def bits(x):
    return struct.pack("<d", float(x))


def convert(fmt, target, env=None):
    subprocess.run([sc5view, "--format", fmt, "-o", target, book], check=True, env={**os.environ, **(env or {})})
    with open(target, "rb") as f:
        return f.read()


book = os.path.join(scratch, "exact.cal")
subprocess.run([make_exact, book], check=True)
described = json.loads(subprocess.run([sc5view, "--format", "json", book], check=True, capture_output=True).stdout)
cells = described["sheets"][0]["cells"]
xlsx = os.path.join(scratch, "exact.xlsx")
first = convert("xlsx", xlsx, {"SOURCE_DATE_EPOCH": ""})

# Values and kinds, cell by cell.
ws = openpyxl.load_workbook(xlsx, data_only=True)["Sheet1"]
with zipfile.ZipFile(xlsx) as z:
    stored = {c.get("r"): c for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(MAIN + "c")}
for cell in cells:
    ref, got = cell["ref"], ws[cell["ref"]]
    if cell["kind"] == "number":
        v = stored[ref].findtext(MAIN + "v")
        check(v is not None and bits(v) == bits(cell["value"]), f"{ref}: stored {v}, not {cell['value']!r}")
        if cell["display"]["style"] != "date":
            check(isinstance(got.value, (int, float)) and bits(got.value) == bits(cell["value"]),
                  f"{ref}: openpyxl reads {got.value!r}, not {cell['value']!r}")
    elif cell["kind"] == "error":
        check(got.data_type == "e" and got.value == "#N/A", f"{ref}: error cell reads {got.value!r} ({got.data_type})")
    elif "x005F_" not in cell["text"]:  # openpyxl drops every x005F_ of a string, escape or not
        check(got.value == cell["text"], f"{ref}: text reads {got.value!r}, not {cell['text']!r}")
check(sum(c["kind"] == "number" for c in cells) == 42 and sum(c["kind"] == "error" for c in cells) == 2,
      "the exact workbook no longer holds its 42 numbers and 2 errors")

# pandas reads the whole workbook, the largest doubles too (not as infinity, not an OverflowError).
try:
    import pandas
except ImportError:
    pandas = None
if pandas is not None:
    frame = pandas.read_excel(xlsx, header=None)
    for cell in cells:
        if cell["kind"] == "number" and cell["col"] == 0:
            got = frame.iat[cell["row"], 0]
            check(bits(got) == bits(cell["value"]), f"pandas {cell['ref']}: {got!r}, not {cell['value']!r}")

# The texts as LibreOffice reads them (its CSV export), where it is installed: it takes the escapes
# that openpyxl leaves as they are.
soffice = shutil.which("soffice")
if soffice:
    profile = "file://" + os.path.abspath(os.path.join(scratch, "profile"))
    subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", scratch, xlsx],
                   check=True, capture_output=True)
    with open(os.path.join(scratch, "exact.csv"), newline="", encoding="utf-8") as f:
        shown = list(csv.reader(f))
    for cell in cells:
        if cell["kind"] == "text":
            got = shown[cell["row"]][cell["col"]]
            check(got == cell["text"], f"LibreOffice {cell['ref']}: {got!r}, not {cell['text']!r}")
else:
    print("no soffice: the texts are not read back with LibreOffice")

# The document properties.
props = openpyxl.load_workbook(xlsx).properties
check(props.creator == "sc5view" and props.title == "exact.cal", f"core properties: {props.creator!r}, {props.title!r}")
with zipfile.ZipFile(xlsx) as z:
    # (openpyxl takes a document without a date for one made now, so the part itself is read.)
    core = z.read("docProps/core.xml")
    check(b"dcterms:created" not in core, f"a document without SOURCE_DATE_EPOCH is dated: {core!r}")
    app = ET.fromstring(z.read("docProps/app.xml"))
    check([(e.tag.split("}")[1], e.text) for e in app] == [("Application", "sc5view")], f"app.xml: {z.read('docProps/app.xml')!r}")

# The same bytes a second later in another time zone; SOURCE_DATE_EPOCH as every date.
time.sleep(1.1)
for fmt, earlier in [("xlsx", first), ("ods", convert("ods", os.path.join(scratch, "first.ods")))]:
    again = convert(fmt, os.path.join(scratch, "again." + fmt), {"TZ": "Pacific/Kiritimati", "SOURCE_DATE_EPOCH": ""})
    check(again == earlier, f"{fmt}: two runs made different bytes")
    dated = os.path.join(scratch, "dated." + fmt)
    convert(fmt, dated, {"SOURCE_DATE_EPOCH": "1700000000"})
    with zipfile.ZipFile(dated) as z:
        dates = {i.date_time for i in z.infolist()}
    check(dates == {(2023, 11, 14, 22, 13, 20)}, f"{fmt}: entries dated {dates} under SOURCE_DATE_EPOCH=1700000000")
    with zipfile.ZipFile(os.path.join(scratch, "again." + fmt)) as z:
        dates = {i.date_time for i in z.infolist()}
    check(dates == {(1980, 1, 1, 0, 0, 0)}, f"{fmt}: entries dated {dates} without SOURCE_DATE_EPOCH")
props = openpyxl.load_workbook(os.path.join(scratch, "dated.xlsx")).properties
check(str(props.created) == "2023-11-14 22:13:20" and str(props.modified) == "2023-11-14 22:13:20",
      f"core properties dated {props.created}, {props.modified} under SOURCE_DATE_EPOCH=1700000000")

sys.exit(report(failures, f"{len(cells)} cells read back exactly; the same bytes twice; SOURCE_DATE_EPOCH honoured"))
