"""Worksheet archives over a dask.distributed cluster: small files batched per task, results gathered as
they complete, and every cell of an archive as a lazy dask DataFrame.

    from dask.distributed import Client
    import sc5.distributed

    client = Client("scheduler-host:8786")          # or Client(LocalCluster(...))
    results = sc5.distributed.read_archive(client, "/archive/1994")
    for r in results:
        if r.ok:
            frames = r.value                          # {sheet index: DataFrame}
        else:
            print(r.path, r.error_type, r.error)       # e.g. NotAWorksheet

Every file gets a FileResult, in the order of the input: its value, or the failure that stopped it
(iter_archive gives them as they come). Files are grouped into tasks of about `batch_bytes` each, so
that a task's overhead is spread over many small files while a large file is a task of its own. A
failure of the workbook itself (sc5.Error: not a worksheet, damaged, unreadable) is final and
reported as it is. When a worker dies while it converts a file, the scheduler gives the task to
another worker, up to the cluster's allowed failures (distributed.scheduler.allowed-failures,
default 3); a file that kills every worker it lands on is reported as failed with KilledWorker,
never left out. Other exceptions from `convert` are retried `retries` times first.

The paths must name the same files on every worker (a shared file system). For an archive too big to
bring back to the client, pass a `convert` that writes its result beside the workers, for example to
Parquet or CSV files on the shared file system, and returns only a summary; or use cells_frame, whose
partitions are read by the workers when dask computes them.
"""
from __future__ import annotations

import fnmatch
import os
import warnings as warnings_module
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _collector, _transport
from ._errors import DamagedWorksheet, DamagedWorksheetWarning, Error
from ._workbook import Workbook, open as open_workbook

if TYPE_CHECKING:
    import pandas
    from distributed import Client

#: Files are grouped into tasks of at most this many bytes (a larger file is a task of its own), and of
#: fewer when that leaves each worker TASKS_PER_WORKER tasks or more to balance.
BATCH_BYTES = 4 << 20
TASKS_PER_WORKER = 4
#: The columns of cells_frame, one row per non-empty cell.
CELL_COLUMNS = ("file", "sheet", "row", "column", "ref", "kind", "value", "text", "shown", "iso")

#: A folder (its files that match a pattern) or a list of paths.
PathsOrFolder = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]


class FileResult(NamedTuple):
    """What became of one file: `value` is what `convert` returned, or None after a failure;
    `error_type` is the failure's exception name (NotAWorksheet, KilledWorker, ...) and `error` its
    message; `warnings` the messages of the DamagedWorksheetWarnings the file gave (on_damaged="warn"),
    which the client raises again as the results arrive."""

    path: str
    value: Any
    error_type: Optional[str] = None
    error: Optional[str] = None
    warnings: Tuple[str, ...] = ()

    @property
    def ok(self) -> bool:
        return self.error_type is None


def _matches(name: str, pattern: Optional[str]) -> bool:
    return pattern is None or fnmatch.fnmatchcase(name.lower(), pattern.lower())


def worksheet_paths(source: "PathsOrFolder", pattern: Optional[str] = "*.cal") -> List[str]:
    """The files under a folder, its subfolders included, whose names match `pattern` whatever their
    case (OLD0.CAL as old0.cal; None: every file, each then recognised by its content), sorted; or the
    paths of a list, as given."""
    if isinstance(source, (str, os.PathLike)):
        folder = os.fspath(source)
        if not os.path.isdir(folder):
            return [folder]
        found = []
        for top, dirs, files in os.walk(folder):
            dirs.sort()
            found += [os.path.join(top, f) for f in files if _matches(f, pattern)]
        return sorted(p for p in found if os.path.isfile(p))
    return [os.fspath(p) for p in source]


def every_sheet(path: str) -> Dict[int, "pandas.DataFrame"]:
    """The default conversion: {sheet index: DataFrame} of every sheet, as Sheet.to_pandas gives it."""
    return {sheet.index: sheet.to_pandas() for sheet in open_workbook(path).sheets}


_ON_DAMAGED = ("raise", "warn", "keep")


def _partial(convert: Callable[[str], Any], workbook: Optional[Workbook]) -> Any:
    """What the default conversion or sc5.open makes of what a damaged workbook held; None for another
    convert, which cannot be given a workbook instead of a path."""
    if workbook is None:
        return None
    if convert is every_sheet:
        return _transport.PackedSheets(workbook)
    if convert is open_workbook:
        return workbook
    return None


def convert_file(path: str, convert: Callable[[str], Any] = every_sheet, on_damaged: str = "raise") -> FileResult:
    """Runs `convert` on one file, in a worker; a failure of the workbook becomes the result. With the
    default conversion or sc5.open, a damaged workbook gives what could be read: on_damaged="keep"
    with its DamagedWorksheet and message, "warn" as a result of its own with the message among its
    warnings (and a partial result of another convert is None)."""
    result = _converted(path, convert, on_damaged)
    return result._replace(value=_transport.unpack(result.value))


