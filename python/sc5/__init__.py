"""SuperCalc 5 worksheets in Python: the cells and shown texts sc5view shows, as records or DataFrames.

    import sc5
    book = sc5.open("examples/budget.cal")     # a path, bytes or a binary file object
    for cell in book.sheets[0]:                # non-empty cells, row by row
        print(cell.ref, cell.kind, cell.value, cell.shown)
    df = sc5.read("examples/budget.cal", header=3)   # the first sheet, with pandas.read_excel's keywords

The workbook is read by the filter library that ships inside the package, through the host core and
the rendering library sc5view uses, so every cell and every shown text is the one sc5view gives. The
filter runs without the interpreter lock: threads reading different workbooks run in parallel.

Failures are exceptions, never a silent partial result; each matches an exit code of sc5view:

    sc5.InputError        4  the input cannot be opened or read (an OSError too)
    sc5.NotAWorksheet     5  the input is not a SuperCalc 5 worksheet (a ValueError too)
    sc5.NoSuchSheet       7  sc5.read(sheet_name=N) names a sheet the workbook lacks (an IndexError too)
    sc5.DamagedWorksheet  8  the file ends inside a sheet: cut short or damaged (a ValueError too);
                             its ``workbook`` holds what could be read, and
                             sc5.read(on_damaged="warn") gives its frames with a DamagedWorksheetWarning;
                             a file that ends within its header has nothing read (``workbook`` None)
    sc5.OutputError       6  a file cannot be written (an OSError too): nothing of it is left
    sc5.FilterLoadError   3  the shipped filter library cannot be loaded
    sc5.InternalError     1  an unexpected failure inside the host or the filter

All derive from sc5.Error, whose ``exit_code`` is that code. Bad arguments raise TypeError or
ValueError as usual (sc5view's 2, usage); Ctrl-C (sc5view's 130) stops a read in the main thread with
KeyboardInterrupt.

Workbooks and sheets are written in sc5view's formats by sc5view's writers, byte for byte the same
files: ``book.to_xlsx(path)``, ``to_ods``, ``to_json``, ``to_text``, ``to_sqlite``, a sheet's
``to_csv``, or ``write(path)`` by the path's extension; sc5.formats() lists them.

sc5.distributed spreads a folder or list of worksheets over a dask.distributed cluster.
"""
import importlib.util as _util
import os as _os

if _util.find_spec(__name__ + "._sc5") is None:
    # Run from python/ (or with it on sys.path), the source folder shadows the installed package.
    raise ImportError(f"sc5: {_os.path.dirname(__file__)} holds no built extension: it is the package's source "
                      "folder, not the installed package. Install it (pip install --no-build-isolation "
                      "--no-index ./python, see python/README) and import it from outside python/, or run "
                      "python with -P so that the current folder is not searched first")

from ._errors import (
    DamagedWorksheet,
    DamagedWorksheetWarning,
    Error,
    FilterLoadError,
    InputError,
    InternalError,
    NoSuchSheet,
    NotAWorksheet,
    OutputError,
)
from ._records import Cell, Column, DateBase, Display
from ._read import read
from ._workbook import FILTER_PATH, Sheet, Workbook, open
from ._write import Format, formats

__all__ = [
    "open",
    "read",
    "Workbook",
    "Sheet",
    "formats",
    "Format",
    "Cell",
    "Display",
    "Column",
    "DateBase",
    "Error",
    "InternalError",
    "FilterLoadError",
    "InputError",
    "NotAWorksheet",
    "OutputError",
    "NoSuchSheet",
    "DamagedWorksheet",
    "DamagedWorksheetWarning",
    "FILTER_PATH",
]
__version__ = "1.0.0"

# The public names are the package's own, in help() and reprs; pickles find them here too.
for _name in __all__:
    _obj = globals()[_name]
    if isinstance(_obj, type):
        _obj.__module__ = __name__
del _name, _obj, _util, _os
