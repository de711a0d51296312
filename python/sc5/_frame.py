"""A sheet's cells as a grid of typed columns, and the DataFrame read_excel's keywords make of it."""
from __future__ import annotations

import datetime
import threading
from collections import defaultdict
from typing import TYPE_CHECKING, Any, Dict, Hashable, Iterable, List, Optional, Set, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _sc5
from ._assemble import Block, column_blocks, frame_of_blocks, frame_of_grid

if TYPE_CHECKING:
    import pandas

    from ._workbook import Sheet

# The codes of the grid of kinds the extension makes: empty, text, error, then a number by its style.
KIND_NAMES = np.array(["", "text", "error", "general", "currency", "percent", "scientific", "fixed", "date", "time"],
                      dtype=object)
TEXT, ERROR, FIRST_NUMBER = 1, 2, 3
# The marks of text cells the extension gives (see Grid).
EMPTY_TEXT, MISSING_TEXT = 1, 2


class Grid:
    """A sheet as the extension gives it: a typed array per column of the columns read (the first of
    them `first`, from column A), every row from the sheet's first to the last holding a cell, and the
    kind of every cell. The arrays are rows of a few blocks, a block per type (`homes`: each column's
    block and row there), so that a frame of whole columns shares the blocks instead of copying them."""

    def __init__(self, first: int, letters: List[str], rows: int, arrays: List[NDArray[Any]], kinds: NDArray[Any],
                 marks: NDArray[Any], homes: Optional[List[Tuple[NDArray[Any], int]]] = None) -> None:
        self.first = first
        self.letters = letters
        self.rows = rows
        self.arrays = arrays
        self.kinds = kinds
        self.marks = marks  # 1 an empty text, 2 a text among the missing-value texts asked for
        self.homes = homes

    @classmethod
    def of_sheet(cls, sheet: "Sheet", shown: bool = False, missing_texts: Iterable[str] = ()) -> "Grid":
        rows, letters, types, floats, dates, objects, _mask, kinds, marks = sheet._data.frame_parts(
            sorted(missing_texts))
        span = sheet._data.range
        first = span[0] if span else 0
        if shown:
            return cls(first, list(letters), rows, list(sheet._data.shown_columns()), kinds, marks)
        blocks = {"f": floats, "M": dates, "O": _sc5.unpack_objects(*objects)}
        used = {"f": 0, "M": 0, "O": 0}
        homes = []
        for code in types:
            homes.append((blocks[code], used[code]))
            used[code] += 1
        return cls(first, list(letters), rows, [block[row] for block, row in homes], kinds, marks, homes)


def kinds_frame(kinds: NDArray[Any], index: "pandas.Index", columns: "pandas.Index") -> "pandas.DataFrame":
    return frame_of_grid(kinds, index, columns)


_registered = False


def set_kinds(frame: "pandas.DataFrame", kinds: NDArray[Any]) -> None:
    """Keeps the kind of every cell with the frame, and the error mask where it always was."""
    global _registered
    if not _registered:  # here, not at import: importing sc5 does not import pandas
        register_accessor()
        _registered = True
    attrs = KindAttrs(kinds, frame.index, frame.columns)
    if getattr(frame, "_attrs", None) == {}:  # where pandas keeps them, still empty
        object.__setattr__(frame, "_attrs", attrs)
    else:  # the mark first all the same (see FrameMark)
        frame.attrs = {**attrs, **{key: value for key, value in frame.attrs.items() if key not in attrs}}


class FrameMark:
    """attrs["sc5_read"], the first entry of the attrs of every frame sc5 makes: one per frame made,
    equal to itself alone.

    pandas joins frames' attrs (concat) only when they compare equal, and CPython's dict == compares
    entry by entry in order, stopping at the first unequal one and taking an object for equal to itself
    without asking it. The kinds and the mask are DataFrames, whose == goes cell by cell and cannot say
    yes or no (or raises for other labels): the mark, compared first, tells the attrs of two frames made
    apart (other sheets, other reads) unequal before they are reached. Slices of one frame share its
    attrs' objects, the mark among them, so theirs compare equal without a cell being looked at. A copy
    of the attrs (copy.deepcopy, pickle) holds a new mark: its DataFrames are new ones too, so the copy
    must not compare equal to the attrs it came from."""

    __slots__ = ()

    def __repr__(self) -> str:
        return f"<sc5 frame {id(self):#x}>"


