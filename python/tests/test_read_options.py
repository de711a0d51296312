"""What sc5.read adds to read_excel's keywords: shown texts, the kinds of cells kept aligned with a
sliced frame, damaged files kept or warned of, and every source sc5view reads."""
import io
import os
import threading
import warnings

import numpy as np
import pandas as pd
import pytest

import sc5
from conftest import REPO, SHOWCASE, write_header_cut

BUDGET = REPO / "examples" / "budget.cal"


def test_shown_texts_are_what_sc5view_shows():
    df = sc5.read(BUDGET, header=3, shown=True)
    sheet = sc5.open(BUDGET).sheets[0]
    shown = {(c.row, c.column): c.shown for c in sheet}
    assert df.loc[1, "Jan"] == "$650.00" and df.loc[1, "Share"] == "56.34%"
    assert df.dtypes.eq(object).all()
    for (row, column), text in shown.items():
        if row > 3:  # below the header row
            assert df.iat[row - 4, column] == text
    assert df.isna().to_numpy().sum() == df.size - sum(1 for row, _ in shown if row > 3)


def test_kinds_and_errors_stay_aligned_with_a_slice():
    df = sc5.read(SHOWCASE, sheet_name=1, header=None)
    errors = df.sc5.errors
    assert errors.to_numpy().sum() == 4
    at = list(zip(*np.nonzero(errors.to_numpy())))
    for r, j in at:
        part = df.iloc[r:, j:]  # cut so that the error cell moves to the slice's top left
        assert part.sc5.errors.iat[0, 0] and part.sc5.kinds.iat[0, 0] == "error"
        assert pd.isna(part.iat[0, 0])
    reordered = df.iloc[::-1, ::-1]
    assert reordered.sc5.errors.to_numpy().sum() == 4
    assert (reordered.sc5.errors.to_numpy() == errors.to_numpy()[::-1, ::-1]).all()
    assert df.attrs["errors"].equals(errors)


# Frames pandas.concat joins, each with whether the result keeps the attrs (and so df.sc5).
CONCATS = {
    "every sheet": (lambda: list(sc5.read(SHOWCASE, sheet_name=None, header=None).values()), False),
    "two slices of one frame": (lambda: (lambda df: [df.iloc[5:], df.iloc[:3, 1:]])(
        sc5.read(SHOWCASE, sheet_name=1, header=None)), True),
    "two reads of one file": (lambda: [sc5.read(SHOWCASE, sheet_name=1, header=None) for _ in range(2)], False),
    "a plain frame after": (lambda: [sc5.read(SHOWCASE, sheet_name=1, header=None),
                                     pd.DataFrame({"A": [1.0]}, index=[99])], False),
}


@pytest.mark.parametrize("case", CONCATS)
def test_frames_of_sc5_join_with_concat(case):
    make, kept = CONCATS[case]
    frames = make()
    joined = pd.concat(frames)  # compares the frames' attrs, which hold DataFrames
    assert len(joined) == sum(len(f) for f in frames)
    if kept:  # slices of one frame: its whole mask, aligned by label with what was joined
        whole = sc5.read(SHOWCASE, sheet_name=1, header=None).sc5.errors
        assert joined.attrs["errors"].equals(whole)
        errors = joined.sc5.errors
        assert errors.to_numpy().sum() > 0
        assert errors.equals(whole.reindex(index=joined.index, columns=joined.columns, fill_value=False))
        for frame in frames:  # a frame joined keeps its own
            assert frame.sc5.errors.equals(whole.loc[frame.index, frame.columns])
    else:  # frames made apart: pandas keeps none of their attrs, and df.sc5 says why
        assert joined.attrs == {}
        with pytest.raises(AttributeError, match="joined from frames of other reads"):
            joined.sc5.errors
        assert frames[0].sc5.errors.shape == frames[0].shape


