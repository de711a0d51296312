"""Workbooks and frames on their way to another process: a pickled Workbook or Sheet is the same
workbook, in the compact bytes of its cells; frames travel as a few flat arrays and come back equal,
dtypes, attrs and odd columns included; bytes or arrays that are not sound are refused clearly."""
import datetime
import decimal
import pickle
import struct

import numpy as np
import pandas as pd
import pytest

import sc5
import sc5.distributed
from sc5 import _assemble, _sc5, _transport
from conftest import EXAMPLES, SHOWCASE, WORKBOOK_NAMES, workbook_path


def assert_same_frames(got, want):
    assert list(got) == list(want)
    for key in want:
        pd.testing.assert_frame_equal(got[key], want[key])
        assert set(got[key].attrs) == set(want[key].attrs)
        for name, value in want[key].attrs.items():
            if isinstance(value, pd.DataFrame):
                pd.testing.assert_frame_equal(got[key].attrs[name], value)
            else:
                assert type(got[key].attrs[name]) is type(value)


@pytest.mark.parametrize("name", WORKBOOK_NAMES)
def test_a_pickled_workbook_is_the_same_workbook(name, generated):
    book = sc5.open(workbook_path(name, generated))
    data = pickle.dumps(book)
    copy = pickle.loads(data)
    assert copy.name == book.name and len(copy) == len(book)
    for sheet, again in zip(book.sheets, copy.sheets):
        assert (again.index, again.columns, again.date_base, again.column_names) == \
            (sheet.index, sheet.columns, sheet.date_base, sheet.column_names)
        assert list(again) == list(sheet)
        pd.testing.assert_frame_equal(again.to_pandas(), sheet.to_pandas())
    last = pickle.loads(pickle.dumps(book.sheets[-1]))
    assert list(last) == list(book.sheets[-1]) and last.index == book.sheets[-1].index
    cells = sum(len(s) for s in book.sheets)
    assert len(data) < 200 + 48 * cells + sum(len(c.value) for s in book.sheets for c in s if c.kind == "text") * 2