def _converted(path: str, convert: Callable[[str], Any], on_damaged: str) -> FileResult:
    """convert_file's result, the default conversion's frames still in transit (PackedSheets)."""
    try:
        if convert is every_sheet:  # the frames are made on arrival, from their parts
            return FileResult(path, _transport.PackedSheets(open_workbook(path)))
        return FileResult(path, convert(path))
    except DamagedWorksheet as damaged:
        if damaged.workbook is None:  # nothing of it could be read (the file ends within its header)
            return FileResult(path, None, type(damaged).__name__, str(damaged))
        kept = None if on_damaged == "raise" else _partial(convert, damaged.workbook)
        if on_damaged == "warn":
            return FileResult(path, kept, warnings=(str(damaged),))
        return FileResult(path, kept, type(damaged).__name__, str(damaged))
    except Error as error:
        return FileResult(path, None, type(error).__name__, str(error))


def convert_batch(paths: List[str], convert: Callable[[str], Any] = every_sheet,
                  on_damaged: str = "raise") -> List[FileResult]:
    """convert_file for each of a task's files, their values packed for the way back: the frames in
    them as a few arrays each (see sc5._transport), not an object per cell."""
    return [r._replace(value=_transport.pack(r.value)) for r in (_converted(p, convert, on_damaged) for p in paths)]


def _arrived(result: FileResult) -> FileResult:
    """A result back on the client: its frames rebuilt, its warnings raised here."""
    for message in result.warnings:
        warnings_module.warn(DamagedWorksheetWarning(message), stacklevel=3)
    return result._replace(value=_transport.unpack(result.value))


def batches(paths: List[str], batch_bytes: int = BATCH_BYTES) -> List[List[str]]:
    """The paths in order, grouped into runs of about `batch_bytes` (a file that cannot be sized counts
    as one byte: its task reports it)."""
    out: List[List[str]] = []
    size = 0
    for path in paths:
        try:
            length = max(1, os.path.getsize(path))
        except OSError:
            length = 1
        if out and size + length <= batch_bytes:
            out[-1].append(path)
            size += length
        else:
            out.append([path])
            size = length
    return out


