"""Python's cyclic collector held off while a batch of frames is made. Each DataFrame brings a dozen
objects the collector tracks (its manager, blocks, indexes, flags), none in a cycle, so that making
thousands of them in a row sets off collections that walk every object the process holds, over and
over: a third of the time of making the frames of a few hundred small workbooks on a dask client,
which holds the scheduler's objects besides. Between batches the collector runs as before."""
from __future__ import annotations

import contextlib
import gc
import threading
from typing import Iterator

_lock = threading.Lock()
_pauses = 0      # batches being made just now, in any thread
_resume = False  # whether the collector ran before the first of them


@contextlib.contextmanager
def paused() -> Iterator[None]:
    """Holds the collector off for the block (and for any other thread's, until the last ends);
    it runs again afterwards if it ran before."""
    global _pauses, _resume
    with _lock:
        if _pauses == 0:
            _resume = gc.isenabled()
            gc.disable()
        _pauses += 1
    try:
        yield
    finally:
        with _lock:
            _pauses -= 1
            if _pauses == 0 and _resume:
                gc.enable()
