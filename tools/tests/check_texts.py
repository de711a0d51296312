#!/usr/bin/python3
"""Every output of sc5view holds every text byte as the character code page 437 shows for it, and the
CSV and JSON outputs agree on each cell, each read back by a reader of its own.

  check_texts.py SC5VIEW MAKE_PROBE_WORKBOOK SCRATCH_DIR

On the probe workbook (its fourth sheet holds every control byte, its fifth is one column with cells
left empty):
- JSON (Python's json): no text holds a control character; the control bytes are the code page's
  pictures; an error's `shown` is the grid's ERROR; a number's `value` is the CSV field, digit for digit;
- CSV (Python's csv, and pandas where it is installed): each record has a field per column, also a
  record whose one field is empty; every text, error and number as the JSON has it;
- the text grid: each text where its row's line shows it;
- XLSX (openpyxl, where sc5view writes xlsx and openpyxl is installed): every text as the JSON has it.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import unicodedata

from readback import report

# The pictures the code page shows for the bytes 1 to 31, then for 127.
PICTURES = ("\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
            "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
            "\u2302")
EXPECTED_TEXTS = {  # sheet 4, by reference
    "C6": "\u263A\u2665 ctrl\u2190 \u2302",
    "D6": "tab\u25CBhere\u25D9next \u25CBline",
    "D7": PICTURES,
}
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(sc5view, *args):
    done = subprocess.run([sc5view, *args], capture_output=True)
    if done.returncode != 0:
        sys.exit(f"sc5view {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def number_token(text):
    """The JSON document with every number kept as the text it is written in."""
    return json.loads(text, parse_float=str, parse_int=str)


def check_json(book, raw_book):
    texts = [(s["sheet"], c) for s in book["sheets"] for c in s["cells"] if c["kind"] == "text"]
    for sheet, cell in texts:
        controls = [ch for ch in cell["text"] if unicodedata.category(ch) == "Cc"]
        check(not controls, f"json sheet {sheet} {cell['ref']}: holds control characters {controls!r}")
    fourth = {c["ref"]: c for c in book["sheets"][3]["cells"]}
    for ref, text in EXPECTED_TEXTS.items():
        check(fourth[ref].get("text") == text, f"json sheet 4 {ref}: {fourth[ref].get('text')!r}, not {text!r}")
    for sheet in raw_book["sheets"]:
        for cell in sheet["cells"]:
            if cell["kind"] == "error":
                check(cell.get("shown") == "ERROR", f"json sheet {sheet['sheet']} {cell['ref']}: shown {cell.get('shown')!r}")


def csv_records(folder, stem, sheet):
    with open(os.path.join(folder, f"{stem}.sheet{sheet}.csv"), newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def check_csv(folder, stem, raw_book):
    for sheet in raw_book["sheets"]:
        n = sheet["sheet"]
        records = csv_records(folder, stem, n)
        names = [c["name"] for c in sheet["columns"]]
        first = names.index(sheet["range"]["first"])
        width = names.index(sheet["range"]["last"]) - first + 1
        rows = 1 + max(int(c["row"]) for c in sheet["cells"])
        check(len(records) == rows, f"csv sheet {n}: {len(records)} records, not {rows}")
        for i, record in enumerate(records):
            check(len(record) == width, f"csv sheet {n} record {i + 1}: {len(record)} fields, not {width}")
        for cell in sheet["cells"]:
            row, col = int(cell["row"]), int(cell["col"]) - first
            got = records[row][col] if row < len(records) and col < len(records[row]) else None
            if cell["kind"] == "text":
                want = cell["text"]
            elif cell["kind"] == "error":
                want = "ERROR"
            elif cell["display"]["style"] in ("date", "time"):
                continue  # the CSV writes the ISO form, which the JSON carries as `iso`
            else:
                want = cell["value"]
            check(got == want, f"csv sheet {n} {cell['ref']}: {got!r}, not the json's {want!r}")
    try:
        import pandas
    except ImportError:
        return
    path = os.path.join(folder, f"{stem}.sheet5.csv")
    frame = pandas.read_csv(path, header=None, dtype=str, keep_default_na=False)
    check(len(frame) == 6, f"pandas reads {len(frame)} rows of the one-column sheet, not 6")


def check_grid(grid, book):
    lines = {}
    sheet = 0
    for line in grid.split("\n"):
        if line.startswith("== "):  # == NAME: sheet N ==
            sheet = int(line.rsplit(" ", 2)[1])
        head = line[:5].strip()
        if head.isdigit():
            lines[(sheet, int(head) - 1)] = line
    for s in book["sheets"]:
        for cell in s["cells"]:
            if cell["kind"] != "text" or not cell["text"].strip():
                continue
            line = lines.get((s["sheet"], cell["row"]), "")
            check(cell["text"].strip() in line,
                  f"grid sheet {s['sheet']} {cell['ref']}: {cell['text']!r} is not in {line!r}")


def check_xlsx(path, book):
    import openpyxl
    workbook = openpyxl.load_workbook(path)
    for sheet, s in zip(workbook.worksheets, book["sheets"]):
        for cell in s["cells"]:
            if cell["kind"] == "text" and cell["text"]:
                got = sheet.cell(cell["row"] + 1, cell["col"] + 1).value
                check(got == cell["text"], f"xlsx sheet {s['sheet']} {cell['ref']}: {got!r}, not {cell['text']!r}")


def main():
    sc5view, make_probe, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    probe = os.path.join(scratch, "probe.cal")
    subprocess.run([make_probe, probe], check=True)
    document = run(sc5view, "--format", "json", probe)
    book, raw_book = json.loads(document), number_token(document)
    check_json(book, raw_book)
    run(sc5view, "--format", "csv", "-o", scratch + "/", probe)
    check_csv(scratch, "probe", raw_book)
    check_grid(run(sc5view, "--width", "0", probe), book)
    xlsx = os.path.join(scratch, "probe.xlsx")
    try:
        import openpyxl  # noqa: F401
        subprocess.run([sc5view, "-o", xlsx, probe], check=True, capture_output=True)
    except (ImportError, subprocess.CalledProcessError):
        xlsx = None
    if xlsx:
        check_xlsx(xlsx, book)
    return report(failures, "check_texts: every output agrees", f"check_texts: {len(failures)} failures", mark="")


if __name__ == "__main__":
    sys.exit(main())
