"""DataFrames: every cell lands at df.loc[row number, column name] with its value, everything else is
missing, errors are marked in the mask, and each column's type follows what it holds."""
import copy
import datetime
import pickle
import subprocess

import numpy as np
import pandas as pd
import pytest

import sc5
from conftest import SHOWCASE, WORKBOOK_NAMES, assert_same_as_sc5view, build_tool, sc5view_json, workbook_path

# The seconds datetime64[ns] holds either side of 1970-01-01.
NS_SECONDS = (2**63 - 1) // 10**9 - 1
RANDOM_SEEDS = range(1000, 1040)


def calendar_date(cell: dict):
    """The date-time sc5view's JSON gives a date-shown number, or None when it is no calendar date."""
    if cell["kind"] != "number" or cell["display"]["style"] != "date" or cell.get("iso") is None:
        return None
    try:
        return datetime.datetime.fromisoformat(cell["iso"])
    except ValueError:  # a year outside 1 to 9999
        return None


def expected_dtype(cells) -> str:
    """A column's type from what sc5view says its cells are, never from how their texts read."""
    dates = [calendar_date(c) for c in cells if c["kind"] == "number"]
    texts = any(c["kind"] == "text" for c in cells)
    if not texts and all(d is None for d in dates):
        return "float64"
    epoch = datetime.datetime(1970, 1, 1)
    if not texts and all(d is not None and abs((d - epoch).total_seconds()) <= NS_SECONDS for d in dates):
        return "datetime64[ns]"
    return "object"


def check_frame(want: dict, df: pd.DataFrame) -> None:
    """The frame holds the cells of `want`, a sheet of sc5view's JSON, with the type each column's
    kinds call for."""
    columns = [c["name"] for c in want["columns"]]
    names = [] if want["range"] is None else columns[columns.index(want["range"]["first"]):
                                                     columns.index(want["range"]["last"]) + 1]
    cells = want["cells"]
    assert list(df.columns) == names
    assert df.index.name == "row"
    assert list(df.index) == list(range(1, (cells[-1]["row"] + 1 if cells else 0) + 1))
    errors = df.attrs["errors"]
    assert errors.shape == df.shape and list(errors.columns) == names
    assert errors.dtypes.eq(bool).all()
    for j, name in enumerate(names):
        assert str(df.dtypes.iloc[j]) == expected_dtype([c for c in cells if c["ref"].rstrip("0123456789") == name]), name

    seen = np.zeros(df.shape, dtype=bool)
    for cell in cells:
        r, j, ref = cell["row"], names.index(cell["ref"].rstrip("0123456789")), cell["ref"]
        got = df.iat[r, j]
        seen[r, j] = True
        assert errors.iat[r, j] == (cell["kind"] == "error"), ref
        date = calendar_date(cell)
        if cell["kind"] == "text":
            assert isinstance(got, str) and got == cell["text"], ref
        elif cell["kind"] == "error":
            assert pd.isna(got), ref
        elif date is not None:
            assert isinstance(got, datetime.datetime) and got == date, ref  # pandas' Timestamp is one too
        else:
            assert isinstance(got, float), ref
            # float(): JSON's digits of a whole value past 2^53 read as an int.
            assert (np.isnan(got) and cell["value"] is None) or got == float(cell["value"]), ref
    assert df.isna().to_numpy()[~seen].all(), "a position without a cell holds a value"
    assert not errors.to_numpy()[~seen].any(), "a position without a cell is marked as an error"


def check_workbook(path, sc5view) -> None:
    want = sc5view_json(sc5view, path)["sheets"]
    sheets = sc5.open(path).sheets
    assert len(sheets) == len(want)
    for sheet, expected in zip(sheets, want):
        check_frame(expected, sheet.to_pandas())


@pytest.mark.parametrize("name", WORKBOOK_NAMES)
def test_every_cell_lands_in_the_frame(name, generated, sc5view):
    check_workbook(workbook_path(name, generated), sc5view)


# varied: the values, texts and shapes outputs disagree on (days below 1 and past every calendar, ties,
# 17 digits, every byte in texts, one-column sheets, the last row and column).
@pytest.mark.parametrize("mode", ["random", "varied"])
def test_random_workbooks_give_the_kinds_and_types_sc5view_gives(mode, tmp_path, sc5view):
    subprocess.run([build_tool("sc5_make_workbooks"), mode, str(len(RANDOM_SEEDS)), tmp_path,
                    str(RANDOM_SEEDS[0])], check=True)
    for path in sorted(tmp_path.glob("*.cal")):
        check_workbook(path, sc5view)
        assert_same_as_sc5view(sc5.open(path), sc5view_json(sc5view, path))


