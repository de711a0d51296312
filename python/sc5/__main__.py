"""python -m sc5 [--json] FILE...: what each workbook holds, as sc5view --info prints it."""
from __future__ import annotations

import argparse
import json
import os
import sys
from typing import Any, Dict, List, Optional, Sequence, Tuple

from ._errors import DamagedWorksheet, Error
from ._workbook import Workbook, open as open_workbook

LINE_WIDTH = 96
# From the most severe down: several inputs exit with the first of these any of them has.
SEVERITY = (130, 3, 1, 6, 4, 5, 2, 7, 8, 0)
STATUS = {0: "ok", 8: "damaged", 5: "not-a-worksheet", 4: "unreadable", 130: "interrupted"}


def plural(n: int, one: str, many: str) -> str:
    return f"{n} {one if n == 1 else many}"


def sheet_text(sheet: Any) -> List[str]:
    columns = sheet.columns
    head = f"  sheet {sheet.number}: {plural(len(columns), 'column', 'columns')}"
    if columns:
        head += f" ({columns[0].name}:{columns[-1].name})"
    base = sheet.date_base
    head += (f", {plural(sheet.row_count, 'row', 'rows')}, {plural(len(sheet), 'cell', 'cells')}, "
             f"date base: Julian day {base.julian_day} flags {base.flags}")
    lines = [head]
    line = "   "
    for c in columns:
        item = f" {c.name}:{c.width}"
        if len(line) + len(item) > LINE_WIDTH:
            lines.append(line)
            line = "   "
        line += item
    lines.append(line)
    return lines


def workbook_text(path: str, book: Workbook) -> str:
    lines = [os.path.basename(path)]
    for sheet in book.sheets:
        lines += sheet_text(sheet)
    lines.append("  " + plural(len(book.sheets), "sheet", "sheets"))
    return "\n".join(lines) + "\n"


def workbook_json(path: str, book: Optional[Workbook], status: str, message: str) -> Dict[str, Any]:
    sheets = [{"sheet": s.number, "rows": s.row_count, "cells": len(s),
               "date_base": s.date_base._asdict(), "columns": [c._asdict() for c in s.columns]}
              for s in (book.sheets if book else [])]
    return {"file": path, "sheets": sheets, "status": status, "message": message}


def read(path: str) -> Tuple[Optional[Workbook], int, str]:
    """The workbook (what could be read of a damaged one), sc5view's exit code and the failure's reason."""
    try:
        return open_workbook(path), 0, ""
    except DamagedWorksheet as damaged:
        return damaged.workbook, damaged.exit_code, damaged.reason
    except Error as error:
        return None, error.exit_code, error.reason


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m sc5", description=__doc__)
    parser.add_argument("--json", action="store_true", help="one JSON document per workbook, as sc5view --info "
                                                             "--format json writes them (an array for several)")
    parser.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args(argv)
    documents = []
    codes = []
    counts = {"converted": 0, "damaged": 0, "failed": 0}
    for path in args.files:
        book, code, reason = read(path)
        codes.append(code)
        if code:
            print(f"sc5: {path}: {reason}", file=sys.stderr)
        # As sc5view counts them: a damaged workbook of which nothing could be read was not written.
        counts["converted" if code == 0 else "damaged" if code == 8 and book is not None else "failed"] += 1
        if args.json:
            documents.append(workbook_json(path, book, STATUS.get(code, "failed"), reason))
        elif book is not None:
            sys.stdout.write(workbook_text(path, book))
    if args.json:
        json.dump(documents[0] if len(documents) == 1 else documents, sys.stdout, ensure_ascii=False)
        sys.stdout.write("\n")
    if len(args.files) > 1:
        print(f"sc5: {counts['converted']} converted, {counts['damaged']} damaged but written, "
              f"{counts['failed']} failed", file=sys.stderr)
    return min(codes, key=SEVERITY.index)


if __name__ == "__main__":
    sys.exit(main())
