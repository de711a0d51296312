"""sc5.read with read_excel's keywords gives the frames pandas.read_excel gives for sc5view's XLSX of the
same workbook, but for the differences python/README documents."""
import datetime
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import sc5
from sc5._frame import _deduplicated
from conftest import EXAMPLES, GENERATED_NAMES, REPO, build_tool, workbook_path

# Keyword sets for every workbook, and for the budget example (whose header is row 4).
EVERY_WORKBOOK = [
    {},
    {"sheet_name": None},
    {"header": 3},
    {"header": 1, "usecols": "A:C"},
    {"usecols": "B,D:E"},
    {"usecols": [0, 2]},
    {"skiprows": [1, 2]},
    {"skiprows": 3, "header": 0},
    {"skipfooter": 2},
    {"dtype": str},
    {"keep_default_na": False, "na_values": [""]},
    {"header": None},
    {"header": None, "skiprows": [0, 2], "usecols": "A:B"},
]
BUDGET = [
    {"header": 3, "usecols": "A:E", "nrows": 4},
    {"header": 3, "index_col": 0},
    {"header": 3, "index_col": [0, 5], "nrows": 3},
    {"header": 3, "names": ["item", "jan", "feb", "mar", "total", "share"]},
    {"header": 3, "usecols": ["Item", "Total"]},
    {"header": 3, "usecols": lambda name: name != "Share"},
    {"header": 3, "na_values": ["-", "="]},
    {"header": 3, "na_values": {"Jan": ["-"]}},
    {"header": 3, "dtype": {"Item": "category"}},
    {"header": 3, "converters": {"Total": lambda v: v * 100}},
    {"header": 3, "skiprows": [5], "nrows": 5},
    {"header": None, "names": list("abcdef"), "nrows": 3},
]
SHOWCASE = [{"sheet_name": [1, 3]}, {"sheet_name": "Sheet2"}, {"header": 2, "sheet_name": None}]
CASES = ([(name, kw) for name in [p.name for p in EXAMPLES] + GENERATED_NAMES for kw in EVERY_WORKBOOK]
         + [("budget.cal", kw) for kw in BUDGET] + [("showcase.cal", kw) for kw in SHOWCASE])


@pytest.fixture(scope="session")
def xlsx_of(tmp_path_factory, generated, sc5view):
    folder = tmp_path_factory.mktemp("xlsx")
    made = {}

    def make(name):
        if name not in made:
            made[name] = folder / (name + ".xlsx")
            subprocess.run([sc5view, "--format", "xlsx", "-o", made[name], workbook_path(name, generated)], check=True)
        return made[name]
    return make


def documented(value, ours, kind: str):
    """The value read_excel gives a cell, as sc5 gives it where python/README documents a difference:
    a whole number is a float; a time-shown number and a date-shown one without a calendar date (day
    60 and days below 1 of the 1900 numbering) are the number; days before 1 March 1900 are sc5's
    dates; date-times are in sc5view's whole seconds; a text stays a text (read_excel reads one that
    looks like a number or a date as one: 'now' is the time of the read)."""
    if kind == "text" and isinstance(ours, str):
        return ours
    if kind == "time" or (kind == "date" and not isinstance(ours, datetime.datetime)):
        return ours
    if kind == "date" and ours < datetime.datetime(1900, 3, 1):
        return ours
    if kind == "date" and isinstance(value, datetime.datetime) and abs(value - ours) < datetime.timedelta(seconds=1):
        return ours  # in the whole seconds sc5view's CSV and JSON write
    if isinstance(value, (int, np.integer)) and not isinstance(value, bool):
        return float(value)
    return value


def by_value_types(column: pd.Series) -> pd.Series:
    """The column as the type its values' own types call for (pandas' inference would read texts)."""
    found = pd.api.types.infer_dtype(column, skipna=True)
    if found in ("floating", "empty") and len(column):
        return column.astype(np.float64)
    if found == "datetime":
        try:
            return pd.to_datetime(column)
        except pd.errors.OutOfBoundsDatetime:
            return column
    return column


def as_documented(theirs: pd.DataFrame, ours: pd.DataFrame, keep_texts: bool) -> pd.DataFrame:
    assert theirs.shape == ours.shape, (theirs.shape, ours.shape)
    kinds = ours.sc5.kinds
    out = {}
    for j in range(theirs.shape[1]):
        values = np.array([documented(theirs.iat[i, j], ours.iat[i, j], kinds.iat[i, j])
                           for i in range(theirs.shape[0])] or [], dtype=object)
        column = pd.Series(values, index=theirs.index, dtype=object)
        keep = keep_texts or isinstance(theirs.dtypes.iloc[j], pd.CategoricalDtype)
        out[j] = column.astype(theirs.dtypes.iloc[j]) if keep else by_value_types(column)
    frame = pd.DataFrame(out, index=theirs.index)
    frame.columns = theirs.columns
    return frame


