#!/usr/bin/python3
"""The minimal C host, stopped every N deliveries and resumed each time in a fresh process from the save
block it kept, shows every workbook exactly as sc5view reads it.

  check_minimal_host.py MINIMAL_HOST FILTER SC5VIEW STOP,... [--random MAKE_WORKBOOKS N] WORKBOOK...

For each workbook and each N (--random: also N random workbooks from the generator) the host is run with --stop N SAVEFILE until it exits 0; its outputs one
after another must be the lines that sc5view's JSON output gives in the host's form: "sheet S, C
columns", then per cell its reference and its text (the worksheet's bytes, printable ASCII as itself,
every other byte as \\xHH), its number (%.17g of the double's bytes, the display description and the
alignment) or its error.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

# The characters sc5view writes for the bytes 1 to 31 and 127; the others are code page 437's.
PICTURES = ("\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
            "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")
BYTE_OF = {ch: i + 1 for i, ch in enumerate(PICTURES)}
BYTE_OF["\u2302"] = 0x7F


def worksheet_bytes(text):
    return bytes(BYTE_OF[ch] if ch in BYTE_OF else ch.encode("cp437")[0] for ch in text)


def quoted(data):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else "\\x%02x" % b for b in data)


def expected_lines(sc5view, workbook):
    done = subprocess.run([sc5view, "--format", "json", workbook], capture_output=True, text=True, check=True)
    lines = []
    for sheet in json.loads(done.stdout)["sheets"]:
        lines.append(f"sheet {sheet['sheet']}, {len(sheet['columns'])} columns")
        for cell in sheet["cells"]:
            head = f"  {cell['ref']} "
            if cell["kind"] == "text":
                lines.append(head + f'text "{quoted(worksheet_bytes(cell["text"]))}"')
            elif cell["kind"] == "number":
                value = struct.unpack("<d", bytes.fromhex(cell["bytes"]))[0]
                d = cell["display"]
                lines.append(head + "number %.17g (type %d, flags %d, detail %d, align %d)"
                             % (value, d["type"], d["flags"], d["detail"], cell["alignment"]))
            else:
                lines.append(head + f"error (align {cell['alignment']})")
    return lines


def stopped_lines(host, library, workbook, stop, scratch):
    """The host's output over as many runs as it takes, and the number of runs."""
    save = os.path.join(scratch, "save")
    out, runs = "", 0
    while True:
        runs += 1
        done = subprocess.run([host, library, workbook, "--stop", str(stop), save], capture_output=True, text=True)
        out += done.stdout
        if done.returncode == 0:
            return out.splitlines(), runs
        if done.returncode != 5 or runs > 100000:
            sys.exit(f"minimal_host --stop {stop} {workbook}: exit {done.returncode}: {done.stderr.strip()}")


def main():
    host, library, sc5view, stops = sys.argv[1:5]
    workbooks = sys.argv[5:]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        if workbooks[:1] == ["--random"]:
            make, count, workbooks = workbooks[1], int(workbooks[2]), workbooks[3:]
            subprocess.run([make, "random", str(count), scratch], check=True, capture_output=True)
            workbooks += [os.path.join(scratch, f"book{i}.cal") for i in range(1, count + 1)]
        for workbook in workbooks:
            want = expected_lines(sc5view, workbook)
            for stop in map(int, stops.split(",")):
                got, runs = stopped_lines(host, library, workbook, stop, scratch)
                name = os.path.basename(workbook)
                if got != want:
                    failures += 1
                    first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
                    print(f"FAIL {name} --stop {stop} ({runs} runs): line {first + 1}: "
                          f"{got[first] if first < len(got) else '(none)'!r}, sc5view: "
                          f"{want[first] if first < len(want) else '(none)'!r}")
                else:
                    print(f"ok   {name} --stop {stop}: {len(want)} lines in {runs} runs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
