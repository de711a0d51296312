"""sc5.read: sheets as DataFrames with pandas.read_excel's keywords and meanings."""
from __future__ import annotations

import re
import warnings
from dataclasses import dataclass, field
from typing import (TYPE_CHECKING, Any, Callable, Dict, Hashable, Iterable, List, Mapping, Optional, Sequence,
                    Tuple, Union)

import numpy as np

from . import _frame
from ._errors import DamagedWorksheet, DamagedWorksheetWarning, NoSuchSheet
from ._workbook import Sheet, Source, Workbook, _open

if TYPE_CHECKING:
    import pandas

SheetName = Union[int, str]

_SHEET_NAME = re.compile(r"sheet([1-9][0-9]*)", re.IGNORECASE)
_COLUMN_SPAN = re.compile(r"^([A-Za-z]{1,2})(?::([A-Za-z]{1,2}))?$")
_UNSET: Any = object()
_ON_DAMAGED = ("raise", "warn", "keep")


def _letters_index(name: str) -> int:
    index = 0
    for ch in name.upper():
        index = index * 26 + ord(ch) - ord("A") + 1
    if index > 256:
        raise ValueError(f"usecols: column {name} is beyond IV, the last column a sheet has")
    return index - 1


def _usecols_letters(text: str) -> List[int]:
    """The columns (from 0) of a text like "A:C,E"."""
    picked: List[int] = []
    for part in text.split(","):
        found = _COLUMN_SPAN.match(part.strip())
        if not found:
            raise ValueError(f"usecols wants column names such as 'A:C,E', not {text!r}")
        first = _letters_index(found.group(1))
        last = _letters_index(found.group(2)) if found.group(2) else first
        if last < first:
            raise ValueError(f"usecols: {part.strip()} ends before it begins")
        picked.extend(range(first, last + 1))
    return sorted(set(picked))


def _usecols_positions(usecols: Any) -> Optional[List[int]]:
    """The columns (from 0, from column A) usecols names by letter or position; None when it names
    them by header or by a callable, which only the header row can tell."""
    if usecols is None or callable(usecols):
        return None
    if isinstance(usecols, str):
        return _usecols_letters(usecols)
    if isinstance(usecols, (int, bool)):
        raise ValueError("usecols as one int is gone from read_excel: pass a list, e.g. [0]")
    given: Iterable[Any] = usecols
    values = list(given)
    if all(isinstance(v, (int, np.integer)) and not isinstance(v, bool) for v in values):
        if any(v < 0 for v in values):
            raise ValueError("usecols positions count from 0")
        return sorted(set(int(v) for v in values))
    if all(isinstance(v, str) for v in values):
        return None
    raise ValueError("usecols wants column letters ('A:C'), a list of positions, a list of names or a callable")


def _sheet_index(name: SheetName) -> int:
    if isinstance(name, bool) or not isinstance(name, (int, str)):
        raise TypeError(f"sheet_name must be an int, a str, a list of them or None, not {type(name).__name__}")
    if isinstance(name, int):
        return name
    found = _SHEET_NAME.fullmatch(name)
    if not found:
        raise NoSuchSheet(f"no sheet named {name!r}: sheets are named Sheet1, Sheet2, ... as in sc5view's XLSX")
    return int(found.group(1)) - 1


def _wanted_sheets(sheet_name: Union[None, SheetName, Sequence[SheetName]]) -> Optional[List[int]]:
    if sheet_name is None:
        return None
    if isinstance(sheet_name, (int, str)):
        return [_sheet_index(sheet_name)]
    return [_sheet_index(n) for n in sheet_name]


@dataclass
class _Options:
    """read_excel's keywords for one sheet, checked once."""

    header: Optional[int]
    names: Optional[Sequence[Hashable]]
    index_col: Any
    usecols: Any
    dtype: Any
    converters: Optional[Mapping[Any, Callable[[Any], Any]]]
    skiprows: Any
    nrows: Optional[int]
    skipfooter: int
    na_values: Any
    keep_default_na: bool
    na_filter: bool
    parse_dates: Any
    shown: bool
    on_damaged: str
    positions: Optional[List[int]] = field(init=False)

    def __post_init__(self) -> None:
        if self.on_damaged not in _ON_DAMAGED:
            raise ValueError(f"on_damaged must be one of {', '.join(_ON_DAMAGED)}, not {self.on_damaged!r}")
        if self.header is not None and (isinstance(self.header, bool) or not isinstance(self.header, int)):
            raise ValueError("header must be a row number from 0 or None (a list of rows is not supported)")
        if self.header is not None and self.header < 0:
            raise ValueError("header counts rows from 0")
        if self.nrows is not None and (isinstance(self.nrows, bool) or not isinstance(self.nrows, int) or self.nrows < 0):
            raise ValueError("nrows must be an int of 0 or more")
        self.positions = _usecols_positions(self.usecols)


