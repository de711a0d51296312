"""Writing: every format sc5 writes is the file sc5view writes for the same input, byte for byte, and a
write that fails leaves nothing behind."""
import errno
import sqlite3
import subprocess
from pathlib import Path

import pytest

import sc5
from conftest import REPO, SHOWCASE, build_tool, run_sc5view

# A fixed date for the packages' parts, given to both sides.
EPOCH = "1700000000"

# format, file name sc5 writes through its own method, sc5view's options for the same file
FORMATS = [
    ("xlsx", "out.xlsx", lambda b, p: b.to_xlsx(p), []),
    ("ods", "out.ods", lambda b, p: b.to_ods(p), []),
    ("json", "out.json", lambda b, p: b.to_json(p), []),
    ("jsonl", "out.jsonl", lambda b, p: b.write(p), []),
    ("text", "out.txt", lambda b, p: b.to_text(p), []),
    ("text 60 wide", "out.txt", lambda b, p: b.to_text(p, width=60), ["--width", "60"]),
]
# Each sheet on its own, as sc5view --sheet N writes it.
SHEET_FORMATS = [
    ("csv", "out.csv", lambda s, p: s.to_csv(p), []),
    ("tsv by its extension", "out.tsv", lambda s, p: s.write(p), []),
    ("csv ; LF BOM guarded", "out.csv", lambda s, p: s.to_csv(p, sep=";", lineterminator="\n", bom=True,
                                                            guard_formulas=True),
     ["--delimiter", ";", "--lf", "--bom", "--guard-formulas"]),
    ("xlsx", "out.xlsx", lambda s, p: s.to_xlsx(p), []),
    ("json", "out.json", lambda s, p: s.write(p, format="json"), []),
]


