"""The exceptions of sc5, one for each failure sc5view reports with an exit code of its own."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, NoReturn, Optional, Tuple

if TYPE_CHECKING:
    from ._workbook import Workbook


class Error(Exception):
    """A workbook could not be read or written. ``exit_code`` is the code sc5view exits with for the same failure;
    ``filename`` names the input when it was given by name."""

    exit_code = 1

    def __init__(self, reason: str, filename: str | None = None) -> None:
        super().__init__(reason)
        self.reason = reason
        self.filename = filename

    def __str__(self) -> str:
        return f"{self.filename}: {self.reason}" if self.filename else self.reason

    def __reduce__(self) -> Tuple[Any, ...]:  # survives pickling, e.g. from a dask worker
        return (_rebuild, (type(self), self.reason, self.filename, getattr(self, "errno", None)))


class InternalError(Error):
    """An unexpected failure inside the host or the filter (sc5view exit code 1)."""

    exit_code = 1


class FilterLoadError(Error):
    """The filter library shipped with the package could not be loaded (exit code 3)."""

    exit_code = 3


class InputError(Error, OSError):
    """The input could not be opened or read (exit code 4). An OSError too; ``errno`` is set when the
    input could not be opened."""

    exit_code = 4


class OutputError(Error, OSError):
    """A file could not be written (exit code 6): nothing of it is left, and a file it was to replace
    stays as it was. An OSError too; ``errno`` is set when a system call failed (ENOSPC: the disk is
    full)."""

    exit_code = 6


class NotAWorksheet(Error, ValueError):
    """The input is not a SuperCalc 5 worksheet (exit code 5)."""

    exit_code = 5


class NoSuchSheet(Error, IndexError):
    """A sheet was asked for that the workbook does not have (exit code 7)."""

    exit_code = 7


class DamagedWorksheet(Error, ValueError):
    """The worksheet is damaged: the end of the file ended a sheet before its end record, so cells
    may be missing (exit code 8, where sc5view writes what it could read). The message names the
    sheet and the rows known whole, or the cell whose record the end of the file cut, which is left
    out; ``workbook`` holds what could be read, for whoever wants it anyway (None once the exception
    has been pickled). A file that ends within its header is damaged too, with nothing that could be
    read: ``workbook`` is None."""

    exit_code = 8

    def __init__(self, reason: str, filename: Optional[str] = None, workbook: Optional["Workbook"] = None) -> None:
        super().__init__(reason, filename)
        self.workbook = workbook


class DamagedWorksheetWarning(UserWarning):
    """sc5.read(..., on_damaged="warn") read a damaged worksheet: the message is DamagedWorksheet's,
    and the frames returned hold what could be read."""


_BY_CODE: dict[int, type[Error]] = {
    1: InternalError,
    3: FilterLoadError,
    4: InputError,
    5: NotAWorksheet,
    6: OutputError,
    7: NoSuchSheet,
    8: DamagedWorksheet,
}


def _rebuild(cls: type[Error], reason: str, filename: str | None, errno: int | None) -> Error:
    error = cls(reason, filename)
    if errno is not None:
        error.errno = errno  # type: ignore[attr-defined]
    return error


def raise_failure(code: int, reason: str, errno: int) -> NoReturn:
    """Raises the exception of a failure the extension reports (by sc5view's exit code). sc5view's
    usage errors (2: a format or option the writers cannot serve) are the ValueError of a bad argument."""
    if code == 2:
        raise ValueError(reason)
    error = _BY_CODE.get(code, InternalError)(reason)
    if isinstance(error, OSError) and errno:
        error.errno = errno
    raise error
