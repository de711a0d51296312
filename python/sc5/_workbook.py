"""Workbooks and sheets: sc5.open and sc5.read."""
from __future__ import annotations

import functools
import io
import os
import threading
from typing import IO, TYPE_CHECKING, Any, Dict, Iterator, List, Optional, Tuple, Union

from . import _sc5
from ._errors import DamagedWorksheet, Error
from ._records import Cell, Column, DateBase, Display
from ._write import Writable

if TYPE_CHECKING:
    import pandas

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, IO[bytes]]

#: The filter library the package loads: shipped inside it, as one real file.
FILTER_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libsc5filter.so.1")

_filter_lock = threading.Lock()
_filter_loaded = False


def _load_filter() -> None:
    global _filter_loaded
    with _filter_lock:
        if not _filter_loaded:
            _sc5.load_filter(FILTER_PATH)
            _filter_loaded = True


_sc5.set_record_types(Cell, Display)


class Sheet(Writable):
    """One sheet of a workbook: its description and its non-empty cells.

    ``for cell in sheet`` yields the cells (sc5.Cell records) row by row, columns ascending;
    ``len(sheet)`` is their number; ``sheet.to_pandas()`` gives them as a DataFrame;
    ``sheet.write(path)``, ``sheet.to_csv(path)``, ... write it alone in sc5view's formats.
    """

    def __init__(self, data: _sc5.SheetData, book: _sc5.Book, position: int, name: Optional[str]) -> None:
        self._data = data
        self._book = book
        self._position = position
        self._name = name
        #: Position in the workbook, from 0, as ``workbook.sheets[i]`` and ``sc5.read(sheet_name=i)``
        #: take it (pandas' positions).
        self.index: int = data.index
        #: The sheet's number as users see it, from 1: sc5view's ``--sheet N`` and headings, its JSON's
        #: ``"sheet"``, the ``SheetN`` of its XLSX, the page's tabs.
        self.number: int = data.index + 1
        #: Every column of the sheet's description, in order.
        self.columns: Tuple[Column, ...] = tuple(Column(name, width) for name, width in data.columns)
        #: The day the sheet's day numbers count from.
        self.date_base: DateBase = DateBase(*data.date_base)

    @property
    def column_names(self) -> List[str]:
        """The names of the columns cells were read for (all the described ones)."""
        shown = self._data.range
        if shown is None:
            return []
        return [c.name for c in self.columns[shown[0] : shown[1] + 1]]

    @property
    def row_count(self) -> int:
        """One past the last row (from 0) that holds a cell: the DataFrame's number of rows."""
        return self._data.row_count

    def __len__(self) -> int:
        return self._data.cell_count

    def __iter__(self) -> Iterator[Cell]:
        return self._data.cells()

    def __repr__(self) -> str:
        return f"<sc5.Sheet {self.number}: {len(self.columns)} columns, {len(self)} cells>"

    def _written(self) -> Tuple[_sc5.Book, Optional[str], List[int]]:
        return self._book, self._name, [self._position]

    def __reduce__(self) -> Tuple[object, Tuple[Optional[str], bytes]]:
        # A sheet travels (pickle, dask) as the compact bytes of its cells, not an object per cell.
        return _sheet_of_bytes, (self._name, self._book.pack([self._position]))

    def to_pandas(self) -> "pandas.DataFrame":
        """The sheet as a DataFrame, like a spreadsheet: ``df.loc[6, "E"]`` is cell E6.

        - index: the row numbers as sheets show them (from 1), every row from 1 to the last that holds
          a cell (named "row"); columns: the column names (A, B, ...), every described column.
        - a column of numbers is float64; one of date-shown numbers is datetime64[ns]: the date-times
          sc5view's CSV writes for them (ISO 8601 to the nearest second, Cell.iso); any other mix, texts
          among them, is of objects: str for texts, float for numbers, datetime.datetime for dates. A
          date no calendar date stands for (the 29 February 1900 the 1900 day numbering counts, days
          before its day 1, years outside 1 to 9999) stays a float; a column with dates beyond
          datetime64[ns]'s years 1677 to 2262 is one of objects. Times of day stay day fractions.
        - empty cells are missing (NaN, NaT). Error cells are missing too, and marked in the
          companion mask ``df.attrs["errors"]``: a DataFrame of booleans of the same shape, True
          where the sheet holds an error; ``df.sc5.errors`` gives it aligned with a slice of the frame
          (``df.sc5.kinds`` and ``df.sc5.styles`` too).
        """
        return frame_of_parts(self._data.frame_parts())


def frame_of_parts(parts: Tuple[Any, ...]) -> "pandas.DataFrame":
    """Sheet.to_pandas's frame of the extension's frame_parts, wherever they were made."""
    import pandas as pd

    from ._assemble import frame_of_blocks
    from ._frame import set_kinds

    rows, names, types, floats, dates, objects, _mask, kinds, _marks = parts
    at: Dict[str, List[int]] = {"f": [], "M": [], "O": []}
    for j, code in enumerate(types):
        at[code].append(j)
    blocks = [(floats, at["f"]), (dates, at["M"]), (_sc5.unpack_objects(*objects), at["O"])]
    frame = frame_of_blocks(blocks, pd.RangeIndex(1, rows + 1, name="row"), _column_index(tuple(names)).view())
    set_kinds(frame, kinds)
    return frame


