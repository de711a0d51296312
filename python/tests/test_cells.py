"""Every cell and every shown text of sc5 equals sc5view's JSON output for the same workbook."""
import pytest

import sc5
from conftest import SHOWCASE, WORKBOOK_NAMES, assert_same_as_sc5view, sc5view_json, workbook_path


@pytest.mark.parametrize("name", WORKBOOK_NAMES)
def test_cells_and_shown_texts_equal_sc5view(name, generated, sc5view):
    path = workbook_path(name, generated)
    expected = sc5view_json(sc5view, path)
    assert_same_as_sc5view(sc5.open(path), expected)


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