def test_a_damaged_workbook_travels_with_what_could_be_read(tmp_path):
    data = SHOWCASE.read_bytes()
    cut = tmp_path / "cut.cal"
    cut.write_bytes(data[: len(data) * 2 // 3])
    with pytest.raises(sc5.DamagedWorksheet) as raised:
        sc5.open(cut)
    partial = raised.value.workbook
    copy = pickle.loads(pickle.dumps(partial))
    assert [list(s) for s in copy.sheets] == [list(s) for s in partial.sheets]
    assert sum(len(s) for s in copy.sheets) > 0
    # Written out, the copy says what the workbook it came from says of its cut.
    for book, out in ((partial, tmp_path / "partial.json"), (copy, tmp_path / "copy.json")):
        book.write(out, "json")
    written = (tmp_path / "copy.json").read_bytes()
    assert written == (tmp_path / "partial.json").read_bytes() and b"ends early" in written


def _mutated(packed: bytes):
    """Byte strings that are not sound workbook bytes, each with what its refusal says."""
    version = packed[:4] + struct.pack("<I", 99) + packed[8:]
    order = packed[:8] + struct.pack(">I", 0x01020304) + packed[12:]
    return [
        (b"", "end early"),
        (b"xxxx" + packed[4:], "not the bytes of an sc5 workbook"),
        (version, "form 99, this sc5 reads form 1"),
        (order, "another byte order"),
        (packed[:-3], "end early"),
        (packed + b"\0", "past their last sheet"),
    ]


def test_bytes_that_are_not_a_sound_workbook_are_refused():
    book = sc5.open(EXAMPLES[0])
    packed = book._book.pack([0, 1])
    for data, message in _mutated(packed):
        with pytest.raises(ValueError, match=message):
            _sc5.unpack_book(data)


def _first_cell(sheet) -> int:
    """Where the first cell of a sound one-sheet workbook's bytes begins: after the header (36 bytes
    with no damage report), the sheet's layout (24 bytes), each column (its width, its name's length
    and name), the rows delivered and the count."""
    return 36 + 24 + sum(12 + len(c.name) for c in sheet.columns) + 4 + 8


def test_cells_out_of_their_sheet_are_refused():
    book = sc5.open(EXAMPLES[0])
    sheet = book.sheets[0]
    packed = book._book.pack([0])
    at = _first_cell(sheet)
    assert _sc5.unpack_book(packed).sheet(0).cell_count == len(sheet)
    assert next(iter(sheet)).kind == "text"
    cases = [("<i", 0, -1, "outside its sheet"),     # row
             ("<H", 4, 999, "outside its sheet"),    # column
             ("<B", 6, 9, "outside its sheet"),      # kind
             ("<I", 16, 1 << 31, "a text outside")]  # where the text lies
    for fmt, offset, value, message in cases:
        broken = bytearray(packed)
        struct.pack_into(fmt, broken, at + offset, value)
        with pytest.raises(ValueError, match=message):
            _sc5.unpack_book(bytes(broken))
    swapped = bytearray(packed)
    swapped[at:at + 48] = packed[at + 24:at + 48] + packed[at:at + 24]
    with pytest.raises(ValueError, match="out of order"):
        _sc5.unpack_book(bytes(swapped))


def _odd_frame() -> pd.DataFrame:
    """Every sort of column a convert may return, and repeated column names."""
    rows = 5
    frame = pd.DataFrame({
        "number": np.arange(rows, dtype=np.float64),
        "when": pd.to_datetime(["1994-03-08", None, "2024-02-29 18:00", "1900-03-01", "2262-04-11"]),
        "mixed": np.array(["Grüße", 1.5, np.nan, None, datetime.datetime(1, 1, 1, 0, 0, 0, 1)], dtype=object),
        "dates": np.array([datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), "", "x" * 300, -0.0, float("inf")],
                          dtype=object),
        "other": np.array([decimal.Decimal("1.1"), "a", 2, pd.Timestamp("2000-01-01"), b"raw"], dtype=object),
        "kind": pd.Categorical(["a", "b", "a", "c", "b"]),
        "count": pd.array([1, None, 3, 4, 5], dtype="Int64"),
        "whole": np.arange(rows, dtype=np.int32),
    }, index=pd.Index(list("vwxyz"), name="key"))
    frame.insert(2, "number", ["again"] * rows, allow_duplicates=True)
    frame.attrs["note"] = {"inner": frame[["whole"]].copy()}
    return frame


def test_frames_come_back_equal_whatever_their_columns():
    frame = _odd_frame()
    value = {"frame": frame, "more": [frame.iloc[:0], (frame.iloc[:, [0, 1]], 7)], "plain": "text"}
    packed = _transport.pack(value)
    kinds = [kind for kind, _ in packed["frame"].parts]
    # Texts, floats, date-times and None go as flat arrays; other objects and extension types as they are.
    assert kinds == ["array", "array", "objects", "objects", "objects", "array", "series", "series", "array"]
    back = _transport.unpack(pickle.loads(pickle.dumps(packed, protocol=5)))
    pd.testing.assert_frame_equal(back["frame"], frame)
    assert [type(v) for v in back["frame"]["mixed"]] == [type(v) for v in frame["mixed"]]
    assert str(back["frame"]["dates"].iloc[3]) == "-0.0"
    pd.testing.assert_frame_equal(back["frame"].attrs["note"]["inner"], frame.attrs["note"]["inner"])
    pd.testing.assert_frame_equal(back["more"][0], frame.iloc[:0])
    pd.testing.assert_frame_equal(back["more"][1][0], frame.iloc[:, [0, 1]])
    assert back["more"][1][1] == 7 and back["plain"] == "text" and type(back["more"][1]) is tuple
    flagged = frame.iloc[:, :2].set_flags(allows_duplicate_labels=True)
    assert _transport.unpack(_transport.pack(flagged)).flags.allows_duplicate_labels


def test_slices_of_one_frame_travel_together_and_still_join():
    df = sc5.read(SHOWCASE, sheet_name=1, header=None)
    value = {"head": df.iloc[:4], "rest": df.iloc[4:], "apart": sc5.read(SHOWCASE, sheet_name=1, header=None)}
    back = _transport.unpack(pickle.loads(pickle.dumps(_transport.pack(value))))
    joined = pd.concat([back["head"], back["rest"]])  # their attrs arrive as one set of frames
    pd.testing.assert_frame_equal(joined.sc5.errors, df.sc5.errors)
    assert pd.concat([back["head"], back["apart"]]).attrs == {}


def test_packed_objects_that_do_not_fit_together_are_refused():
    tags, floats, texts, ends, micros = _sc5.pack_objects(np.array(["ab", 1.0, "c"], dtype=object))
    cases = [((np.array([9], np.uint8), floats, texts, ends, micros), "unknown tag"),
             ((tags, floats[:0], texts, ends, micros), "do not match"),
             ((tags, floats, texts, ends[:1], micros), "do not match"),
             ((tags, floats, texts[:2], ends, micros), "a text outside"),
             ((tags, floats, texts, ends[::-1].copy(), micros), "a text outside")]
    for arrays, message in cases:
        with pytest.raises(ValueError, match=message):
            _sc5.unpack_objects(*arrays)
    with pytest.raises(UnicodeDecodeError):
        _sc5.unpack_objects(np.array([2], np.uint8), floats[:0], np.frombuffer(b"\xff", np.uint8),
                            np.array([1], np.uint32), micros)


def test_frames_of_another_form_are_refused():
    packed = _transport.pack(pd.DataFrame({"a": ["x"]}))
    state = list(packed.__getstate__())
    state[0] = _transport.FORM + 1
    with pytest.raises(ValueError, match="run the same sc5 on the workers and the client"):
        _transport.PackedFrame.__new__(_transport.PackedFrame).__setstate__(tuple(state))


@pytest.mark.parametrize("stored_cells", [0, 10 ** 9])
def test_sheets_in_transit_give_to_pandas_frames(stored_cells, generated, monkeypatch):
    monkeypatch.setattr(_transport.PackedSheets, "STORED_CELLS", stored_cells)
    for path in EXAMPLES + [generated / "typed.cal", generated / "probe.cal", generated / "dense1.cal"]:
        book = sc5.open(path)
        travelled = pickle.loads(pickle.dumps(_transport.PackedSheets(book), protocol=5))
        assert (travelled.stored is None) == (stored_cells == 0)
        want = sc5.distributed.every_sheet(str(path))
        assert_same_frames(travelled.frames(), want)
        assert_same_frames(sc5.distributed.convert_file(str(path)).value, want)


def test_the_public_route_makes_the_same_frames(generated, monkeypatch):
    paths = [SHOWCASE, generated / "typed.cal", generated / "book1.cal"]
    fast = [sc5.distributed.every_sheet(str(p)) for p in paths]
    monkeypatch.setattr(_assemble, "_route", False)
    for path, want in zip(paths, fast):
        assert_same_frames(sc5.distributed.every_sheet(str(path)), want)
    pd.testing.assert_frame_equal(_transport.unpack(_transport.pack(_odd_frame())), _odd_frame())