@functools.lru_cache(maxsize=256)
def _column_index(names: Tuple[str, ...]) -> "pandas.Index":
    """The Index of these column names, made once: frames get views of it (a name set on one frame's
    columns stays there) and most sheets have the same few columns."""
    import pandas as pd

    return pd.Index(names, dtype=object)


class Workbook(Writable):
    """A whole workbook, read at once: ``workbook.sheets`` in order (``sheets[0]`` is sheet number 1).
    ``workbook.write(path)``, ``workbook.to_xlsx(path)``, ... write it in sc5view's formats."""

    def __init__(self, book: _sc5.Book, name: Optional[str]) -> None:
        #: The input's path or file object's name; None for bytes.
        self.name = name
        self._book = book
        #: The sheets in order.
        self.sheets: List[Sheet] = [Sheet(book.sheet(i), book, i, name) for i in range(book.sheet_count)]
        self._sheets_in_workbook = book.sheets_in_workbook

    def __len__(self) -> int:
        return len(self.sheets)

    def __iter__(self) -> Iterator[Sheet]:
        return iter(self.sheets)

    def __getitem__(self, index: int) -> Sheet:
        return self.sheets[index]

    def __repr__(self) -> str:
        return f"<sc5.Workbook {self.name or '(in memory)'}: {len(self.sheets)} sheets>"

    def _written(self) -> Tuple[_sc5.Book, Optional[str], List[int]]:
        return self._book, self.name, list(range(len(self.sheets)))

    def __reduce__(self) -> Tuple[object, Tuple[Optional[str], bytes]]:
        # A workbook travels (pickle, dask) as the compact bytes of its sheets: their cells as the
        # extension holds them and their texts in one buffer, checked for form and version on arrival.
        return _workbook_of_bytes, (self.name, self._book.pack(list(range(len(self.sheets)))))


def _workbook_of_bytes(name: Optional[str], packed: bytes) -> Workbook:
    return Workbook(_sc5.unpack_book(packed), name)


def _sheet_of_bytes(name: Optional[str], packed: bytes) -> Sheet:
    book = _sc5.unpack_book(packed)
    if book.sheet_count != 1:
        raise ValueError("sc5 sheet bytes hold no sheet or several")
    return Sheet(book.sheet(0), book, 0, name)


def _name_of(source: Source) -> Optional[str]:
    """The input's name for messages: the path, or a file object's name."""
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(source)
    name = getattr(source, "name", None)
    return name if isinstance(name, str) else None


_TEXT_MODE = "sc5 needs a file object opened in binary mode ('rb'), not in text mode"


def _read_source(source: Source, sheets: Optional[List[int]], columns: Optional[Tuple[int, int]]) -> _sc5.Book:
    if isinstance(source, (str, os.PathLike)):
        return _sc5.read_file(os.fsdecode(source), sheets, columns)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _sc5.read_bytes(source, sheets, columns)
    read = getattr(source, "read", None)
    if read is None:
        raise TypeError(f"sc5 reads a path, bytes or a binary file object, not {type(source).__name__}")
    # A text-mode file would decode the worksheet's bytes (and could fail doing so) before its type showed.
    if isinstance(source, io.TextIOBase):
        raise TypeError(_TEXT_MODE)
    # Every file object is read into memory: a non-seekable one could not be read otherwise, and the
    # filter then runs without calling back into Python.
    try:
        data = read()
    except UnicodeDecodeError:
        raise TypeError(_TEXT_MODE) from None
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(_TEXT_MODE)
    return _sc5.read_bytes(data, sheets, columns)


def open(source: Source) -> Workbook:  # noqa: A001 - the name pandas users expect, as in openpyxl
    """Reads a whole workbook: from a path, from bytes, or from a binary file object (read to its end
    into memory). The filter runs without the interpreter lock, so threads read workbooks in parallel.

    Raises InputError (cannot open or read), NotAWorksheet, DamagedWorksheet, FilterLoadError or
    InternalError: a failed read returns nothing, never part of a workbook. A DamagedWorksheet (a file
    cut short) carries what could be read as its ``workbook``, None for a file that ends within its
    header.
    """
    return _open(source, None)


def _open(source: Source, sheets: Optional[List[int]], columns: Optional[Tuple[int, int]] = None) -> Workbook:
    """The workbook with the sheets of `sheets` only (indexes from 0), or with every sheet, and of
    those the columns (first, last) from 0, or every column: the filter passes over the others
    without delivering their cells."""
    _load_filter()
    name = _name_of(source)
    try:
        book = _read_source(source, sheets, columns)
    except Error as error:
        error.filename = name
        raise
    if book.damage:
        raise DamagedWorksheet(book.damage, name, workbook=Workbook(book, name))
    return Workbook(book, name)
