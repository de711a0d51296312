"""Results on their way between processes (a worker and the client): the DataFrames in them as a few
flat arrays each, rebuilt on arrival without one pickled object per cell.

pack(value) replaces every DataFrame found in a value (itself, or inside dicts, lists and tuples,
attrs included) by a PackedFrame; unpack(value) puts the frames back. A column of numbers or
date-times goes as its array; a column of objects that are floats, strs, naive date-times and None
as the extension's flat arrays (their tags, the floats, the texts' UTF-8 in one buffer with their
ends, the date-times in microseconds); any other column as it is."""
from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Dict, List, Optional, Tuple

import numpy as np

from . import _sc5
from ._assemble import frame_of_columns, frame_of_grid
from ._workbook import Workbook, frame_of_parts

if TYPE_CHECKING:
    import pandas

#: Raised whenever PackedFrame's contents change: both sides must run the same form.
FORM = 1


class PackedFrame:
    """A DataFrame in transit: its axes, its columns' packed values, its attrs (packed too)."""

    __slots__ = ("form", "index", "columns", "grid", "parts", "attrs", "duplicates")

    def __init__(self, index: Any, columns: Any, grid: Any, parts: Optional[List[Tuple[str, Any]]], attrs: Any,
                 duplicates: bool) -> None:
        self.form = FORM
        self.index = index
        self.columns = columns
        self.grid = grid        # a frame of one numpy dtype (not objects): its rows x columns array
        self.parts = parts      # otherwise per column: ("array", values), ("objects", packed) or ("series", Series)
        self.attrs = attrs
        self.duplicates = duplicates

    def __getstate__(self) -> Tuple[Any, ...]:
        return tuple(getattr(self, name) for name in self.__slots__)

    def __setstate__(self, state: Tuple[Any, ...]) -> None:
        _check_form(state)
        for name, item in zip(self.__slots__, state):
            setattr(self, name, item)


def _check_form(state: Tuple[Any, ...]) -> None:
    if not state or state[0] != FORM:
        raise ValueError(f"frames packed in form {state[0] if state else None!r} by another sc5, this sc5 "
                         f"reads form {FORM}: run the same sc5 on the workers and the client")


def _without_masks(parts: Tuple[Any, ...]) -> Tuple[Any, ...]:
    return parts[:6] + (None, parts[7], None)


class PackedSheets:
    """A workbook's frames in transit, {sheet index: Sheet.to_pandas()}, made on arrival. A small
    workbook goes as its stored sheets (one byte string: a message of many small arrays costs more
    than making them again); a larger one as each sheet's frame parts, made where it was read,
    without a Python object per cell."""

    __slots__ = ("stored", "sheets")

    #: Workbooks of up to this many cells go as their stored sheets.
    STORED_CELLS = 20_000

    def __init__(self, workbook: Workbook) -> None:
        self.stored: Optional[bytes] = None
        self.sheets: List[Tuple[int, Tuple[Any, ...]]] = []
        if sum(len(sheet) for sheet in workbook.sheets) <= self.STORED_CELLS:
            self.stored = workbook._book.pack(list(range(len(workbook.sheets))))
        else:  # without the error mask and the text marks, which the frames do not need
            self.sheets = [(sheet.index, _without_masks(sheet._data.frame_parts())) for sheet in workbook.sheets]

    def __getstate__(self) -> Tuple[Any, ...]:
        return (FORM, self.stored, self.sheets)

    def __setstate__(self, state: Tuple[Any, ...]) -> None:
        _check_form(state)
        self.stored, self.sheets = state[1], state[2]

    def frames(self) -> Dict[int, "pandas.DataFrame"]:
        if self.stored is not None:
            book = _sc5.unpack_book(self.stored)
            sheets = [book.sheet(i) for i in range(book.sheet_count)]
            return {data.index: frame_of_parts(data.frame_parts()) for data in sheets}
        return {index: frame_of_parts(parts) for index, parts in self.sheets}


def _one_numpy_dtype(frame: "pandas.DataFrame") -> bool:
    dtypes = set(frame.dtypes)
    if len(dtypes) != 1:
        return False
    dtype = dtypes.pop()
    return isinstance(dtype, np.dtype) and dtype != object


def _pack_column(series: "pandas.Series") -> Tuple[str, Any]:
    if not isinstance(series.dtype, np.dtype):
        return ("series", series)  # an extension type (categories, nullable integers...): as pandas pickles it
    values = series.to_numpy(copy=False)
    if values.dtype == object:
        packed = _sc5.pack_objects(values)
        if packed is not None:
            return ("objects", packed)
    return ("array", values)


def _pack_frame(frame: "pandas.DataFrame", done: Dict[int, Any]) -> PackedFrame:
    attrs = _walk(dict(frame.attrs), type(frame), _pack_frame, done) if frame.attrs else None
    duplicates = frame.flags.allows_duplicate_labels
    if frame.shape[1] and _one_numpy_dtype(frame):
        return PackedFrame(frame.index, frame.columns, frame.to_numpy(), None, attrs, duplicates)
    parts = [_pack_column(frame.iloc[:, j]) for j in range(frame.shape[1])]
    return PackedFrame(frame.index, frame.columns, None, parts, attrs, duplicates)


def _column_of(part: Tuple[str, Any]) -> Any:
    kind, values = part
    if kind == "objects":
        return _sc5.unpack_objects(*values)
    if kind == "series":
        return values.array
    return values


def _unpack_frame(packed: PackedFrame, done: Dict[int, Any]) -> "pandas.DataFrame":
    if packed.grid is not None:
        frame = frame_of_grid(packed.grid, packed.index, packed.columns)
    else:
        assert packed.parts is not None
        columns = [_column_of(part) for part in packed.parts]
        frame = frame_of_columns(columns, packed.index, packed.columns)
    if packed.attrs:
        frame.attrs = _walk(packed.attrs, PackedFrame, _unpack_frame, done)
    if not packed.duplicates:
        frame = frame.set_flags(allows_duplicate_labels=False)
    return frame


def pack(value: Any) -> Any:
    """The value with each DataFrame in it (in dicts, lists and tuples) packed for the journey."""
    pandas = sys.modules.get("pandas")  # a value holds a DataFrame only if pandas was imported
    if pandas is None:
        return value
    return _walk(value, pandas.DataFrame, _pack_frame, {})


def unpack(value: Any) -> Any:
    """The value pack was given: its DataFrames rebuilt (and PackedSheets' frames made)."""
    if type(value) is PackedSheets:
        return value.frames()
    return _walk(value, PackedFrame, _unpack_frame, {})


def _walk(value: Any, kind: type, change: Any, done: Dict[int, Any]) -> Any:
    """`done`: what each frame met so far became, by the frame's id. A frame met twice (the attrs of
    slices of one frame share theirs) arrives as one frame: their attrs still compare equal (see
    sc5._frame.FrameMark)."""
    if type(value) is kind:
        if id(value) not in done:
            done[id(value)] = (value, change(value, done))  # the frame kept: its id stays its own
        return done[id(value)][1]
    if type(value) is dict:
        return {key: _walk(item, kind, change, done) for key, item in value.items()}
    if type(value) in (list, tuple):
        return type(value)(_walk(item, kind, change, done) for item in value)
    return value