@pytest.fixture(scope="module")
def books(generated, tmp_path_factory):
    """The workbooks, by name: the examples, random ones, random ones of the values, texts and shapes
    outputs disagree on, the typed and probe workbooks, one whose last cells stand right of its columns
    (rows of empty cells), and showcase cut short (damaged, written as far as it could be read)."""
    folder = tmp_path_factory.mktemp("writing")
    make = build_tool("sc5_make_workbooks")
    subprocess.run([make, "varied", "3", folder], check=True)
    subprocess.run([make, "beyond", folder / "beyond.cal"], check=True)
    data = SHOWCASE.read_bytes()
    (folder / "cut.cal").write_bytes(data[: len(data) * 2 // 3])
    paths = {p.name: p for p in sorted((REPO / "examples").glob("*.cal"))}
    paths.update({n: generated / n for n in ("book1.cal", "book2.cal", "book3.cal", "typed.cal", "probe.cal")})
    paths.update({f"varied{i}.cal": folder / f"book{i}.cal" for i in (1, 2, 3)})
    paths.update({n: folder / n for n in ("beyond.cal", "cut.cal")})
    return paths


def opened(path: Path) -> sc5.Workbook:
    try:
        return sc5.open(path)
    except sc5.DamagedWorksheet as damaged:
        return damaged.workbook


@pytest.fixture
def fixed_date(monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", EPOCH)


def sc5view_file(sc5view, source, target: Path, *options) -> bytes:
    done = run_sc5view(sc5view, source, "-o", target, *options)
    assert done.returncode in (0, 8), done.stderr  # 8: damaged, written as far as it could be read
    return target.read_bytes()


BOOK_NAMES = ["budget.cal", "showcase.cal", "wide.cal", "book1.cal", "book2.cal", "book3.cal", "varied1.cal",
              "varied2.cal", "varied3.cal", "typed.cal", "probe.cal", "beyond.cal", "cut.cal"]


@pytest.mark.parametrize("book", BOOK_NAMES)
@pytest.mark.parametrize("name,file,write,options", FORMATS, ids=[f[0] for f in FORMATS])
def test_a_workbook_is_written_as_sc5view_writes_it(name, file, write, options, book, books, sc5view, tmp_path,
                                                   fixed_date):
    path = books[book]
    (tmp_path / "sc5").mkdir()
    (tmp_path / "sc5view").mkdir()
    write(opened(path), tmp_path / "sc5" / file)
    want = sc5view_file(sc5view, path, tmp_path / "sc5view" / file, *options)
    assert (tmp_path / "sc5" / file).read_bytes() == want


@pytest.mark.parametrize("book", ["showcase.cal", "book2.cal", "varied2.cal", "probe.cal", "beyond.cal", "cut.cal"])
@pytest.mark.parametrize("name,file,write,options", SHEET_FORMATS, ids=[f[0] for f in SHEET_FORMATS])
def test_a_sheet_is_written_as_sc5view_sheet_n_writes_it(name, file, write, options, book, books, sc5view,
                                                        tmp_path, fixed_date):
    path = books[book]
    workbook = opened(path)
    assert workbook.sheets
    for sheet in workbook.sheets:
        mine, theirs = tmp_path / f"sc5-{sheet.index}-{file}", tmp_path / f"sc5view-{sheet.index}-{file}"
        write(sheet, mine)
        assert mine.read_bytes() == sc5view_file(sc5view, path, theirs, "--sheet", sheet.number, *options)


def test_a_workbook_held_in_memory_is_named_as_sc5view_names_standard_input(books, sc5view, tmp_path, fixed_date):
    data = books["showcase.cal"].read_bytes()
    book = sc5.open(data)
    for file in ("out.json", "out.xlsx"):
        book.write(tmp_path / file)
        subprocess.run([sc5view, "-", "-o", tmp_path / f"want-{file}"], input=data, check=True)
        assert (tmp_path / file).read_bytes() == (tmp_path / f"want-{file}").read_bytes()


def test_the_package_date_follows_source_date_epoch(books, tmp_path, monkeypatch):
    book = sc5.open(books["budget.cal"])
    monkeypatch.delenv("SOURCE_DATE_EPOCH", raising=False)
    book.to_xlsx(tmp_path / "a.xlsx")
    book.to_xlsx(tmp_path / "b.xlsx")
    monkeypatch.setenv("SOURCE_DATE_EPOCH", EPOCH)
    book.to_xlsx(tmp_path / "c.xlsx")
    assert (tmp_path / "a.xlsx").read_bytes() == (tmp_path / "b.xlsx").read_bytes()
    assert (tmp_path / "a.xlsx").read_bytes() != (tmp_path / "c.xlsx").read_bytes()
    # A write that fails leaves the file it was to replace as it was.
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "yesterday")
    (tmp_path / "d.ods").write_bytes(b"before")
    with pytest.raises(ValueError, match="SOURCE_DATE_EPOCH"):
        book.to_ods(tmp_path / "d.ods")
    assert (tmp_path / "d.ods").read_bytes() == b"before"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.xlsx", "b.xlsx", "c.xlsx", "d.ods"]


def database_rows(path: Path):
    with sqlite3.connect(path) as db:
        tables = [t for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        return {t: db.execute(f"SELECT * FROM {t} ORDER BY 1, 2, 3").fetchall() for t in tables}


@pytest.mark.parametrize("book", ["showcase.cal", "book1.cal", "varied1.cal", "probe.cal", "cut.cal"])
def test_the_database_holds_what_sc5view_puts_in_it_but_the_input_digest(book, books, sc5view, tmp_path):
    path = books[book]
    opened(path).to_sqlite(tmp_path / "mine.sqlite")
    sc5view_file(sc5view, path, tmp_path / "theirs.sqlite")
    mine, theirs = database_rows(tmp_path / "mine.sqlite"), database_rows(tmp_path / "theirs.sqlite")
    # files: id, path, size, sha256, status, message, sheets, cells; sc5 has the cells, not the input's bytes.
    (file_row,) = theirs["files"]
    assert mine.pop("files") == [file_row[:2] + (None, None) + file_row[4:]]
    del theirs["files"]
    assert mine == theirs and mine["cells"]


def test_the_extension_or_the_name_picks_the_format(books, tmp_path):
    sheet = sc5.open(books["budget.cal"]).sheets[0]
    sheet.write(tmp_path / "a.XLSX")
    sheet.to_xlsx(tmp_path / "b.xlsx")
    sheet.write(tmp_path / "c.data", format="xlsx")
    sheet.write(tmp_path / "d.csv")
    sheet.write(tmp_path / "e.tsv", sep=",")
    assert (tmp_path / "a.XLSX").read_bytes() == (tmp_path / "b.xlsx").read_bytes() == (tmp_path / "c.data").read_bytes()
    assert (tmp_path / "e.tsv").read_bytes() == (tmp_path / "d.csv").read_bytes()
    assert set(sc5.formats()) == {"text", "csv", "json", "jsonl", "xlsx", "ods", "sqlite"}


@pytest.mark.parametrize("call,error,message", [
    (lambda b, d: b.write(d / "out.xls"), ValueError, r"\.xls names no format \(.*\.xlsx.*\)"),
    (lambda b, d: b.write(d / "out"), ValueError, "names no format"),
    (lambda b, d: b.write(d / "out.csv", format="trace"), ValueError, "no format 'trace'"),
    (lambda b, d: b.write(d / "out.csv"), ValueError, "a csv file holds one sheet, and 4 were given"),
    (lambda b, d: b.to_csv(d / "out.csv"), ValueError, "holds one sheet"),
    (lambda b, d: b.write(d / "out.xlsx", sep=";"), TypeError, "xlsx takes no options"),
    (lambda b, d: b.sheets[0].to_csv(d / "out.csv", sep=";;"), ValueError, "one ASCII character"),
    (lambda b, d: b.sheets[0].to_csv(d / "out.csv", sep='"'), ValueError, "other than a quote"),
    (lambda b, d: b.sheets[0].to_csv(d / "out.csv", sep="é"), ValueError, "one ASCII character"),
    (lambda b, d: b.sheets[0].to_csv(d / "out.csv", lineterminator="\r"), ValueError, "lineterminator"),
    (lambda b, d: b.to_text(d / "out.txt", width=0), ValueError, "width"),
    (lambda b, d: b.to_json(open(d.parent / "out.json", "wb")), TypeError, "to a path"),
])
def test_what_cannot_be_written_is_refused_and_leaves_nothing(call, error, message, tmp_path):
    book = sc5.open(SHOWCASE)
    folder = tmp_path / "out"
    folder.mkdir()
    with pytest.raises(error, match=message):
        call(book, folder)
    assert list(folder.iterdir()) == []


@pytest.mark.parametrize("write", [lambda b, p: b.to_xlsx(p), lambda b, p: b.to_json(p),
                                   lambda b, p: b.sheets[0].to_csv(p)], ids=["xlsx", "json", "csv"])
def test_a_failed_write_leaves_the_old_file_and_no_temporary_one(write, tmp_path, monkeypatch):
    book = sc5.open(SHOWCASE)
    # A missing folder: the temporary file cannot be made.
    with pytest.raises(sc5.OutputError, match="cannot write .*missing") as raised:
        write(book, tmp_path / "missing" / "out")
    assert isinstance(raised.value, OSError) and raised.value.exit_code == 6 and raised.value.errno == errno.ENOENT
    # A full disk, as /dev/full stands for one: ENOSPC, and no temporary file left in TMPDIR.
    staging = tmp_path / "staging"
    staging.mkdir()
    monkeypatch.setenv("TMPDIR", str(staging))
    with pytest.raises(sc5.OutputError, match="No space left on device") as raised:
        write(book, "/dev/full")
    assert raised.value.errno == errno.ENOSPC
    assert list(staging.iterdir()) == []
    # A folder in the target's place is refused, and stays.
    (tmp_path / "taken").mkdir()
    with pytest.raises(sc5.OutputError):
        write(book, tmp_path / "taken")
    assert (tmp_path / "taken").is_dir()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["staging", "taken"]
