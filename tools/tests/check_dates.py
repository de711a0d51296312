#!/usr/bin/python3
"""Holds every output of sc5view to the one rule for dates and times, on the probe workbook's dates.

  check_dates.py SC5VIEW MAKE_PROBE_WORKBOOK SCRATCH_DIR

The probe's second sheet shows each value in general (column A) and in date and time formats. JSON
gives sc5view's reading: a date- or time-shown value stands for a date or time when `iso` is set, or
when it is day 60 (the 29 February 1900 of the 1900 numbering, which no calendar has); any other is
a number. Read back independently, every output must agree: such a number shows in the grid as
general shows it (its column A text), is a plain value in CSV, a float in the ods, a cell that
openpyxl does not take for a date in the xlsx; a value with a date or time is one in each of them.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

from readback import q, report, value_cells

DATES_SHEET = 2

sc5view, make_probe, scratch = sys.argv[1:4]
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*args):
    return subprocess.run([sc5view, *args], check=True, capture_output=True).stdout


def ods_cells(path, sheet):
    """(row, col) -> (value type, office:value) of every cell with a value on the sheet."""
    with zipfile.ZipFile(path) as z:
        table = list(ET.fromstring(z.read("content.xml")).iter(q("table:table")))[sheet - 1]
    return {(r, c): (cell.get(q("office:value-type")), cell.get(q("office:value")))
            for r, c, _, _, cell in value_cells(table)}


probe = os.path.join(scratch, "probe.cal")
subprocess.run([make_probe, probe], check=True)
sheet = json.loads(run("--format", "json", "--sheet", str(DATES_SHEET), probe))["sheets"][0]
run("--format", "csv", "--sheet", str(DATES_SHEET), "-o", os.path.join(scratch, "dates.csv"), probe)
run("--format", "xlsx", "-o", os.path.join(scratch, "probe.xlsx"), probe)
run("--format", "ods", "-o", os.path.join(scratch, "probe.ods"), probe)
with open(os.path.join(scratch, "dates.csv"), newline="", encoding="utf-8") as f:
    lines = list(csv.reader(f))
xlsx = openpyxl.load_workbook(os.path.join(scratch, "probe.xlsx"))["Sheet%d" % DATES_SHEET]
ods = ods_cells(os.path.join(scratch, "probe.ods"), DATES_SHEET)

general = {c["row"]: c["shown"] for c in sheet["cells"] if c["col"] == 0 and c["kind"] == "number"}
dated = undated = 0
for cell in sheet["cells"]:
    if cell["kind"] != "number" or cell["display"]["style"] not in ("date", "time"):
        continue
    where, value = "Sheet%d!%s" % (DATES_SHEET, cell["ref"]), float(cell["value"])
    day_60 = 60 <= value < 61
    has_date = cell["iso"] is not None or day_60
    field = lines[cell["row"]][cell["col"]]
    kind, ods_value = ods.get((cell["row"], cell["col"]), (None, None))
    got = xlsx[cell["ref"]]
    if has_date:
        dated += 1
        check(got.is_date, f"{where}: xlsx format {got.number_format!r} for a date")
        if not day_60:
            check(field == cell["iso"], f"{where}: CSV {field!r}, JSON iso {cell['iso']!r}")
            check(kind in ("date", "time"), f"{where}: ods {kind} for a date")
        continue
    undated += 1
    check(cell["shown"] == general[cell["row"]], f"{where}: shows {cell['shown']!r}, as general {general[cell['row']]!r}")
    check(float(field) == value, f"{where}: CSV {field!r} for the number {value!r}")
    check(kind == "float" and float(ods_value) == value, f"{where}: ods {kind} {ods_value!r} for the number {value!r}")
    check(not got.is_date and got.value == value, f"{where}: xlsx {got.value!r} in {got.number_format!r} for {value!r}")

check(dated > 0 and undated > 0, f"{dated} cells with a date, {undated} without: the probe lost its cases")
summary = "%d date- and time-shown cells with a date, %d without, %d disagree" % (dated, undated, len(failures))
sys.exit(report(failures, summary, summary))
