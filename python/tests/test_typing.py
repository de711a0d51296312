"""The package is typed: mypy --strict accepts it and code that uses it rightly, and finds the mistake
in code that takes a cell's value for a text without looking at its kind."""
import subprocess
import sys

import pytest

USE = """
import sc5
book: sc5.Workbook = sc5.open(b"")
for sheet in book.sheets:
    name: str = sheet.columns[0].name
    for cell in sheet:
        position: int = cell.row + cell.column
        shown: str = cell.shown
        if cell.display is not None:
            style: str = cell.display.style
        if isinstance(cell.value, float):
            doubled: float = cell.value * 2
frames = sc5.read("book.cal")
first = frames[0]
try:
    sc5.open("book.cal")
except sc5.NotAWorksheet as error:
    code: int = error.exit_code
"""

MISTAKE = """
import sc5
for cell in sc5.open("book.cal").sheets[0]:
    text: str = cell.value
"""


@pytest.fixture(scope="module")
def mypy_cache(tmp_path_factory):
    return tmp_path_factory.mktemp("mypy_cache")


def mypy(cache, *targets):
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--ignore-missing-imports", "--cache-dir",
                           str(cache), *targets], capture_output=True, text=True)


def test_package_and_right_use_type_check(tmp_path, mypy_cache):
    (tmp_path / "use.py").write_text(USE)
    for targets in (["-p", "sc5"], [str(tmp_path / "use.py")]):
        done = mypy(mypy_cache, *targets)
        assert done.returncode == 0, done.stdout + done.stderr


def test_a_value_taken_for_a_text_is_found(tmp_path, mypy_cache):
    (tmp_path / "mistake.py").write_text(MISTAKE)
    done = mypy(mypy_cache, str(tmp_path / "mistake.py"))
    assert done.returncode == 1 and "Incompatible types in assignment" in done.stdout, done.stdout