@pytest.mark.parametrize("relabel", [
    lambda df: pd.concat([df.iloc[:3], df.iloc[3:]], keys=["x", "y"]),
    lambda df: pd.concat([df.iloc[:, :2], df.iloc[:, 2:]], axis=1, keys=["x", "y"]),
    lambda df: df.iloc[1:].groupby("A").first(),
    lambda df: df.T,
])
def test_a_frame_labelled_anew_has_no_kinds(relabel):
    # It carries the attrs of the frame it came from, whose labels no longer name its cells.
    relabelled = relabel(sc5.read(SHOWCASE, sheet_name=1, header=None))
    assert "sc5_kinds" in relabelled.attrs
    with pytest.raises(ValueError, match="labels is one of the frame sc5 read"):
        relabelled.sc5.kinds


def test_styles_name_each_column_display():
    df = sc5.read(BUDGET, header=3, skiprows=[4, 9])  # without the rules of - and =
    assert df.sc5.styles.to_dict() == {"Item": "text", "Jan": "currency", "Feb": "currency", "Mar": "currency",
                                       "Total": "currency", "Share": "percent"}
    assert df.sc5.kinds.loc[0].tolist() == ["text", "currency", "currency", "currency", "currency", "percent"]
    assert df["Jan"].dtype == np.float64 and df.loc[0, "Share"] == pytest.approx(0.5633558675680360)


def test_a_frame_not_made_by_sc5_says_so():
    with pytest.raises(AttributeError, match="not read by sc5"):
        pd.DataFrame({"a": [1]}).sc5.errors


@pytest.fixture
def cut_showcase(tmp_path):
    data = SHOWCASE.read_bytes()
    path = tmp_path / "cut.cal"
    path.write_bytes(data[: len(data) * 2 // 3])
    return path


def test_damaged_raises_by_default_and_keeps_or_warns_when_asked(cut_showcase):
    with pytest.raises(sc5.DamagedWorksheet) as raised:
        sc5.read(cut_showcase, sheet_name=None)
    whole = {s.index: s for s in raised.value.workbook.sheets}
    with pytest.warns(sc5.DamagedWorksheetWarning) as warned:
        frames = sc5.read(cut_showcase, sheet_name=None, header=None, on_damaged="warn")
    assert [str(w.message) for w in warned] == [str(raised.value)]
    assert list(frames) == list(whole)
    for i, df in frames.items():
        assert df.shape[0] == whole[i].row_count
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kept = sc5.read(cut_showcase, sheet_name=None, header=None, on_damaged="keep")
    assert list(kept) == list(frames)
    for i in frames:
        pd.testing.assert_frame_equal(kept[i], frames[i])


@pytest.mark.parametrize("on_damaged", ["raise", "warn", "keep"])
def test_a_file_cut_within_its_header_is_damaged_with_nothing_to_keep(on_damaged, tmp_path):
    path = write_header_cut(tmp_path / "header.cal")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(sc5.DamagedWorksheet) as raised:
            sc5.read(path, sheet_name=None, on_damaged=on_damaged)
    assert raised.value.workbook is None and raised.value.filename == str(path)
    with pytest.raises(sc5.DamagedWorksheet) as opened:
        sc5.open(path.read_bytes())
    assert (opened.value.workbook, opened.value.filename, opened.value.reason) == (None, None, raised.value.reason)


def test_a_fifo_named_by_path_is_read_whole(tmp_path):
    fifo = tmp_path / "book.fifo"
    os.mkfifo(fifo)
    data = SHOWCASE.read_bytes()

    def feed():
        with open(fifo, "wb") as f:
            f.write(data)
    writer = threading.Thread(target=feed)
    writer.start()
    frames = sc5.read(fifo, sheet_name=None, header=None)
    writer.join()
    expected = sc5.read(SHOWCASE, sheet_name=None, header=None)
    assert list(frames) == list(expected)
    for i in frames:
        pd.testing.assert_frame_equal(frames[i], expected[i])


@pytest.mark.parametrize("make", [
    lambda: open(SHOWCASE, encoding="latin-1"),  # decodes anything: the type alone tells
    lambda: open(SHOWCASE, encoding="utf-8"),    # would fail to decode the worksheet's bytes
    lambda: io.StringIO("text"),
], ids=["latin-1", "utf-8", "StringIO"])
def test_a_text_mode_file_is_the_packages_type_error(make):
    source = make()
    with source, pytest.raises(TypeError, match="binary mode"):
        sc5.read(source)
