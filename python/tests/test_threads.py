"""Threads reading different workbooks at once get what one thread gets: the filter runs without the
interpreter lock, and instances share nothing but the loaded library."""
import threading

import pandas as pd

import sc5

THREADS = 8


def read_all(path):
    book = sc5.open(path)
    return [list(sheet) for sheet in book.sheets], [sheet.to_pandas() for sheet in book.sheets]


def test_eight_threads_on_eight_workbooks_get_what_one_thread_gets(generated):
    paths = [generated / f"dense{seed}.cal" for seed in range(1, THREADS + 1)]
    alone = [read_all(path) for path in paths]

    together = [None] * THREADS
    start = threading.Barrier(THREADS)

    def work(i: int) -> None:
        start.wait()
        for _ in range(3):  # long enough for the reads to overlap
            together[i] = read_all(paths[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    for (cells_alone, frames_alone), (cells_together, frames_together) in zip(alone, together):
        assert cells_together == cells_alone
        for a, b in zip(frames_alone, frames_together):
            pd.testing.assert_frame_equal(a, b)
            pd.testing.assert_frame_equal(a.attrs["errors"], b.attrs["errors"])
    # The workbooks differ, so a result handed to the wrong thread would show.
    assert all(alone[i][0] != alone[i + 1][0] for i in range(THREADS - 1))