MARK = "sc5_read"


class KindAttrs(dict):  # type: ignore[type-arg]
    """The attrs of a frame sc5 made: its FrameMark, then "sc5_kinds", the kind of every cell, and
    "errors", the error mask, DataFrames of the frame's labels as it was made. The two are made the
    first time the attrs are looked at in any way: until then the dict holds the mark alone, and every
    method of dict fills it first. Most frames are never asked, and making the two costs as much as
    making the frame itself."""

    __slots__ = ("_grid",)

    def __init__(self, kinds: NDArray[Any], index: "pandas.Index", columns: "pandas.Index") -> None:
        super().__init__()
        dict.__setitem__(self, MARK, FrameMark())
        self._grid: Optional[Tuple[NDArray[Any], "pandas.Index", "pandas.Index"]] = (kinds, index, columns)

    def _fill(self) -> None:
        if self._grid is None:
            return
        with _filling:  # another thread may be filling it: the two are made once
            if self._grid is None:
                return
            kinds, index, columns = self._grid
            dict.__setitem__(self, "sc5_kinds", kinds_frame(kinds, index, columns))
            dict.__setitem__(self, "errors", frame_of_grid(kinds == ERROR, index, columns))
            self._grid = None

    def __eq__(self, other: object) -> bool:
        if isinstance(other, dict) and dict.get(other, MARK) is not dict.get(self, MARK):
            return False  # another frame's attrs (see FrameMark): told without making the two
        self._fill()
        if isinstance(other, KindAttrs):
            other._fill()
        return dict.__eq__(self, other)

    def __ne__(self, other: object) -> bool:
        return not self == other

    def __reduce__(self) -> Tuple[Any, ...]:  # pickle and copy: a plain dict of the two frames
        return (dict, (list(self.items()),))


_filling = threading.RLock()


def _filled_first(name: str) -> Any:
    method = getattr(dict, name)

    def filled(self: KindAttrs, *args: Any, **kwargs: Any) -> Any:
        self._fill()
        return method(self, *args, **kwargs)
    filled.__name__ = name
    return filled


# Every other method of dict that reads or changes it (__iter__ among them, so that dict(attrs),
# {**attrs} and update(attrs) go through keys() and [] rather than the storage itself).
for _name in ("__getitem__", "__contains__", "__iter__", "__len__", "__repr__", "__reversed__", "__or__",
              "__ror__", "__ior__", "__setitem__", "__delitem__", "__sizeof__", "get", "keys", "values", "items",
              "pop", "popitem", "setdefault", "update", "clear", "copy"):
    setattr(KindAttrs, _name, _filled_first(_name))


def _skipped(positions: NDArray[Any], skiprows: Any) -> NDArray[Any]:
    if skiprows is None:
        return positions
    if callable(skiprows):
        return positions[[not skiprows(int(p)) for p in positions]] if len(positions) else positions
    if isinstance(skiprows, bool):
        raise TypeError("skiprows wants a count, a list of rows or a callable, not a bool")
    if isinstance(skiprows, (int, np.integer)):
        return positions[positions >= skiprows]
    rows: Iterable[int] = skiprows
    return positions[~np.isin(positions, np.asarray(list(rows), dtype=np.int64))]


def _cut(positions: NDArray[Any], skipfooter: int, nrows: Optional[int]) -> NDArray[Any]:
    if skipfooter:
        positions = positions[: max(0, len(positions) - skipfooter)]
    if nrows is not None:
        positions = positions[:nrows]
    return positions


