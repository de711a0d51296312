"""An archive over a LocalCluster of two worker processes, one of which is killed while it converts a
file: every file still gets its result, the killed one through a retry on a worker that lives."""
import functools
import logging
import os
import shutil
import signal
import threading
import time
from pathlib import Path

import pandas as pd
from distributed import Client, LocalCluster

import sc5
import sc5.distributed
from conftest import EXAMPLES, RANDOM_BOOKS


def marked_read(path: str, markers: str):
    """every_sheet that first leaves a mark naming the file and the worker process, then waits a while, so
    that the test can kill the process in the middle of the file."""
    Path(markers, f"{Path(path).name}.{os.getpid()}").touch()
    time.sleep(0.5)
    return sc5.distributed.every_sheet(path)


def wait_for_marks(markers: Path, timeout: float = 60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        marks = sorted(markers.iterdir(), key=lambda p: p.stat().st_mtime_ns)
        if marks:
            return marks
        time.sleep(0.02)
    raise AssertionError("no task started on the cluster")


def test_a_killed_worker_loses_no_file(generated, tmp_path):
    archive = tmp_path / "archive"
    archive.mkdir()
    for path in EXAMPLES + [generated / f"book{i}.cal" for i in range(1, RANDOM_BOOKS + 1)]:
        shutil.copy(path, archive / path.name)
    (archive / "notes.cal").write_text("not a worksheet\n")
    (archive / "readme.txt").write_text("left out by the pattern\n")
    markers = tmp_path / "markers"
    markers.mkdir()

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        done = {}
        convert = functools.partial(marked_read, markers=str(markers))
        run = threading.Thread(target=lambda: done.update(results=sc5.distributed.read_archive(client, archive, convert)))
        run.start()
        victim_mark = wait_for_marks(markers)[0]
        victim_file, victim_pid = victim_mark.name.rsplit(".", 1)
        os.kill(int(victim_pid), signal.SIGKILL)
        run.join(timeout=180)
        assert not run.is_alive(), "the archive did not finish"

    results = done["results"]
    assert [Path(r.path).name for r in results] == sorted(p.name for p in archive.glob("*.cal"))
    attempts = [m.name.rsplit(".", 1)[1] for m in markers.iterdir() if m.name.rsplit(".", 1)[0] == victim_file]
    assert len(attempts) >= 2 and victim_pid in attempts, "the killed file was not tried again"
    print(f"\nkilled worker process {victim_pid} while it converted {victim_file}; "
          f"processes that started {victim_file}: {attempts}")
    for r in results:
        if Path(r.path).name == "notes.cal":
            assert (r.ok, r.error_type, r.value) == (False, "NotAWorksheet", None)
            assert r.error == f"{r.path}: not a SuperCalc 5 worksheet"
            continue
        assert r.ok, (r.path, r.error_type, r.error)
        local = sc5.distributed.every_sheet(r.path)
        assert list(r.value) == list(local)
        for i in local:
            pd.testing.assert_frame_equal(r.value[i], local[i])


def test_failures_of_workbooks_cross_process_boundaries_intact(tmp_path):
    import pickle

    path = tmp_path / "notes.cal"
    path.write_text("no\n")
    try:
        sc5.open(path)
    except sc5.Error as error:
        copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is sc5.NotAWorksheet and str(copy) == f"{path}: not a SuperCalc 5 worksheet"
    missing = pickle.loads(pickle.dumps(_error_of(tmp_path / "gone.cal")))
    assert isinstance(missing, sc5.InputError) and missing.errno == 2


def _error_of(path):
    try:
        sc5.open(path)
    except sc5.Error as error:
        return error
    raise AssertionError("no error")


def test_a_list_of_paths_and_a_folder_name_the_same_files(tmp_path):
    for path in EXAMPLES:
        shutil.copy(path, tmp_path / path.name)
    listed = sc5.distributed.worksheet_paths([tmp_path / p.name for p in EXAMPLES])
    assert sc5.distributed.worksheet_paths(tmp_path) == listed == sorted(str(tmp_path / p.name) for p in EXAMPLES)
