"""Worksheet archives over a dask.distributed cluster: one task per file, run in a worker process.

    from dask.distributed import Client
    import sc5.distributed

    client = Client("scheduler-host:8786")          # or Client(LocalCluster(...))
    results = sc5.distributed.read_archive(client, "/archive/1994")
    for r in results:
        if r.ok:
            frames = r.value                          # {sheet index: DataFrame}
        else:
            print(r.path, r.error_type, r.error)       # e.g. NotAWorksheet

Every file gets a FileResult, in the order of the input: its value, or the failure that stopped it. A
failure of the workbook itself (sc5.Error: not a worksheet, damaged, unreadable) is final and
reported as it is. When a worker dies while it converts a file, the scheduler gives the task to
another worker, up to the cluster's allowed failures (distributed.scheduler.allowed-failures,
default 3); a file that kills every worker it lands on is reported as failed with KilledWorker,
never left out. Other exceptions from `convert` are retried `retries` times first.

The paths must name the same files on every worker (a shared file system). For an archive too big to
bring back to the client, pass a `convert` that writes its result beside the workers, for example to
Parquet or CSV files on the shared file system, and returns only a summary.
"""
from __future__ import annotations

import glob
import os
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterable, List, NamedTuple, Optional, Union

from ._errors import Error
from ._workbook import open as open_workbook

if TYPE_CHECKING:
    import pandas
    from distributed import Client

#: A folder (its files that match a pattern) or a list of paths.
PathsOrFolder = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]


class FileResult(NamedTuple):
    """What became of one file: `value` is what `convert` returned, or None after a failure;
    `error_type` is the failure's exception name (NotAWorksheet, KilledWorker, ...) and `error` its
    message."""

    path: str
    value: Any
    error_type: Optional[str] = None
    error: Optional[str] = None

    @property
    def ok(self) -> bool:
        return self.error_type is None


def worksheet_paths(source: "PathsOrFolder", pattern: str = "*.cal") -> List[str]:
    """The files of a folder that match `pattern` (sorted; case as given), or the paths of a list."""
    if isinstance(source, (str, os.PathLike)):
        folder = os.fspath(source)
        if not os.path.isdir(folder):
            return [folder]
        return sorted(p for p in glob.glob(os.path.join(glob.escape(folder), pattern)) if os.path.isfile(p))
    return [os.fspath(p) for p in source]


def every_sheet(path: str) -> Dict[int, "pandas.DataFrame"]:
    """The default conversion: {sheet index: DataFrame} of every sheet, as Sheet.to_pandas gives it."""
    return {sheet.index: sheet.to_pandas() for sheet in open_workbook(path).sheets}


def convert_file(path: str, convert: Callable[[str], Any] = every_sheet) -> FileResult:
    """Runs `convert` on one file, in a worker; a failure of the workbook becomes the result."""
    try:
        return FileResult(path, convert(path))
    except Error as error:
        return FileResult(path, None, type(error).__name__, str(error))


def read_archive(client: "Client", source: PathsOrFolder, convert: Callable[[str], Any] = every_sheet, *,
                 pattern: str = "*.cal", retries: int = 2) -> List[FileResult]:
    """Converts every worksheet of a folder (the files matching `pattern`) or of a list of paths on the
    cluster behind `client`, one task per file, and returns one FileResult per file in input order.
    `convert` (default every_sheet: {sheet index: DataFrame}) runs in the workers and must be picklable."""
    paths = worksheet_paths(source, pattern)
    futures = client.map(convert_file, paths, convert=convert, pure=False, retries=retries)  # type: ignore[no-untyped-call]
    results = []
    for path, future in zip(paths, futures):
        try:
            results.append(future.result())
        except Exception as error:  # the task itself failed: KilledWorker, or convert's own exception
            results.append(FileResult(path, None, type(error).__name__, str(error)))
        finally:
            future.release()
    return results