def _header_label(grid: Grid, row: int, j: int) -> Hashable:
    kind = grid.kinds[row, j]
    value = grid.arrays[j][row]
    if kind == TEXT and value != "":
        return str(value)
    if kind == ERROR:  # read_excel reads an error cell as NaN, and names the column so
        return np.nan
    if kind >= FIRST_NUMBER:
        if isinstance(value, np.datetime64):
            return datetime.datetime.utcfromtimestamp(value.astype("datetime64[s]").astype(np.int64))
        if isinstance(value, datetime.datetime):
            return value
        number = float(value)
        return int(number) if number.is_integer() else number
    return f"Unnamed: {grid.first + j}"


def _deduplicated(labels: List[Hashable]) -> List[Hashable]:
    """Repeated names as read_excel makes them: x, x.1, x.2."""
    counts: Dict[Hashable, int] = defaultdict(int)
    out: List[Hashable] = []
    for label in labels:
        count = counts[label]
        while count > 0:
            counts[label] = count + 1
            label = f"{label}.{count}"
            count = counts[label]
        out.append(label)
        counts[label] = count + 1
    return out


def _filled(grid: Grid) -> NDArray[Any]:
    """Where the sheet holds a cell other than an empty text: the cells read_excel does not take for
    empty ones when it finds where a sheet ends."""
    filled: NDArray[Any] = (grid.kinds != 0) & (grid.marks != EMPTY_TEXT)
    return filled


def missing_texts(options: Any) -> Set[str]:
    """Every text that stands for a missing value in some column: the extension marks these."""
    if not options.na_filter:
        return set()
    given = options.na_values
    columns = list(given.values()) if isinstance(given, dict) else [given]
    texts: Set[str] = set(DEFAULT_NA) if options.keep_default_na else set()
    for values in columns:
        if values is None:
            continue
        texts.update(str(v) for v in ([values] if isinstance(values, (str, int, float)) else values))
    return texts


def _used_extent(grid: Grid) -> Tuple[int, int]:
    """The rows and the columns up to the last holding a cell: where read_excel's grid ends."""
    filled = _filled(grid)
    rows = np.flatnonzero(filled.any(axis=1))
    columns = np.flatnonzero(filled.any(axis=0))
    return (int(rows[-1]) + 1 if len(rows) else 0), (int(columns[-1]) + 1 if len(columns) else 0)


def _pick_columns(grid: Grid, width: int, labels: List[Hashable], usecols: Any,
                  positions: Optional[List[int]]) -> List[int]:
    if usecols is None:
        return list(range(width))
    if positions is not None:
        wanted = set(positions)
        return [j for j in range(width) if grid.first + j in wanted]
    if callable(usecols):
        return [j for j in range(width) if usecols(labels[j])]
    missing = [name for name in usecols if name not in labels[:width]]
    if missing:
        raise ValueError(f"usecols names columns the sheet does not have: {missing}")
    wanted_names = set(usecols)
    return [j for j in range(width) if labels[j] in wanted_names]


def _na_sets(options: Any, label: Hashable) -> Tuple[Set[str], Set[float]]:
    """The texts and the numbers that stand for a missing value in the column `label`."""
    texts: Set[str] = set(DEFAULT_NA) if options.keep_default_na else set()
    given = options.na_values
    if isinstance(given, dict):
        given = given.get(label, ())
    if given is None:
        given = ()
    if isinstance(given, (str, int, float)):
        given = [given]
    numbers: Set[float] = set()
    for v in given:
        texts.add(str(v))
        try:
            numbers.add(float(v))
        except (TypeError, ValueError):
            pass
    return texts, numbers


