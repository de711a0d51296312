"""DataFrames: every cell lands at df.loc[row number, column name] with its value, everything else is
missing, errors are marked in the mask, and each column's type follows what it holds."""
import datetime

import numpy as np
import pandas as pd
import pytest

import sc5
from conftest import SHOWCASE, WORKBOOK_NAMES, workbook_path

def check_frame(sheet: sc5.Sheet, df: pd.DataFrame) -> None:
    names = sheet.column_names
    assert list(df.columns) == names
    assert df.index.name == "row"
    assert list(df.index) == list(range(1, sheet.row_count + 1))
    errors = df.attrs["errors"]
    assert errors.shape == df.shape and list(errors.columns) == names
    assert errors.dtypes.eq(bool).all()

    seen = np.zeros(df.shape, dtype=bool)
    for cell in sheet:
        r, j = cell.row, names.index(sheet.columns[cell.column].name)
        got = df.iat[r, j]
        seen[r, j] = True
        assert errors.iat[r, j] == (cell.kind == "error"), cell.ref
        if cell.kind == "text":
            assert got == cell.value, cell.ref
        elif cell.kind == "error":
            assert pd.isna(got), cell.ref
        elif isinstance(got, datetime.datetime):  # pandas' Timestamp is one too
            # the date-time sc5view's CSV and JSON write for the number
            assert cell.display.style == "date" and got == datetime.datetime.fromisoformat(cell.iso), cell.ref
        else:
            assert cell.display.style != "date" or cell.iso is None, cell.ref
            assert got == cell.value or (np.isnan(got) and np.isnan(cell.value)), cell.ref
    assert df.isna().to_numpy()[~seen].all(), "a position without a cell holds a value"


@pytest.mark.parametrize("name", WORKBOOK_NAMES)
def test_every_cell_lands_in_the_frame(name, generated):
    for sheet in sc5.open(workbook_path(name, generated)).sheets:
        check_frame(sheet, sheet.to_pandas())


def test_column_types_follow_what_columns_hold(generated):
    sheet = sc5.open(generated / "typed.cal").sheets[0]
    df = sheet.to_pandas()
    check_frame(sheet, df)
    assert df.dtypes.astype(str).to_dict() == {
        "A": "float64",         # numbers with an error
        "B": "datetime64[ns]",  # dates with times of day
        "C": "object",          # texts
        "D": "object",          # dates with the 29 February 1900 of the day numbering
        "E": "object",          # dates beyond what datetime64[ns] holds
        "F": "float64",         # times of day stay day fractions
        "G": "float64",         # no cell at all
        "H": "object",          # numbers and texts
    }
    assert df.shape == (12, 8)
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


def test_read_gives_every_sheet_or_the_ones_asked_for():
    path = SHOWCASE
    frames = sc5.read(path)
    sheets = sc5.open(path).sheets
    assert list(frames) == [0, 1, 2, 3]
    for i, df in frames.items():
        pd.testing.assert_frame_equal(df, sheets[i].to_pandas())
    pd.testing.assert_frame_equal(sc5.read(path, sheet=2), frames[2])
    assert list(sc5.read(path, sheet=[3, 1])) == [3, 1]
    with pytest.raises(sc5.NoSuchSheet) as raised:
        sc5.read(path, sheet=4)
    assert raised.value.exit_code == 7 and "the workbook has 4 sheets" in str(raised.value)
    with pytest.raises(TypeError):
        sc5.read(path, sheet="Sheet1")
