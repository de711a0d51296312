"""Archives over a LocalCluster of two worker processes: every file found and accounted for, results
as they come, and, when a worker is killed in the middle of a file, every file still gets its result
(and the cells frame every cell), through a retry on a worker that lives."""
import functools
import gc
import logging
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

import pandas as pd
import pytest
from distributed import Client, LocalCluster

import sc5
import sc5.distributed
from conftest import EXAMPLES, RANDOM_BOOKS, REPO, build_tool, write_header_cut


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


def test_folders_are_searched_through_and_names_matched_in_any_case(tmp_path):
    for name in ("OLD0.CAL", "sub/deeper/new.cal", "sub/Mixed.Cal", "notes.txt", "sub/deeper/plan.xls"):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(EXAMPLES[0], tmp_path / name)
    found = sc5.distributed.worksheet_paths(tmp_path)
    assert found == sorted(str(tmp_path / n) for n in ("OLD0.CAL", "sub/deeper/new.cal", "sub/Mixed.Cal"))
    assert len(sc5.distributed.worksheet_paths(tmp_path, pattern=None)) == 5  # each then known by its content


def test_small_files_share_a_task_and_a_large_one_has_its_own(tmp_path):
    sizes = {"a": 10, "b": 10, "c": 100, "d": 10, "e": 10}
    for name, size in sizes.items():
        (tmp_path / name).write_bytes(b"x" * size)
    paths = [str(tmp_path / n) for n in sizes]
    groups = sc5.distributed.batches(paths + [str(tmp_path / "gone")], batch_bytes=30)
    assert [[Path(p).name for p in g] for g in groups] == [["a", "b"], ["c"], ["d", "e", "gone"]]


