"""The small records the package hands out: cells, their display descriptions, columns, date bases."""
from __future__ import annotations

from typing import NamedTuple, Optional, Union


class Display(NamedTuple):
    """A number's display description as the filter delivered it, with sc5view's reading of it."""

    type: int
    flags: int
    detail: int
    style: str  # general, currency, percent, scientific, fixed, date or time


class Cell(NamedTuple):
    """One non-empty cell.

    row, column: positions from 0 (cell E6 is row 5, column 4).
    kind: "number", "text" or "error".
    value: the number (float), the text (str), or None for an error.
    shown: the text sc5view shows for the cell (without a width limit): the formatted number, the
        text itself, or "ERROR".
    display: the number's display description, None for texts and errors.
    alignment: the filter's alignment code (0 left, 1 right, 2 centre, 3 repeated to fill).
    ref: the cell's name, e.g. "E6".
    raw: the 8 bytes of a number's or error's double as delivered (least significant first).
    iso: a date- or time-shown number as sc5view's CSV writes it, ISO 8601 to the nearest second
        (2024-01-01, 2024-01-01T18:00:00, 18:00:00); None for other cells and for a day no calendar
        date stands for.
    """

    row: int
    column: int
    kind: str
    value: Union[float, str, None]
    shown: str
    display: Optional[Display]
    alignment: int
    ref: str
    raw: Optional[bytes]
    iso: Optional[str]


class Column(NamedTuple):
    """A column of a sheet's description."""

    name: str
    width: int


class DateBase(NamedTuple):
    """The day a sheet's day numbers count from: a Julian day number and its flags (flag 1: the 1900
    day numbering of spreadsheet files)."""

    julian_day: int
    flags: int