def _column_values(values: NDArray[Any], kinds: NDArray[Any], marks: NDArray[Any], options: Any,
                   label: Hashable) -> NDArray[Any]:
    """A column's values with its missing-value texts (and numbers) missing, as the type they call for."""
    texts = int(np.count_nonzero(kinds == TEXT)) if values.dtype == object else 0
    missing = np.zeros(0, dtype=np.int64)
    if options.na_filter:
        na_texts, numbers = _na_sets(options, label)
        marked = np.flatnonzero(marks)  # empty texts and the texts of some column's missing values
        missing = marked[[values[i] in na_texts for i in marked]] if len(marked) else missing
        if numbers:
            numbers_at = np.flatnonzero(kinds >= FIRST_NUMBER)
            as_float = values[numbers_at].astype(np.float64) if values.dtype != np.dtype("M8[ns]") else None
            if as_float is not None:
                missing = np.concatenate([missing, numbers_at[np.isin(as_float, list(numbers))]])
    if len(missing):
        values = values.copy()
        values[missing] = np.datetime64("NaT") if values.dtype.kind == "M" else np.nan
    if texts > len(missing):  # texts remain: a column of objects
        return values
    return typed(values)


def typed(values: NDArray[Any]) -> NDArray[Any]:
    """An array of objects as the type its values call for: float64 when they are all numbers (or
    missing), datetime64[ns] when all dates that type holds, else objects. Only the values' own types
    decide: a text is never read for a number or a date."""
    import pandas as pd

    if values.dtype != object or len(values) == 0:
        return values
    found = pd.api.types.infer_dtype(values, skipna=True)
    if found in ("floating", "empty"):
        return values.astype(np.float64)
    if found == "datetime":
        try:
            dates: NDArray[Any] = pd.to_datetime(values).to_numpy()  # datetime objects only: nothing is parsed
            return dates
        except (pd.errors.OutOfBoundsDatetime, OverflowError, ValueError):
            return values
    return values


def _as_text(series: "pandas.Series") -> "pandas.Series":
    """dtype=str as read_excel gives it: whole numbers without a decimal point, missing stays missing."""
    import pandas as pd

    def text(v: Any) -> Any:
        if pd.isna(v):
            return np.nan
        if isinstance(v, float):
            return str(int(v)) if v.is_integer() else str(v)
        return str(v)
    return series.map(text).astype(object)


def _column_key(mapping: Any, label: Hashable, position: int) -> Any:
    if label in mapping:
        return mapping[label]
    if position in mapping:
        return mapping[position]
    return None


def _convert(frame: "pandas.DataFrame", options: Any) -> "pandas.DataFrame":
    import pandas as pd

    for position, label in enumerate(list(frame.columns)):
        conv = _column_key(options.converters, label, position) if options.converters else None
        dtype = options.dtype
        if isinstance(dtype, dict):
            dtype = _column_key(dtype, label, position)
        dates = bool(options.parse_dates) and not isinstance(options.parse_dates, bool) and (
            label in options.parse_dates or position in options.parse_dates)
        if conv is None and dtype is None and not dates:
            continue  # the column stays as it is, in the block it shares with others
        series = frame.iloc[:, position]
        if conv is not None:  # on the cells that hold a value
            series = series.map(conv, na_action="ignore")
        if dtype is not None:
            series = _as_text(series) if dtype in (str, "str") else series.astype(dtype)
        if dates:
            try:
                series = pd.to_datetime(series)
            except (ValueError, TypeError, pd.errors.OutOfBoundsDatetime):
                pass
        frame.isetitem(position, series)
    return frame


def _indexed(frame: "pandas.DataFrame", kinds: NDArray[Any], index_col: Any) -> Tuple["pandas.DataFrame", NDArray[Any]]:
    if index_col is None or index_col is False:
        return frame, kinds
    wanted = [index_col] if isinstance(index_col, (int, str)) else list(index_col)
    positions = [w if isinstance(w, int) else list(frame.columns).index(w) for w in wanted]
    labels = [frame.columns[p] for p in positions]
    keep = [j for j in range(frame.shape[1]) if j not in positions]
    frame = frame.set_index(labels)
    # A column without a header gives a nameless index, as in read_excel.
    frame.index.names = [None if isinstance(n, str) and n.startswith("Unnamed: ") else n for n in frame.index.names]
    return frame, kinds[:, keep]