def test_column_types_follow_what_columns_hold(generated, sc5view):
    path = generated / "typed.cal"
    check_workbook(path, sc5view)
    df = sc5.open(path).sheets[0].to_pandas()
    assert df.dtypes.astype(str).to_dict() == {
        "A": "float64",         # numbers with an error
        "B": "datetime64[ns]",  # dates with times of day
        "C": "object",          # texts
        "D": "object",          # dates with the 29 February 1900 of the day numbering
        "E": "object",          # dates beyond what datetime64[ns] holds
        "F": "float64",         # times of day stay day fractions
        "G": "float64",         # no cell at all
        "H": "object",          # numbers and texts
        "I": "object",          # dates and texts that read like dates or like nothing
    }
    assert df.shape == (12, 9)
    assert pd.isna(df.loc[5, "A"]) and df.attrs["errors"].loc[5, "A"]
    assert df.attrs["errors"].to_numpy().sum() == 1
    assert df.loc[12, "A"] == 1e300 and df.loc[11].isna().all()
    assert df.loc[2, "B"] == pd.Timestamp("2000-02-01 06:00")
    assert df.loc[1, "C"] == "text 0"
    assert df.loc[3, "D"] == 60.0 and df.loc[4, "D"] == datetime.datetime(1900, 3, 1)
    assert df.loc[8, "E"] == datetime.datetime(2310, 9, 7) and df.loc[1, "E"] == datetime.datetime(2023, 3, 15)
    assert df.loc[6, "F"] == pytest.approx(0.5)
    assert df["G"].isna().all()
    assert df.loc[1:4, "H"].tolist() == [0.0, "odd", 2.0, "odd"]
    assert df.loc[1:6, "I"].tolist() == [datetime.datetime(2000, 1, 1), "", datetime.datetime(2000, 1, 3),
                                         "1994-03-08", datetime.datetime(2000, 1, 5), "now"]


# Ways of reading a dict, each giving the entries it saw.
KEYS = ("sc5_read", "sc5_kinds", "errors")
LOOKS = {
    "[]": lambda a: {k: a[k] for k in KEYS},
    "get": lambda a: {k: a.get(k) for k in KEYS},
    "in": lambda a: {k: a[k] for k in KEYS if k in a},
    "iter": lambda a: {k: a[k] for k in a},
    "items": lambda a: dict(a.items()),
    "values": lambda a: dict(zip(KEYS, a.values())),
    "dict()": dict,
    "**": lambda a: {**a},
    "copy": lambda a: a.copy(),
    "copy.copy": copy.copy,
    "copy.deepcopy": copy.deepcopy,
    "pickle": lambda a: pickle.loads(pickle.dumps(a)),
    "|": lambda a: a | {},
    "update": lambda a: (lambda d: (d.update(a), d)[1])({}),
    "setdefault": lambda a: (a.setdefault("note", 1), {k: a[k] for k in KEYS})[1],
}


@pytest.mark.parametrize("look", LOOKS)
def test_kinds_and_errors_are_there_however_the_attrs_are_read(generated, look):
    # They are made the first time the attrs are looked at: every way of looking must find them.
    df = sc5.open(generated / "typed.cal").sheets[0].to_pandas()
    seen = LOOKS[look](df.attrs)
    assert list(seen)[:3] == list(KEYS)
    errors = seen["errors"]
    assert errors.shape == df.shape and errors.to_numpy().sum() == 1 and errors.loc[5, "A"]
    assert (seen["sc5_kinds"] == 2).equals(errors)
    assert list(df.attrs)[:3] == list(KEYS) and df.iloc[:3].sc5.errors.shape == (3, 9)


def test_a_pickled_frame_keeps_its_kinds_and_errors(generated):
    df = sc5.open(generated / "typed.cal").sheets[0].to_pandas()
    back = pickle.loads(pickle.dumps(df))
    assert type(back.attrs) is dict and list(back.attrs) == list(KEYS)
    pd.testing.assert_frame_equal(back.attrs["errors"], df.attrs["errors"])
    pd.testing.assert_frame_equal(back.sc5.kinds, df.sc5.kinds)


def test_read_gives_every_sheet_or_the_ones_asked_for():
    path = SHOWCASE
    frames = sc5.read(path, sheet_name=None, header=None, na_filter=False)
    sheets = sc5.open(path).sheets
    assert list(frames) == [0, 1, 2, 3]
    for i, df in frames.items():
        pd.testing.assert_frame_equal(df, sheets[i].to_pandas())
    pd.testing.assert_frame_equal(sc5.read(path, 2, header=None, na_filter=False), frames[2])
    pd.testing.assert_frame_equal(sc5.read(path, "Sheet3", header=None, na_filter=False), frames[2])
    assert list(sc5.read(path, sheet_name=[3, 1])) == [3, 1]
    assert list(sc5.read(path, sheet_name=["Sheet4", 0])) == ["Sheet4", 0]
    with pytest.raises(sc5.NoSuchSheet) as raised:
        sc5.read(path, sheet_name=4)
    assert raised.value.exit_code == 7 and "the workbook has 4 sheets" in str(raised.value)
    with pytest.raises(TypeError):
        sc5.read(path, sheet_name=2.0)
