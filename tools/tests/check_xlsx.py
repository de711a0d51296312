#!/usr/bin/python3
"""Reads the xlsx output of sc5view back with openpyxl, an independent reader.

  check_xlsx.py SC5VIEW EXAMPLES_DIR SCRATCH_DIR

Every non-empty cell of the JSON output must be in the workbook with the same text or value; sheet
names, the range of the cells each sheet holds, column widths, number formats and alignments are
checked against what the examples hold. An
error cell holds the formula NA() and, for readers that take stored results, the error value #N/A.
"""
import json
import math
import os
import shutil
import subprocess
import sys

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.datetime import from_excel

from readback import report

sc5view, examples, scratch = sys.argv[1:4]
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def convert(book):
    target = os.path.join(scratch, book.replace(".cal", ".xlsx"))
    subprocess.run([sc5view, "--format", "xlsx", "-o", target, os.path.join(examples, book)], check=True)
    described = subprocess.run([sc5view, "--format", "json", os.path.join(examples, book)], check=True,
                               capture_output=True).stdout
    return (openpyxl.load_workbook(target), openpyxl.load_workbook(target, data_only=True), json.loads(described),
            openpyxl.load_workbook(target, read_only=True))


def same_number(got, value):
    """A date comes back as a datetime: openpyxl's own reading of the day number the file holds."""
    if isinstance(got, (int, float)):
        return abs(got - value) <= 1e-9 * max(1, abs(value))
    return got is not None and abs((got - from_excel(value)).total_seconds()) < 0.001


def sweep(book):
    wb, stored, described, streamed = convert(book)
    check(wb.sheetnames == ["Sheet%d" % s["sheet"] for s in described["sheets"]], f"{book}: sheet names {wb.sheetnames}")
    for sheet in described["sheets"]:
        ws = wb["Sheet%d" % sheet["sheet"]]
        for col in sheet["columns"]:
            width = ws.column_dimensions[col["name"]].width
            check(math.floor(width) == col["width"], f"{book} {ws.title} column {col['name']}: width {width}, not {col['width']}")
        # The range of the written cells, which readers that stream a sheet take from its head.
        written = [c for c in sheet["cells"] if c["kind"] != "text" or c["text"]]
        if written:
            rows, cols = [c["row"] + 1 for c in written], [c["col"] + 1 for c in written]
            want = get_column_letter(min(cols)) + str(min(rows)) + ":" + get_column_letter(max(cols)) + str(max(rows))
            got = streamed["Sheet%d" % sheet["sheet"]].calculate_dimension()
            check(got == want, f"{book} {ws.title}: dimension {got}, not {want}")
        for cell in sheet["cells"]:
            got = ws[cell["ref"]].value
            where = f"{book} {ws.title}!{cell['ref']}"
            if cell["kind"] == "text":
                check(got == (cell["text"] or None), f"{where}: {got!r}, not {cell['text']!r}")
            elif cell["kind"] == "number":
                check(same_number(got, cell["value"]), f"{where}: {got!r}, not {cell['value']}")
            else:
                check(got == "=NA()", f"{where}: error cell holds {got!r}")
                result = stored["Sheet%d" % sheet["sheet"]][cell["ref"]]
                check(result.data_type == "e" and result.value == "#N/A",
                      f"{where}: error cell's stored result is {result.value!r} of type {result.data_type!r}")
    return wb


showcase = sweep("showcase.cal")
budget = sweep("budget.cal")
sweep("wide.cal")

expected_formats = [
    ("Sheet2", "B3", "General", "right"),
    ("Sheet2", "B4", "0.00", "right"),
    ("Sheet2", "C5", "0", "right"),
    ("Sheet2", "D6", "0E+00", "right"),
    ("Sheet2", "B8", "General", "left"),
    # Parentheses from the greatest value shown in them: a negative that rounds to zero shows none.
    ("Sheet2", "B9", "[>-0.004999999999999996]$#,##0.00;($#,##0.00)", "right"),
    ("Sheet2", "B11", "[>-0.4999999999999995]#,##0;(#,##0)", "right"),
    ("Sheet2", "B12", "0.00%", "right"),
    ("Sheet2", "B13", "0.00", "left"),
    ("Sheet2", "B14", "0.00", "center"),
    ("Sheet2", "B16", "0.00E+00", "right"),
    ("Sheet2", "B18", "0.0%", "right"),
    ("Sheet3", "B3", "dd-mmm-yy", "right"),
    ("Sheet3", "C4", "dd-mmm", "right"),
    ("Sheet3", "D5", "mmm-yy", "right"),
    ("Sheet3", "E6", "mm/dd/yy", "right"),
    ("Sheet3", "F7", "mm/dd", "right"),
    ("Sheet3", "F8", "hh:mm:ss", "right"),
    ("Sheet3", "F9", "hh:mm", "right"),
    ("Sheet4", "C4", "0.00%", "right"),
    ("Sheet4", "C8", "[>-0.004999999999999996]$#,##0.00;($#,##0.00)", "right"),
    ("Sheet1", "A2", "General", "fill"),
    ("Sheet1", "B4", "General", "left"),
    ("Sheet1", "C4", "General", "right"),
    ("Sheet1", "D4", "General", "center"),
    ("Sheet1", "B5", "General", "right"),
]
for sheet, ref, number_format, align in expected_formats:
    c = showcase[sheet][ref]
    check(c.number_format == number_format, f"showcase {sheet}!{ref}: format {c.number_format!r}, not {number_format!r}")
    check(c.alignment.horizontal == align, f"showcase {sheet}!{ref}: alignment {c.alignment.horizontal!r}, not {align!r}")

# Dates come back as dates, on the days the text view shows.
check(str(showcase["Sheet3"]["E3"].value) == "2000-01-01 00:00:00", f"Sheet3!E3 {showcase['Sheet3']['E3'].value}")
check(str(showcase["Sheet3"]["F9"].value) == "2024-01-01 18:00:00", f"Sheet3!F9 {showcase['Sheet3']['F9'].value}")
check(str(budget["Sheet1"]["B2"].value) == "1994-03-07 00:00:00", f"budget B2 {budget['Sheet1']['B2'].value}")
check(showcase["Sheet1"]["B7"].value == "Café Zürich", f"Sheet1!B7 {showcase['Sheet1']['B7'].value!r}")
check(abs(budget["Sheet1"]["E11"].value - 3461.40) < 1e-9, f"budget E11 {budget['Sheet1']['E11'].value}")
check([showcase["Sheet1"].column_dimensions[c].width // 1 for c in "AB"] == [20, 14], "showcase Sheet1 widths")

sys.exit(report(failures, "xlsx read back as expected"))