def shape_frame(grid: Grid, options: Any) -> "pandas.DataFrame":
    import pandas as pd

    positions = _skipped(np.arange(grid.rows, dtype=np.int64), options.skiprows)
    if options.header is None:
        width = len(grid.arrays)
        labels: List[Hashable] = list(grid.letters)
        data_rows = _cut(positions, options.skipfooter, options.nrows)
        index = pd.Index(data_rows + 1, name="row") if len(data_rows) != grid.rows else pd.RangeIndex(1, grid.rows + 1, name="row")
    else:
        used_rows, width = _used_extent(grid)
        positions = positions[positions < used_rows]
        if len(positions) == 0:
            empty = pd.DataFrame()
            set_kinds(empty, np.zeros((0, 0), dtype=np.uint8))
            return empty
        if options.header > len(positions):
            raise ValueError(f"header={options.header}, but the sheet has only {len(positions)} rows")
        if options.header < len(positions):
            head = int(positions[options.header])
            labels = _deduplicated([_header_label(grid, head, j) for j in range(width)])
        else:  # a header just past the last row: columns without names and no rows, as in read_excel
            labels = [f"Unnamed: {grid.first + j}" for j in range(width)]
        data_rows = _cut(positions[options.header + 1:], options.skipfooter, options.nrows)
        index = pd.RangeIndex(len(data_rows))
    picked = _pick_columns(grid, width, labels, options.usecols, options.positions)
    names = [labels[j] for j in picked]
    if options.names is not None:
        if len(options.names) != len(picked):
            raise ValueError(f"names gives {len(options.names)} names for {len(picked)} columns")
        names = list(options.names)
    run = _row_run(data_rows, grid.rows)
    rows: Any = data_rows if run is None else run
    every_column = picked == list(range(grid.kinds.shape[1]))
    kinds = grid.kinds[rows] if every_column else grid.kinds[rows][:, picked]
    marks = grid.marks[rows] if every_column else grid.marks[rows][:, picked]
    arrays: List[NDArray[Any]] = []
    kept: List[bool] = []  # the column as the grid holds it, its rows `rows`
    for k, j in enumerate(picked):
        source = grid.arrays[j][rows]
        values = source
        if len(values) == 0:  # no rows: a column of objects, as read_excel gives
            values = values.astype(object)
        elif not options.shown:
            values = _column_values(values, kinds[:, k], marks[:, k], options, names[k])
        arrays.append(values)
        kept.append(values is source)
    labels_index = pd.Index(names, tupleize_cols=False) if names else pd.RangeIndex(0)
    frame = frame_of_blocks(_blocks(grid, picked, arrays, kept, run), index, labels_index)
    frame = _convert(frame, options)
    frame, kinds = _indexed(frame, kinds, options.index_col)
    set_kinds(frame, kinds)
    return frame


def _row_run(rows: NDArray[Any], height: int) -> Optional[slice]:
    """The rows (ascending) as a slice when they are one run and at least half the grid's: a frame of
    them shares the grid's arrays, which it then keeps alive whole."""
    if len(rows) == 0 or 2 * len(rows) < height or int(rows[-1]) - int(rows[0]) + 1 != len(rows):
        return None
    return slice(int(rows[0]), int(rows[-1]) + 1)