def test_results_come_as_tasks_complete_and_every_file_has_one(tmp_path):
    archive = tmp_path / "archive"
    (archive / "deep").mkdir(parents=True)
    for path in EXAMPLES:
        shutil.copy(path, archive / "deep" / path.name.upper())
    (archive / "notes.cal").write_text("not a worksheet\n")
    data = (REPO / "examples" / "showcase.cal").read_bytes()
    (archive / "cut.cal").write_bytes(data[: len(data) * 2 // 3])
    write_header_cut(archive / "header.cal")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        streamed = list(sc5.distributed.iter_archive(client, archive, batch_bytes=1))
        results = sc5.distributed.read_archive(client, archive)
        kept = sc5.distributed.read_archive(client, archive, on_damaged="keep")
    assert sorted(r.path for r in streamed) == [r.path for r in results] == sc5.distributed.worksheet_paths(archive)
    assert [r.error_type for r in results] == (["DamagedWorksheet"] + [None] * len(EXAMPLES) +
                                               ["DamagedWorksheet", "NotAWorksheet"])
    assert results[0].value is None and kept[0].error == results[0].error
    header = kept[-2]  # nothing of it could be read, so nothing is kept
    assert (header.error_type, header.value, header.error) == (results[-2].error_type, None, results[-2].error)
    assert header.error.endswith(": the file ends within its header: it is cut short, and nothing of it could be read")
    with pytest.raises(sc5.DamagedWorksheet) as raised:
        sc5.open(archive / "cut.cal")
    partial = {s.index: s.to_pandas() for s in raised.value.workbook.sheets}
    assert list(kept[0].value) == list(partial)
    for i in partial:
        pd.testing.assert_frame_equal(kept[0].value[i], partial[i])


def _cells_expected(path: Path):
    return sum(len(sheet) for sheet in sc5.open(path).sheets)


def test_the_cells_frame_accounts_for_every_file_and_survives_a_killed_worker(generated, tmp_path):
    archive = tmp_path / "archive"
    archive.mkdir()
    for path in EXAMPLES:
        shutil.copy(path, archive / path.name)
    for seed in (1, 2, 3):  # large enough that a partition takes a while to read
        subprocess.run([build_tool("sc5_make_workbooks"), "dense", "300000", archive / f"dense{seed}.cal", "20",
                        str(seed)], check=True)
    (archive / "notes.cal").write_text("not a worksheet\n")
    data = (REPO / "examples" / "showcase.cal").read_bytes()
    (archive / "cut.cal").write_bytes(data[: len(data) * 2 // 3])
    write_header_cut(archive / "header.cal")

    frame = sc5.distributed.cells_frame(archive, batch_bytes=1)  # a partition per file
    assert list(frame.columns) == list(sc5.distributed.CELL_COLUMNS)
    expected = frame.compute(scheduler="sync")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        future = client.compute(frame)
        deadline = time.monotonic() + 60
        while not any(client.processing().values()):
            assert time.monotonic() < deadline, "no partition started"
            time.sleep(0.01)
        busy = next(address for address, tasks in client.processing().items() if tasks)
        os.kill(client.run(os.getpid, workers=[busy])[busy], signal.SIGKILL)
        got = future.result(timeout=180)
    pd.testing.assert_frame_equal(got.reset_index(drop=True), expected.reset_index(drop=True))

    assert set(got["file"]) == {str(p) for p in archive.iterdir()}
    by_file = got.groupby("file")["kind"]
    assert by_file.get_group(str(archive / "notes.cal")).tolist() == ["failed"]
    assert (by_file.get_group(str(archive / "cut.cal")) == "damaged").sum() == 1
    assert by_file.get_group(str(archive / "header.cal")).tolist() == ["damaged"]
    for name in [p.name for p in EXAMPLES] + ["dense1.cal"]:
        cells = got[(got["file"] == str(archive / name))]
        assert len(cells) == _cells_expected(archive / name)
        assert set(cells["sheet"]) == {s.number for s in sc5.open(archive / name).sheets if len(s)}
        numbers = cells[cells["kind"] == "number"]
        assert numbers["value"].notna().all() and cells.loc[cells["kind"] == "text", "text"].notna().all()


def test_workbooks_frames_and_warnings_cross_the_cluster(generated, tmp_path):
    archive = tmp_path / "archive"
    archive.mkdir()
    for path in EXAMPLES + [generated / "typed.cal", generated / "dense1.cal"]:
        shutil.copy(path, archive / path.name)
    data = (REPO / "examples" / "showcase.cal").read_bytes()
    cut = archive / "cut.cal"
    cut.write_bytes(data[: len(data) * 2 // 3])
    (archive / "notes.cal").write_text("not a worksheet\n")
    write_header_cut(archive / "header.cal")
    with pytest.raises(sc5.DamagedWorksheet) as raised:
        sc5.open(cut)
    partial, message = raised.value.workbook, str(raised.value)
    with pytest.warns(sc5.DamagedWorksheetWarning) as warned_here:  # what sc5.read does on this machine
        sc5.read(cut, sheet_name=None, on_damaged="warn")
    read_all = functools.partial(sc5.read, sheet_name=None)

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        books = sc5.distributed.read_archive(client, archive, sc5.open)
        kept_books = sc5.distributed.read_archive(client, archive, sc5.open, on_damaged="keep")
        with pytest.warns(sc5.DamagedWorksheetWarning) as warned:
            frames = sc5.distributed.read_archive(client, archive, on_damaged="warn")
        read = sc5.distributed.read_archive(client, archive, read_all)

    by_name = {Path(r.path).name: r for r in books}
    assert (by_name["cut.cal"].error_type, by_name["cut.cal"].value) == ("DamagedWorksheet", None)
    assert by_name["notes.cal"].error_type == "NotAWorksheet"
    # Nothing of a file cut within its header could be read: a failure however damage is taken.
    for results in (books, kept_books, frames, read):
        header = {Path(r.path).name: r for r in results}["header.cal"]
        assert (header.error_type, header.value, header.warnings) == ("DamagedWorksheet", None, ())
    for name, r in by_name.items():
        if name in ("cut.cal", "notes.cal", "header.cal"):
            continue
        local = sc5.open(r.path)
        assert isinstance(r.value, sc5.Workbook) and r.value.name == r.path
        assert [list(s) for s in r.value.sheets] == [list(s) for s in local.sheets]
    kept = {Path(r.path).name: r for r in kept_books}["cut.cal"]
    assert kept.error == message and [list(s) for s in kept.value.sheets] == [list(s) for s in partial.sheets]

    assert [str(w.message) for w in warned] == [message] == [str(w.message) for w in warned_here]
    damaged = {Path(r.path).name: r for r in frames}["cut.cal"]
    assert damaged.ok and damaged.warnings == (message,)
    assert list(damaged.value) == [s.index for s in partial.sheets]
    for sheet in partial.sheets:
        pd.testing.assert_frame_equal(damaged.value[sheet.index], sheet.to_pandas())
    for r in read:
        if r.ok:
            want = read_all(r.path)
            assert list(r.value) == list(want)
            for i in want:
                pd.testing.assert_frame_equal(r.value[i], want[i])


@pytest.mark.parametrize("ran_before", [True, False])
def test_the_collector_runs_again_after_the_last_batch_only_if_it_ran_before(ran_before):
    from sc5 import _collector

    was = gc.isenabled()
    (gc.enable if ran_before else gc.disable)()
    try:
        with _collector.paused():
            with _collector.paused():  # another thread's batch, begun meanwhile
                assert not gc.isenabled()
            assert not gc.isenabled()
        assert gc.isenabled() == ran_before
    finally:
        (gc.enable if was else gc.disable)()
