"""Writing workbooks and sheets in sc5view's output formats, by sc5view's own writers.

The formats, their names and their extensions come from the writers' table of formats, the one
sc5view's --format and -o read, so a file sc5 writes is the file sc5view writes for the same input.
"""
from __future__ import annotations

import os
from typing import Dict, List, NamedTuple, Optional, Tuple, Union

from . import _sc5

Path = Union[str, "os.PathLike[str]"]


class Format(NamedTuple):
    """An output format: its name, its extensions (its own first), whether a file of it holds one
    sheet only, and whether this build of the package has its libraries."""

    name: str
    extensions: Tuple[str, ...]
    one_sheet: bool
    available: bool


def formats() -> Dict[str, Format]:
    """The formats sc5 writes, by name: sc5view's output formats, less the filter's call trace (a
    record of how a workbook was read, not of its cells)."""
    return {f.name: f for f in (Format(name, tuple(ext), one, ok) for name, ext, one, ok in _sc5.formats())}


def _format_of(path: str, format: Optional[str]) -> str:
    known = formats()
    if format is not None:
        if format not in known:
            raise ValueError(f"no format {format!r}: sc5 writes {', '.join(known)}")
        return format
    extension = os.path.splitext(path)[1].lower()
    for f in known.values():
        if extension in f.extensions:
            return f.name
    every = ", ".join(e for f in known.values() for e in f.extensions)
    raise ValueError(f"{path}: the extension {extension or '(none)'} names no format ({every}); "
                     "name one with format=")


class Writable:
    """What Workbook and Sheet share: write() and a method per format. The workbook writes every sheet
    it holds, a sheet itself alone (as sc5view --sheet N writes it)."""

    def _written(self) -> Tuple[_sc5.Book, Optional[str], List[int]]:
        """The workbook as read, its name, and the positions (in its sheets) of the sheets to write."""
        raise NotImplementedError

    def _write(self, path: Path, format: str, *, width: Optional[int] = None, guard_formulas: bool = False,
               sep: str = ",", lineterminator: str = "\r\n", bom: bool = False) -> None:
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"sc5 writes to a path, not to {type(path).__name__}")
        # One byte, and none that CSV quoting itself uses, as sc5view's --delimiter takes.
        if len(sep) != 1 or not sep.isascii() or sep in '"\r\n':
            raise ValueError(f"sep must be one ASCII character other than a quote or a line break, not {sep!r}")
        if lineterminator not in ("\r\n", "\n"):
            raise ValueError(f"lineterminator is '\\r\\n' or '\\n', not {lineterminator!r}")
        if width is not None and width < 1:
            raise ValueError(f"width must be at least 1, not {width}")
        book, name, positions = self._written()
        # An input held in memory is named as sc5view names its standard input.
        book.write(positions, os.fspath(path), format, name if name is not None else "-", width, guard_formulas,
                   sep, lineterminator == "\r\n", bom)

    def write(self, path: Path, format: Optional[str] = None, **options: object) -> None:
        """Writes to `path` in the format its extension names (as sc5view's -o: .xlsx, .ods, .csv, .tsv
        (CSV with tabs), .json, .jsonl, .txt, .sqlite, .db, .sqlite3), or in the format named by `format`
        ("xlsx", "ods", "csv", "json", "jsonl", "text", "sqlite"). `options` are those of the format's
        own method (to_csv's, to_text's). The file appears only once it is complete: a write that fails leaves
        nothing of it, and a file it would replace stays as it was.

        Raises ValueError for a format it cannot write (a CSV of several sheets; one this build lacks),
        sc5.OutputError (an OSError too) when the file cannot be written.
        """
        name = _format_of(os.fspath(path), format)
        if name == "csv":
            # A .tsv file is CSV with tabs, unless the delimiter is given, as with sc5view -o FILE.tsv.
            if format is None and os.path.splitext(os.fspath(path))[1].lower() == ".tsv":
                options.setdefault("sep", "\t")
            return self.to_csv(path, **options)  # type: ignore[arg-type]
        if name == "text":
            return self.to_text(path, **options)  # type: ignore[arg-type]
        if options:
            raise TypeError(f"{name} takes no options, not {', '.join(options)}")
        self._write(path, name)

    def to_xlsx(self, path: Path) -> None:
        """An Office Open XML workbook (.xlsx), one worksheet per sheet, with the number formats and
        column widths of the sheets; the same bytes as sc5view's (its parts dated as SOURCE_DATE_EPOCH
        says, when it is set, else 1 January 1980)."""
        self._write(path, "xlsx")

    def to_ods(self, path: Path) -> None:
        """An OpenDocument spreadsheet (.ods), one table per sheet, dated as to_xlsx."""
        self._write(path, "ods")

    def to_csv(self, path: Path, *, sep: str = ",", lineterminator: str = "\r\n", bom: bool = False,
               guard_formulas: bool = False) -> None:
        """One sheet as CSV: the shown numbers' values, texts as they are. `sep` the field delimiter ("\\t"
        for TSV), `lineterminator` "\\r\\n" (RFC 4180) or "\\n", `bom` a UTF-8 byte-order mark first,
        `guard_formulas` a ' before texts a spreadsheet would take for formulas. A workbook of several
        sheets is written a sheet at a time: ``book.sheets[i].to_csv(path)``."""
        self._write(path, "csv", sep=sep, lineterminator=lineterminator, bom=bom, guard_formulas=guard_formulas)

    def to_json(self, path: Path) -> None:
        """sc5view's JSON document: every non-empty cell with its kind, value, bytes, display and shown
        text, ended by the workbook's status (ok, or damaged: a workbook read as far as it could be)."""
        self._write(path, "json")

    def to_text(self, path: Path, *, width: Optional[int] = None) -> None:
        """Each sheet as the grid sc5view shows, under its heading; wider than `width` characters, in
        column pages one after another."""
        self._write(path, "text", width=width)

    def to_sqlite(self, path: Path) -> None:
        """A SQLite database of the workbook's files, sheets, columns and cells tables, as sc5view's
        --format sqlite makes for one input, save that the files row gives no size or SHA-256 (the
        workbook holds its cells, not the input's bytes)."""
        self._write(path, "sqlite")