def _blocks(grid: Grid, picked: List[int], arrays: List[NDArray[Any]], kept: List[bool],
            run: Optional[slice]) -> List[Block]:
    """The frame's blocks: the kept columns (those its grid holds as they are, in the rows `run`) as
    views of the grid's blocks, the other columns stacked by type. Copying a column of objects costs
    a reference count per cell under the interpreter lock: as much as making half its objects."""
    if grid.homes is None or run is None:
        return column_blocks(arrays, range(len(arrays)))
    shared: Dict[int, Tuple[NDArray[Any], List[int], List[int]]] = {}
    others: List[int] = []
    for k, j in enumerate(picked):
        if not kept[k]:
            others.append(k)
            continue
        block, row = grid.homes[j]
        _, rows, at = shared.setdefault(id(block), (block, [], []))
        rows.append(row)
        at.append(k)
    blocks: List[Block] = []
    for block, rows, at in shared.values():
        whole = rows == list(range(rows[0], rows[-1] + 1))
        blocks.append((block[rows[0]:rows[-1] + 1, run] if whole else block[rows][:, run], at))
    return blocks + column_blocks([arrays[k] for k in others], others)


DEFAULT_NA = frozenset([
    "", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN", "<NA>",
    "N/A", "NA", "NULL", "NaN", "None", "n/a", "nan", "null",
])


def stored_kinds(frame: "pandas.DataFrame") -> "pandas.DataFrame":
    """The kinds of the frame's cells, aligned by label with the frame (a slice of it included)."""
    grid = frame.attrs.get("sc5_kinds")
    if grid is None:
        raise AttributeError("this frame was not read by sc5, or was joined from frames of other reads or "
                             "sheets (pandas keeps the attrs, where sc5.read's frames carry their kinds, only "
                             "when every frame joined is a slice of the same one): take df.sc5 of each "
                             "frame before joining them")
    if grid.index.equals(frame.index) and grid.columns.equals(frame.columns):
        return grid
    if not (grid.index.is_unique and grid.columns.is_unique):
        raise ValueError("the frame's labels repeat, so its cells cannot be matched with the sheet's")
    for axis, labels, own in (("row", frame.index, grid.index), ("column", frame.columns, grid.columns)):
        # A label the frame as read lacks is a row or column added since, of no cell; none of them
        # found is an axis labelled anew (concat's keys, groupby, a transpose): no cell can be matched.
        if len(labels) and not (labels.nlevels == own.nlevels and labels.isin(own).any()):
            raise ValueError(f"none of the frame's {axis} labels is one of the frame sc5 read, so its cells "
                             "cannot be matched with the sheet's")
    return grid.reindex(index=frame.index, columns=frame.columns, fill_value=0).astype(np.uint8)


def column_styles(kinds: "pandas.DataFrame") -> "pandas.Series":
    """Per column: the display style of its numbers, "mixed" for several, "text" for texts alone,
    None for a column of neither."""
    import pandas as pd

    out: List[Optional[str]] = []
    for j in range(kinds.shape[1]):
        codes = np.unique(kinds.iloc[:, j].to_numpy())
        numbers = codes[codes >= FIRST_NUMBER]
        if len(numbers) == 1:
            out.append(KIND_NAMES[numbers[0]])
        elif len(numbers) > 1:
            out.append("mixed")
        else:
            out.append("text" if TEXT in codes else None)
    return pd.Series(out, index=kinds.columns, dtype=object)


def register_accessor() -> None:
    import pandas as pd

    @pd.api.extensions.register_dataframe_accessor("sc5")
    class Sc5Accessor:
        """``df.sc5``: what the sheet says of each cell of a frame sc5 made, aligned with the frame."""

        def __init__(self, frame: "pandas.DataFrame") -> None:
            self._frame = frame

        @property
        def errors(self) -> "pandas.DataFrame":
            """True where the sheet holds an error (shown as missing in the frame)."""
            return stored_kinds(self._frame) == ERROR

        @property
        def kinds(self) -> "pandas.DataFrame":
            """Each cell's kind: "text", "error", the number's display style (general, currency,
            percent, scientific, fixed, date, time), or "" for none."""
            grid = stored_kinds(self._frame)
            return pd.DataFrame(KIND_NAMES[grid.to_numpy(dtype=np.uint8)], index=grid.index, columns=grid.columns)

        @property
        def styles(self) -> "pandas.Series":
            """Each column's display style: see sc5._frame.column_styles."""
            return column_styles(stored_kinds(self._frame))