def _batch_bytes_for(client: "Client", paths: List[str], batch_bytes: Optional[int]) -> int:
    """The given size of a task, or one that gives every worker of the cluster TASKS_PER_WORKER tasks
    (at most BATCH_BYTES, at least 64 KiB)."""
    if batch_bytes is not None:
        return batch_bytes
    workers = max(1, len(client.scheduler_info().get("workers", {})))  # type: ignore[no-untyped-call]
    total = 0
    for path in paths:
        try:
            total += os.path.getsize(path)
        except OSError:
            pass
    return max(64 << 10, min(BATCH_BYTES, total // (workers * TASKS_PER_WORKER) + 1))


def iter_archive(client: "Client", source: PathsOrFolder, convert: Callable[[str], Any] = every_sheet, *,
                 pattern: Optional[str] = "*.cal", batch_bytes: Optional[int] = None, retries: int = 2,
                 on_damaged: str = "raise") -> Iterator[FileResult]:
    """The FileResults of read_archive as their tasks complete, in no fixed order."""
    from distributed import as_completed

    if on_damaged not in _ON_DAMAGED:
        raise ValueError(f"on_damaged must be raise, warn or keep, not {on_damaged!r}")
    paths = worksheet_paths(source, pattern)
    groups = batches(paths, _batch_bytes_for(client, paths, batch_bytes))
    futures = client.map(convert_batch, groups, convert=convert, on_damaged=on_damaged, pure=False,  # type: ignore[no-untyped-call]
                         retries=retries)
    paths_of = {future.key: group for future, group in zip(futures, groups)}
    # Results are fetched in the background as their tasks end, while earlier ones are rebuilt here.
    for future, outcome in as_completed(futures, with_results=True, raise_errors=False):  # type: ignore[no-untyped-call]
        if future.status == "finished":
            results = outcome
        else:  # the task itself failed: KilledWorker, or convert's own exception; or it was cancelled
            error = outcome[1] if isinstance(outcome, tuple) else outcome
            results = [FileResult(path, None, type(error).__name__, str(error)) for path in paths_of[future.key]]
        future.release()
        arrived = []
        with _collector.paused():
            for result in results:
                arrived.append(_arrived(result))
        yield from arrived


def read_archive(client: "Client", source: PathsOrFolder, convert: Callable[[str], Any] = every_sheet, *,
                 pattern: Optional[str] = "*.cal", batch_bytes: Optional[int] = None, retries: int = 2,
                 on_damaged: str = "raise") -> List[FileResult]:
    """Converts every worksheet of a folder (its files and its subfolders' that match `pattern`, in any
    case) or of a list of paths on the cluster behind `client`, and returns one FileResult per file in
    input order. `convert` (default every_sheet: {sheet index: DataFrame}) runs in the workers and
    must be picklable; convert=sc5.open brings the workbooks themselves. Files share tasks of up to
    `batch_bytes` (by default a size that gives each worker a few tasks, at most BATCH_BYTES). A
    damaged workbook's result is its DamagedWorksheet; with on_damaged="keep" (and the default convert
    or sc5.open) it holds what could be read too; with on_damaged="warn" the result holds what could
    be read and the client raises a DamagedWorksheetWarning with the message, as sc5.read does."""
    paths = worksheet_paths(source, pattern)
    done = {r.path: r for r in iter_archive(client, paths, convert, batch_bytes=batch_bytes, retries=retries,
                                            on_damaged=on_damaged)}
    return [done[path] for path in paths]


def _status_row(path: str, kind: str, message: str) -> Dict[str, Any]:
    return {"file": path, "sheet": -1, "row": -1, "column": -1, "ref": "", "kind": kind, "value": float("nan"),
            "text": message, "shown": "", "iso": None}


def _cells_of(path: str, book: Workbook) -> Dict[str, List[Any]]:
    columns: Dict[str, List[Any]] = {name: [] for name in CELL_COLUMNS}
    for sheet in book.sheets:
        for cell in sheet:
            number = cell.kind == "number"
            for name, value in (("file", path), ("sheet", sheet.number), ("row", cell.row),
                                ("column", cell.column), ("ref", cell.ref), ("kind", cell.kind),
                                ("value", cell.value if number else float("nan")),
                                ("text", cell.value if cell.kind == "text" else None), ("shown", cell.shown),
                                ("iso", cell.iso)):
                columns[name].append(value)
    return columns


def cells_of_files(paths: List[str], on_damaged: str = "keep") -> "pandas.DataFrame":
    """One partition of cells_frame: every non-empty cell of the files, then a row for each file that
    failed (kind "failed", its exception's name and message in `text`) or was damaged (kind "damaged",
    after the cells that could be read, if any)."""
    import pandas as pd

    parts = []
    for path in paths:
        notes = []
        book: Optional[Workbook]
        try:
            book = open_workbook(path)
        except DamagedWorksheet as damaged:
            if on_damaged == "raise":
                raise
            book = damaged.workbook  # None when nothing of it could be read
            notes.append(_status_row(path, "damaged", str(damaged)))
        except Error as error:
            book = None
            notes.append(_status_row(path, "failed", f"{type(error).__name__}: {error}"))
        if book is not None:
            parts.append(_typed_cells(pd.DataFrame(_cells_of(path, book))))
        if notes:
            parts.append(_typed_cells(pd.DataFrame(notes)))
    return pd.concat([_empty_cells()] + parts, ignore_index=True) if parts else _empty_cells()


def _empty_cells() -> "pandas.DataFrame":
    import pandas as pd

    return _typed_cells(pd.DataFrame({name: [] for name in CELL_COLUMNS}))


def _typed_cells(frame: "pandas.DataFrame") -> "pandas.DataFrame":
    types = {"file": object, "sheet": "int64", "row": "int64", "column": "int64", "ref": object, "kind": object,
             "value": "float64", "text": object, "shown": object, "iso": object}
    return frame.astype(types)


def cells_frame(source: PathsOrFolder, *, pattern: Optional[str] = "*.cal", batch_bytes: int = BATCH_BYTES,
                on_damaged: str = "keep") -> Any:
    """Every non-empty cell of an archive as a lazy dask.dataframe.DataFrame (columns CELL_COLUMNS), one partition
    per batch of files: nothing is read until dask computes it, on the workers of whatever scheduler
    runs it, so an archive larger than one machine's memory can be filtered, aggregated or written out
    with dask's own writers (to_csv, to_sql, to_parquet). "sheet" is the sheet's number from 1 (as in
    sc5view's JSON and SQLite), "row" and "column" count from 0. Every file is accounted for: a file
    that fails gives a row of kind "failed" (sheet, row and column -1), a damaged one its cells (none
    when it ends within its header) and a row of kind "damaged" (with on_damaged="raise", the
    computation fails instead)."""
    import dask.dataframe as dd

    if on_damaged not in ("raise", "keep"):
        raise ValueError(f"on_damaged must be raise or keep, not {on_damaged!r}")
    groups = batches(worksheet_paths(source, pattern), batch_bytes)
    from_map: Callable[..., Any] = getattr(dd, "from_map")
    return from_map(cells_of_files, groups, on_damaged=on_damaged, meta=_empty_cells(), enforce_metadata=False)
