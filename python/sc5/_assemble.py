"""DataFrames put together from blocks of columns as pandas' own unpickling does it, without the
checks, copies and index work pd.DataFrame runs per column (on a sheet of a few columns, a tenth of
its time). Where pandas lacks the internal route, the public one gives the same frame."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

if TYPE_CHECKING:
    import pandas

#: A block: a columns x rows array of one dtype, and where its columns go in the frame.
Block = Tuple[NDArray[Any], Sequence[int]]


def _internal_route() -> Optional[Callable[[Sequence[Block], List["pandas.Index"]], "pandas.DataFrame"]]:
    import pandas as pd

    try:
        from pandas._libs.internals import BlockPlacement
        from pandas.core.internals import BlockManager
        from pandas.core.internals.blocks import new_block
    except ImportError:
        return None
    from_manager = getattr(pd.DataFrame, "_from_mgr", None)

    def frame(blocks: Sequence[Block], axes: List["pandas.Index"]) -> "pandas.DataFrame":
        made = [new_block(values, BlockPlacement(np.asarray(at, dtype=np.intp)), ndim=2) for values, at in blocks
                if len(at)]
        manager = BlockManager(made, axes)  # which checks that the blocks fit the axes
        if from_manager is not None:
            made_frame: "pandas.DataFrame" = from_manager(manager, axes=manager.axes)
            return made_frame
        return pd.DataFrame(manager)
    return frame


_route: Any = None


def _blocks_route() -> Optional[Callable[[Sequence[Block], List["pandas.Index"]], "pandas.DataFrame"]]:
    global _route
    if _route is None:
        _route = _internal_route() or False
    return _route or None


def frame_of_blocks(blocks: Sequence[Block], index: "pandas.Index", columns: "pandas.Index") -> "pandas.DataFrame":
    """The frame of these blocks (numpy arrays, each keeping its dtype: nothing is inferred)."""
    route = _blocks_route()
    if route is not None:
        return route(blocks, [columns, index])
    arrays: List[Any] = [None] * len(columns)
    for values, at in blocks:
        for k, j in enumerate(at):
            arrays[j] = values[k]
    return _public_frame(arrays, index, columns)


def frame_of_columns(arrays: Sequence[Any], index: "pandas.Index", columns: "pandas.Index") -> "pandas.DataFrame":
    """The frame of these one-dimensional arrays, in the order of `columns`."""
    if _blocks_route() is None or not all(isinstance(a, np.ndarray) and a.ndim == 1 for a in arrays):
        return _public_frame(arrays, index, columns)
    return frame_of_blocks(column_blocks(arrays, range(len(arrays))), index, columns)


def column_blocks(arrays: Sequence[NDArray[Any]], at: Sequence[int]) -> List[Block]:
    """One-dimensional numpy arrays, for the columns `at` of a frame, stacked into a block per dtype."""
    groups: Dict[np.dtype[Any], List[int]] = {}
    for k, values in enumerate(arrays):
        groups.setdefault(values.dtype, []).append(k)
    return [(arrays[ks[0]][None, :] if len(ks) == 1 else np.stack([arrays[k] for k in ks]), [at[k] for k in ks])
            for ks in groups.values()]


def frame_of_grid(grid: NDArray[Any], index: "pandas.Index", columns: "pandas.Index") -> "pandas.DataFrame":
    """The frame of a rows x columns numpy array of one dtype, sharing its memory."""
    if grid.dtype == object or _blocks_route() is None:
        import pandas as pd

        return pd.DataFrame(grid, index=index, columns=columns, dtype=grid.dtype, copy=False)
    return frame_of_blocks([(grid.T, range(grid.shape[1]))], index, columns)


def _public_frame(arrays: Sequence[Any], index: "pandas.Index", columns: "pandas.Index") -> "pandas.DataFrame":
    import pandas as pd

    # Each column keeps the type it was built with: given an array of objects without a type,
    # pandas would take texts that look like dates for date-times ('' a NaT, 'now' the clock).
    series = {j: pd.Series(a, index=index, dtype=a.dtype, copy=False) for j, a in enumerate(arrays)}
    frame = pd.DataFrame(series, index=index, copy=False)
    frame.columns = columns
    return frame
