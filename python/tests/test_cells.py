"""Every cell and every shown text of sc5 equals sc5view's JSON output for the same workbook."""
import math

import pytest

import sc5
from conftest import SHOWCASE, WORKBOOK_NAMES, sc5view_json, workbook_path


def as_sc5view_cell(cell: sc5.Cell) -> dict:
    """A cell record in the terms of sc5view's JSON output."""
    out = {"ref": cell.ref, "row": cell.row, "col": cell.column, "kind": cell.kind}
    if cell.kind == "text":
        out["text"] = cell.value
    elif cell.kind == "number":
        out["value"] = cell.value
        out["bytes"] = cell.raw.hex()
        out["display"] = cell.display._asdict()
        out["shown"] = cell.shown
    else:
        out["bytes"] = cell.raw.hex()
    out["alignment"] = cell.alignment
    return out


def json_cell(cell: dict) -> dict:
    cell = dict(cell)
    del cell["align"]  # the name of the alignment code, which the record gives as the code alone
    return cell


def same_number(a, b) -> bool:
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


@pytest.mark.parametrize("name", WORKBOOK_NAMES)
def test_cells_and_shown_texts_equal_sc5view(name, generated, sc5view):
    path = workbook_path(name, generated)
    expected = sc5view_json(sc5view, path)
    book = sc5.open(path)
    assert len(book.sheets) == len(expected["sheets"])
    for sheet, want in zip(book.sheets, expected["sheets"]):
        assert sheet.index + 1 == want["sheet"]
        assert [c._asdict() for c in sheet.columns] == want["columns"]
        assert sheet.date_base._asdict() == want["date_base"]
        names = sheet.column_names
        assert (names[0], names[-1]) == (want["range"]["first"], want["range"]["last"])
        got = [as_sc5view_cell(c) for c in sheet]
        wanted = [json_cell(c) for c in want["cells"]]
        assert len(got) == len(sheet) == len(wanted)
        for g, w in zip(got, wanted):
            value_g, value_w = g.pop("value", None), w.pop("value", None)
            assert g == w
            assert same_number(value_g, value_w), (g["ref"], value_g, value_w)


def test_shown_text_of_texts_and_errors():
    sheet = sc5.open(SHOWCASE).sheets[1]
    errors = [c for c in sheet if c.kind == "error"]
    assert len(errors) == 4
    assert all(c.shown == "ERROR" and c.value is None and c.display is None for c in errors)
    texts = [c for c in sheet if c.kind == "text"]
    assert texts and all(c.shown == c.value and c.raw is None for c in texts)


def test_code_page_437_texts_arrive_as_unicode():
    sheet = sc5.open(SHOWCASE).sheets[0]
    assert "Café Zürich" in [c.value for c in sheet]