def documented_label(theirs, ours):
    """A header cell of a documented class names its column as its value does in sc5."""
    if isinstance(theirs, datetime.time) or (isinstance(theirs, datetime.datetime)
                                             and not isinstance(ours, datetime.datetime)):
        return ours
    if isinstance(theirs, datetime.datetime) and theirs < datetime.datetime(1900, 3, 1):
        return ours
    return theirs


def by_letter_or_position(usecols) -> bool:
    return isinstance(usecols, str) or (isinstance(usecols, list) and all(isinstance(c, int) for c in usecols))


def frames_of(result):
    return result if isinstance(result, dict) else {None: result}


@pytest.mark.parametrize("name,kw", CASES)
def test_read_gives_what_read_excel_gives_of_the_xlsx(name, kw, xlsx_of, generated):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # openpyxl's notes on styles it does not know
        try:
            theirs = frames_of(pd.read_excel(xlsx_of(name), **kw))
        except ValueError:  # a header past the sheet's rows
            with pytest.raises(ValueError):
                sc5.read(workbook_path(name, generated), **kw)
            return
    ours = frames_of(sc5.read(workbook_path(name, generated), **kw))
    assert len(ours) == len(theirs)
    for (_, mine), (_, their) in zip(ours.items(), theirs.items()):
        if by_letter_or_position(kw.get("usecols")):
            # The filter delivers those columns only: the frame ends at the last row holding a cell
            # in them, where read_excel goes on to the last row holding one in any column.
            while len(their) > len(mine) and their.iloc[-1].isna().all():
                their = their.iloc[:-1]
        if kw.get("header", 0) is None:
            # sc5 names columns A, B, ... and rows by their numbers from 1, and keeps the described
            # columns after the last holding a cell (README).
            assert mine.iloc[:, their.shape[1]:].isna().all().all()
            mine = mine.iloc[:, : their.shape[1]]
            their = their.set_axis(mine.columns, axis=1).set_axis(mine.index, axis=0)
        if kw.get("header", 0) is not None and "names" not in kw:
            # read_excel's own rule for repeated names, over the names of the documented classes
            their.columns = _deduplicated([documented_label(t, o) for t, o in zip(their.columns, mine.columns)])
        their = as_documented(their, mine, keep_texts=kw.get("dtype") is str)
        pd.testing.assert_frame_equal(mine, their, check_index_type=len(mine) > 0)


def test_usecols_by_letter_reads_only_those_columns(monkeypatch):
    asked = []
    real = sc5._workbook._sc5.read_file
    monkeypatch.setattr(sc5._workbook._sc5, "read_file",
                        lambda path, sheets, columns: asked.append(columns) or real(path, sheets, columns))
    budget = REPO / "examples" / "budget.cal"
    sc5.read(budget, header=3, usecols="B:D")
    sc5.read(budget, header=3, usecols=[1, 4])
    sc5.read(budget, header=3, usecols=["Jan"])
    assert asked == [(1, 3), (1, 4), None]


@pytest.mark.parametrize("kw,error", [
    ({"sheet_name": 2}, sc5.NoSuchSheet),
    ({"sheet_name": "Sheet3"}, sc5.NoSuchSheet),
    ({"sheet_name": "Summary"}, sc5.NoSuchSheet),
    ({"sheet_name": 1.5}, TypeError),
    ({"usecols": "A:ZZ"}, ValueError),
    ({"usecols": "C:A"}, ValueError),
    ({"header": [0, 1]}, ValueError),
    ({"on_damaged": "ignore"}, ValueError),
    ({"header": 3, "names": ["just one"]}, ValueError),
    ({"header": 3, "usecols": ["Item", "Nothing"]}, ValueError),
])
def test_wrong_keywords_raise(kw, error):
    with pytest.raises(error):
        sc5.read(REPO / "examples" / "budget.cal", **kw)


def test_sheet_keyword_of_earlier_versions_still_reads():
    with pytest.warns(DeprecationWarning):
        frames = sc5.read(REPO / "examples" / "showcase.cal", sheet=None)
    assert list(frames) == [0, 1, 2, 3]
