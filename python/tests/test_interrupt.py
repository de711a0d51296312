"""A signal during a read in the main thread stops the read, and what its handler raises goes on
(Ctrl-C: KeyboardInterrupt), as sc5view stops on SIGINT; the package reads on afterwards."""
import os
import signal
import subprocess
import threading
import time

import pytest

import sc5
from conftest import SHOWCASE, build_tool


@pytest.fixture(scope="module")
def big_workbook(tmp_path_factory):
    path = tmp_path_factory.mktemp("big") / "big.cal"
    subprocess.run([build_tool("sc5_make_workbooks"), "dense", "3000000", path], check=True)
    return path


def test_a_signal_stops_a_read_in_the_main_thread(big_workbook):
    start = time.monotonic()
    whole = sc5.open(big_workbook)
    read_time = time.monotonic() - start
    assert sum(len(s) for s in whole.sheets) > 2_900_000

    interrupt = threading.Timer(0.03, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    interrupt.start()
    with pytest.raises(KeyboardInterrupt):
        sc5.open(big_workbook)
    stopped_after = time.monotonic() - start
    interrupt.join()
    assert stopped_after < read_time / 2, (stopped_after, read_time)
    assert len(sc5.open(SHOWCASE).sheets) == 4