def read(source: Source,
         sheet_name: Union[None, SheetName, Sequence[SheetName]] = 0,
         *,
         header: Optional[int] = 0,
         names: Optional[Sequence[Hashable]] = None,
         index_col: Union[None, int, str, Sequence[Union[int, str]]] = None,
         usecols: Union[None, str, Sequence[int], Sequence[str], Callable[[Hashable], bool]] = None,
         dtype: Any = None,
         converters: Optional[Mapping[Union[int, Hashable], Callable[[Any], Any]]] = None,
         skiprows: Union[None, int, Sequence[int], Callable[[int], bool]] = None,
         nrows: Optional[int] = None,
         skipfooter: int = 0,
         na_values: Any = None,
         keep_default_na: bool = True,
         na_filter: bool = True,
         parse_dates: Union[bool, Sequence[Union[int, str]]] = False,
         shown: bool = False,
         on_damaged: str = "raise",
         sheet: Any = _UNSET) -> Union["pandas.DataFrame", Dict[int, "pandas.DataFrame"]]:
    """Reads sheets into DataFrames with pandas.read_excel's keywords, meanings and defaults; the
    differences are listed in python/README.

    sheet_name: 0 (the first sheet), an index from 0, "Sheet<N>" as sc5view's XLSX names them, a list
    of them (a dict of those) or None (a dict of every sheet, by index). header: the row (from 0, after
    skiprows) whose cells name the columns, or None for the sheet as a spreadsheet: columns A, B, ...,
    index the row numbers from 1. usecols: "A:C,E", positions from column A, header names or a callable;
    columns named by letter or position are the only ones the filter delivers. shown: the texts sc5view
    shows in place of the values. on_damaged: "raise" (sc5.DamagedWorksheet), "warn"
    (sc5.DamagedWorksheetWarning, then what could be read) or "keep" (what could be read, silently); a
    file that ends within its header, of which nothing could be read, raises sc5.DamagedWorksheet.

    The frames carry the kind of every cell (``df.sc5.errors``, ``df.sc5.kinds``, ``df.sc5.styles``),
    aligned by label with whatever slice of the frame they are asked from.
    """
    if sheet is not _UNSET:
        warnings.warn("sc5.read(sheet=...) is now sheet_name=, as in pandas.read_excel", DeprecationWarning,
                      stacklevel=2)
        sheet_name = sheet
    options = _Options(header=header, names=names, index_col=index_col, usecols=usecols, dtype=dtype,
                       converters=converters, skiprows=skiprows, nrows=nrows, skipfooter=skipfooter,
                       na_values=na_values, keep_default_na=keep_default_na, na_filter=na_filter,
                       parse_dates=parse_dates, shown=shown, on_damaged=on_damaged)
    wanted = _wanted_sheets(sheet_name)
    workbook = _open_for_read(source, wanted, options)
    count = workbook._sheets_in_workbook
    for i in wanted or []:
        if not 0 <= i < count:
            raise NoSuchSheet(f"no sheet {i}: the workbook has {count} sheet{'' if count == 1 else 's'} "
                              f"(0 to {count - 1})", workbook.name)
    frames = {s.index: _sheet_frame(s, options) for s in workbook.sheets}
    if wanted is None:
        return frames
    if isinstance(sheet_name, (int, str)):
        return frames[wanted[0]]
    assert sheet_name is not None
    return {name: frames[i] for name, i in zip(sheet_name, wanted or [])}


# More sheets than any workbook holds (its directory has room for 255).
_NO_SHEET = 1 << 16


def _open_for_read(source: Source, wanted: Optional[List[int]], options: _Options) -> Workbook:
    selection = None
    if wanted is not None:
        # Indexes no workbook has are reported by the caller; a selection of none of its sheets goes to
        # the filter as an index past them all, since an empty one stands for every sheet.
        selection = [i for i in wanted if 0 <= i < _NO_SHEET] or [_NO_SHEET]
    columns = None
    if options.positions is not None:
        if not options.positions:
            raise ValueError("usecols names no column")
        columns = (options.positions[0], options.positions[-1])
    try:
        return _open(source, selection, columns)
    except DamagedWorksheet as damaged:
        if options.on_damaged == "raise" or damaged.workbook is None:
            raise
        if options.on_damaged == "warn":
            warnings.warn(DamagedWorksheetWarning(str(damaged)), stacklevel=3)
        return damaged.workbook


def _sheet_frame(sheet: Sheet, options: _Options) -> "pandas.DataFrame":
    grid = _frame.Grid.of_sheet(sheet, shown=options.shown, missing_texts=_frame.missing_texts(options))
    return _frame.shape_frame(grid, options)
