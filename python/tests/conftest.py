"""Shared fixtures: the project's build (sc5view and the workbook generator) and the workbooks the
tests read. The build folder is SC5_BUILD_DIR, by default build/ of the repository."""
import json
import math
import os
import subprocess
from pathlib import Path

import pytest

import sc5

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SC5_BUILD_DIR", REPO / "build"))
EXAMPLES = sorted((REPO / "examples").glob("*.cal"))
SHOWCASE = REPO / "examples" / "showcase.cal"  # texts, numbers in every format, dates, errors: 4 sheets
RANDOM_BOOKS = 6


# Every workbook the comparisons read: the examples, then generated ones, by file name.
GENERATED_NAMES = [f"book{i}.cal" for i in range(1, RANDOM_BOOKS + 1)] + ["typed.cal", "probe.cal"]
WORKBOOK_NAMES = [p.name for p in EXAMPLES] + GENERATED_NAMES


def workbook_path(name: str, generated: Path) -> Path:
    return REPO / "examples" / name if name not in GENERATED_NAMES else generated / name


def build_tool(name: str) -> Path:
    path = BUILD / "tools" / name
    if not path.exists():
        pytest.fail(f"{path} is missing: build the project first (bash scripts/build.sh) or set SC5_BUILD_DIR")
    return path


@pytest.fixture(scope="session")
def sc5view() -> Path:
    return build_tool("sc5view")


@pytest.fixture(scope="session")
def generated(tmp_path_factory) -> Path:
    """A folder of generated workbooks: random.../book<N>.cal, typed.cal, dense<N>.cal and probe.cal
    (every control byte, a one-column sheet, errors)."""
    folder = tmp_path_factory.mktemp("workbooks")
    make = build_tool("sc5_make_workbooks")
    subprocess.run([make, "random", str(RANDOM_BOOKS), folder], check=True)
    subprocess.run([make, "typed", folder / "typed.cal"], check=True)
    subprocess.run([build_tool("sc5_make_probe_workbook"), folder / "probe.cal"], check=True)
    for seed in range(1, 9):
        subprocess.run([make, "dense", "40000", folder / f"dense{seed}.cal", "20", str(seed)], check=True)
    return folder


def write_header_cut(path: Path) -> Path:
    """Writes a worksheet cut within its header (the showcase's first 30 bytes, its directory cut short)
    to `path`: damaged with nothing that could be read."""
    path.write_bytes(SHOWCASE.read_bytes()[:30])
    return path


def run_sc5view(sc5view: Path, *args) -> subprocess.CompletedProcess:
    return subprocess.run([str(sc5view), *map(str, args)], capture_output=True, text=True)


def sc5view_json(sc5view: Path, path: Path) -> dict:
    done = run_sc5view(sc5view, "--format", "json", path)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def as_sc5view_cell(cell: sc5.Cell) -> dict:
    """A cell record in the terms of sc5view's JSON output."""
    out = {"ref": cell.ref, "row": cell.row, "col": cell.column, "kind": cell.kind}
    if cell.kind == "text":
        out["text"] = cell.value
    elif cell.kind == "number":
        out["value"] = cell.value
        if cell.display.style in ("date", "time"):
            out["iso"] = cell.iso
        else:
            assert cell.iso is None
        out["bytes"] = cell.raw.hex()
        out["display"] = cell.display._asdict()
        out["shown"] = cell.shown
    else:
        out["bytes"] = cell.raw.hex()
        out["shown"] = cell.shown
    out["alignment"] = cell.alignment
    return out


def json_cell(cell: dict) -> dict:
    cell = dict(cell)
    del cell["align"]  # the name of the alignment code, which the record gives as the code alone
    return cell


def same_number(a, b) -> bool:
    # JSON writes a value's shortest digits: a whole one past 2^53 reads as the int of those digits,
    # which stands for the double float() makes of it.
    if isinstance(b, int) and not isinstance(b, bool):
        b = float(b)
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


def assert_same_as_sc5view(book, expected: dict) -> None:
    """The workbook's sheets and cells are those of sc5view's JSON document `expected`."""
    assert len(book.sheets) == len(expected["sheets"])
    for sheet, want in zip(book.sheets, expected["sheets"]):
        assert sheet.number == want["sheet"] == sheet.index + 1
        assert [c._asdict() for c in sheet.columns] == want["columns"]
        assert sheet.date_base._asdict() == want["date_base"]
        names = sheet.column_names
        if want["range"] is None:  # a sheet without columns
            assert names == []
        else:
            assert (names[0], names[-1]) == (want["range"]["first"], want["range"]["last"])
        got = [as_sc5view_cell(c) for c in sheet]
        wanted = [json_cell(c) for c in want["cells"]]
        assert len(got) == len(sheet) == len(wanted)
        for g, w in zip(got, wanted):
            value_g, value_w = g.pop("value", None), w.pop("value", None)
            assert g == w
            assert same_number(value_g, value_w), (g["ref"], value_g, value_w)
