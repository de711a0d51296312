"""Where a workbook comes from (path, bytes, file objects) and what a bad input raises: the exception of
the same meaning as sc5view's exit code, with sc5view's reason."""
import errno
import io
import json
import os
import threading
from pathlib import Path

import pytest

import sc5
from conftest import SHOWCASE, assert_same_as_sc5view, run_sc5view, write_header_cut



def all_cells(book: sc5.Workbook):
    return [list(sheet) for sheet in book.sheets]


class Unseekable(io.RawIOBase):
    """A stream that can only be read forward, in small pieces, like a pipe."""

    def __init__(self, data: bytes) -> None:
        self._data = memoryview(data)

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        n = min(len(buffer), 100, len(self._data))
        buffer[:n] = self._data[:n]
        self._data = self._data[n:]
        return n


@pytest.mark.parametrize("make", [
    lambda path: str(path),
    lambda path: Path(path),
    lambda path: path.read_bytes(),
    lambda path: bytearray(path.read_bytes()),
    lambda path: memoryview(path.read_bytes()),
    lambda path: io.BytesIO(path.read_bytes()),
    lambda path: io.BufferedReader(Unseekable(path.read_bytes())),
    lambda path: open(path, "rb"),
], ids=["str", "Path", "bytes", "bytearray", "memoryview", "BytesIO", "unseekable", "open file"])
def test_every_kind_of_source_gives_the_same_cells(make):
    source = make(SHOWCASE)
    try:
        assert all_cells(sc5.open(source)) == all_cells(sc5.open(SHOWCASE))
    finally:
        if hasattr(source, "close"):
            source.close()


def test_a_pipe_is_read_to_its_end():
    data = SHOWCASE.read_bytes()
    read_end, write_end = os.pipe()
    writer = threading.Thread(target=lambda: (os.write(write_end, data), os.close(write_end)))
    writer.start()
    with os.fdopen(read_end, "rb") as pipe:
        book = sc5.open(pipe)
    writer.join()
    assert all_cells(book) == all_cells(sc5.open(SHOWCASE))


@pytest.mark.parametrize("source", [12, None, 3.5, ["a.cal"]], ids=["int", "None", "float", "list"])
def test_what_is_no_source_is_a_type_error(source):
    with pytest.raises(TypeError):
        sc5.open(source)


def test_a_text_mode_file_is_a_type_error():
    with open(SHOWCASE, encoding="latin-1") as text, pytest.raises(TypeError):
        sc5.open(text)


def cut_off(tmp_path: Path) -> Path:
    data = SHOWCASE.read_bytes()
    path = tmp_path / "cut.cal"
    path.write_bytes(data[: len(data) * 2 // 3])
    return path


def not_a_worksheet(tmp_path: Path) -> Path:
    path = tmp_path / "notes.txt"
    path.write_text("these are notes, not a worksheet\n")
    return path


def empty(tmp_path: Path) -> Path:
    path = tmp_path / "empty.cal"
    path.write_bytes(b"")
    return path


BAD_INPUTS = [
    (not_a_worksheet, sc5.NotAWorksheet, 5),
    (empty, sc5.NotAWorksheet, 5),
    (lambda tmp_path: tmp_path, sc5.InputError, 4),  # a directory
    (lambda tmp_path: tmp_path / "gone.cal", sc5.InputError, 4),
    (cut_off, sc5.DamagedWorksheet, 8),
    (lambda tmp_path: write_header_cut(tmp_path / "header.cal"), sc5.DamagedWorksheet, 8),
]


@pytest.mark.parametrize("make, error, code", BAD_INPUTS,
                         ids=["not a worksheet", "empty", "directory", "missing", "cut off",
                              "cut within its header"])
def test_bad_input_raises_what_sc5view_reports(make, error, code, tmp_path, sc5view):
    path = make(tmp_path)
    done = run_sc5view(sc5view, "--format", "json", path)
    with pytest.raises(error) as raised:
        sc5.read(path, sheet_name=None)
    assert isinstance(raised.value, sc5.Error)
    assert raised.value.exit_code == code == done.returncode
    assert done.stderr.strip() == f"sc5view: {raised.value}"
    assert raised.value.filename == str(path)
    if make is cut_off:  # sc5view writes what it could read; the exception carries the same
        assert_same_as_sc5view(raised.value.workbook, json.loads(done.stdout))
    else:  # sc5view's JSON gives the input's status and no sheet; nothing is attached
        assert getattr(raised.value, "workbook", None) is None
        status = json.loads(done.stdout)
        assert (status["sheets"], status["message"]) == ([], raised.value.reason)


def test_a_file_that_cannot_be_opened_is_an_os_error_with_its_errno(tmp_path):
    with pytest.raises(OSError) as raised:
        sc5.open(tmp_path / "gone.cal")
    assert isinstance(raised.value, sc5.InputError)
    assert raised.value.errno == errno.ENOENT


@pytest.mark.parametrize("data, error", [(b"", sc5.NotAWorksheet), (b"hello, world" * 10, sc5.NotAWorksheet)],
                         ids=["empty", "text"])
def test_bad_bytes_raise_without_a_file_name(data, error):
    with pytest.raises(error) as raised:
        sc5.open(data)
    assert raised.value.filename is None and str(raised.value) == "not a SuperCalc 5 worksheet"


def test_a_filter_that_cannot_be_loaded_raises_and_leaves_the_loaded_one(tmp_path):
    from sc5 import _sc5

    with pytest.raises(sc5.FilterLoadError) as raised:
        _sc5.load_filter(str(tmp_path / "libnothing.so"))
    assert raised.value.exit_code == 3
    assert len(sc5.open(SHOWCASE).sheets) == 4
