#!/usr/bin/env python3
"""sc5view per output format against the filter's own read of the same generated workbook, and each
writer against its floor.

  bench/sc5view_figures.py [--build DIR] [--cells N] [--repetitions R]

Makes one dense workbook of N cells (sc5_make_workbooks dense N) and one of 10^3, then runs, R times
in random interleaved order: sc5view once per format (csv of sheet 1, text, json and trace to
/dev/null, xlsx and ods to files, sqlite of sheet 1 to a database file), the filter's own read of the
file (sc5_host_bench read) and the floors (sc5_host_bench, sc5_sqlite_floor): for csv, text and json
the same bytes written from memory to /dev/null in 64 KiB writes; for xlsx libxlsxwriter writing the
same cells straight from memory; for ods a minimal libzip + libxml2 writer of the same cells at the
ods writer's deflate level; for sqlite libsqlite3 inserting the rows of sheet 1 from memory, into the
writer's tables with their key and index on text, and into a rowid table with no index at all. Each
run is its own process; its CPU time (user + system) comes from wait4 (a floor's from its own count,
the write alone), its peak resident memory from GNU time. Printed: the best CPU time of each, the
ratios and targets (csv over the read; text and json as ns per output byte beyond the read; xlsx and
ods over their floors; sqlite over csv of the same sheet, beside its floors over csv), the median and
spread of the ratios taken repetition by repetition, and each format's peak memory at N cells over
that at 10^3.
bench/ratios prints this table too.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FORMATS = ["csv", "text", "json", "trace", "xlsx", "ods", "sqlite"]
# Targets: csv's time over the filter's own read; text's and json's ns per output byte beyond it;
# xlsx and ods over their floors.
READ_TARGETS = {"csv": 3.0}
BYTE_TARGETS = {"text": 1.0, "json": 1.0}
BYTE_FORMATS = ["csv", "text", "json"]  # each with its floor: the same bytes written from memory
XLSX_TARGET = 1.0
ODS_TARGET = 1.1
SQLITE_TARGET = 3.0  # sqlite of sheet 1 over csv of sheet 1: the same cells
MEMORY_TARGET = 1.2
FLOORS = ["xlsx_direct", "ods_direct", "sqlite_direct", "sqlite_rows"] + ["write_" + f for f in BYTE_FORMATS]
# The sqlite floors at libsqlite3's fastest page size: the writer's tables, keyed and with the index on
# text; and a rowid table with no key and no index, the least any row per cell costs.
SQLITE_FLOORS = {"sqlite_direct": ["--key", "without-rowid", "--text-index", "--pragma", "page_size=65536"],
                 "sqlite_rows": ["--key", "none", "--pragma", "page_size=65536"]}
TIME = "/usr/bin/time"  # GNU time (Debian package time, in scripts/packages/test.txt)


def default_build():
    """The newest build folder beside bench/ that holds sc5view and sc5_host_bench."""
    found = [os.path.join(ROOT, d) for d in os.listdir(ROOT) if d.startswith("build")]
    found = [d for d in found if os.access(os.path.join(d, "bench", "sc5_host_bench"), os.X_OK)
             and os.access(os.path.join(d, "tools", "sc5view"), os.X_OK)]
    if not found:
        sys.exit("sc5view figures: no build*/ with tools/sc5view and bench/sc5_host_bench under " + ROOT +
                 " (configure with -DSC5_BUILD_BENCH=ON), or pass --build")
    return max(found, key=lambda d: os.path.getmtime(os.path.join(d, "bench", "sc5_host_bench")))


def run(cmd, rss_file):
    """CPU seconds (user + system) and peak resident KB of one process; its standard output. The peak
    comes from GNU time, which forks the process from its own small image: a process forked from this
    script would count the script's pages in its peak."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen([TIME, "-f", "%M", "-o", rss_file] + cmd, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit(f"sc5view figures: {' '.join(cmd)} failed (exit {proc.returncode}): {err.strip()}")
        out.seek(0)
        text = out.read(4096).decode(errors="replace")
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, rss, text


def inner_seconds(text):
    """The cpu_s figure of an sc5_host_bench line."""
    fields = text.split()
    return float(fields[fields.index("cpu_s") + 1])


class Jobs:
    def __init__(self, build, tmp):
        self.view = os.path.join(build, "tools", "sc5view")
        self.host_bench = os.path.join(build, "bench", "sc5_host_bench")
        self.sqlite_floor = os.path.join(build, "bench", "sc5_sqlite_floor")
        self.tmp = tmp

    def command(self, job, workbook):
        if job == "read":
            return [self.host_bench, "read", workbook]
        if job == "xlsx_direct":
            return [self.host_bench, "xlsx", workbook, os.path.join(self.tmp, "direct.xlsx")]
        if job == "ods_direct":
            return [self.host_bench, "ods", workbook, os.path.join(self.tmp, "direct.ods")]
        if job in SQLITE_FLOORS:
            return [self.sqlite_floor, workbook, os.path.join(self.tmp, job + ".db")] + SQLITE_FLOORS[job]
        if job.startswith("write_"):
            return [self.host_bench, "write", self.reference(job[len("write_"):]), "/dev/null"]
        if job in ("xlsx", "ods"):
            return [self.view, "--format", job, "-o", os.path.join(self.tmp, "out." + job), workbook]
        if job == "csv":
            return [self.view, "--format", "csv", "--sheet", "1", "-o", "/dev/null", workbook]
        if job == "sqlite":
            return [self.view, "--format", "sqlite", "--sheet", "1", "-o", os.path.join(self.tmp, "out.db"), workbook]
        return [self.view, "--format", job, "-o", "/dev/null", workbook]

    def reference(self, fmt):
        return os.path.join(self.tmp, "reference." + fmt)

    def make_reference(self, fmt, workbook):
        """The bytes sc5view writes for `fmt`, kept for the floor that writes them; their count."""
        cmd = self.command(fmt, workbook)
        cmd[cmd.index("/dev/null")] = self.reference(fmt)
        subprocess.run(cmd, check=True)
        return os.path.getsize(self.reference(fmt))

    def measure(self, job, workbook):
        seconds, rss, text = run(self.command(job, workbook), os.path.join(self.tmp, "rss"))
        # A floor's own time is the write alone; its process also read the cells or bytes into memory.
        return (inner_seconds(text) if job in FLOORS else seconds), rss


# Wide enough for the longest label (the floors'), so that the figures stand in columns.
LABEL_WIDTH = 50


def show(label, values, best, target=None, beside=""):
    med, lo, hi = statistics.median(values), min(values), max(values)
    line = f"  {label:<{LABEL_WIDTH}} {best:8.3f} {med:9.3f}   [{lo:.3f} .. {hi:.3f}]"
    if target is not None:
        line += "   target met" if best <= target else "   TARGET MISSED"
    print(line + beside)


def figures(build=None, cells=1000000, repetitions=5, seed=None):
    build = build or default_build()
    make = os.path.join(build, "tools", "sc5_make_workbooks")
    with tempfile.TemporaryDirectory(prefix="sc5view-figures-") as tmp:
        big = os.path.join(tmp, "dense.cal")
        small = os.path.join(tmp, "dense_1e3.cal")
        subprocess.run([make, "dense", str(cells), big], check=True)
        subprocess.run([make, "dense", "1000", small], check=True)
        jobs = Jobs(build, tmp)
        names = ["read"] + FLOORS + FORMATS
        for tool in (jobs.host_bench, jobs.sqlite_floor):
            if not os.access(tool, os.X_OK):
                sys.exit("sc5view figures: no " + tool)
        size = {f: jobs.make_reference(f, big) for f in BYTE_FORMATS}
        times = {n: [] for n in names}
        rss = {n: 0 for n in names}
        rng = random.Random(seed)
        for _ in range(repetitions):
            order = names[:]
            rng.shuffle(order)
            for n in order:
                t, r = jobs.measure(n, big)
                times[n].append(t)
                rss[n] = max(rss[n], r)
        small_rss = {n: jobs.measure(n, small)[1] for n in FORMATS}

    best = {n: min(v) for n, v in times.items()}
    print(f"\nsc5view per format on one dense workbook of {cells} cells: CPU time of each process (user + system), "
          f"{repetitions} repetitions interleaved at random")
    print(f"  {'':<{LABEL_WIDTH}} {'best':>8} {'median':>9}   [min .. max]")
    show("filter's own read (sc5_host_bench read), s", times["read"], best["read"])
    for f in BYTE_FORMATS:
        show(f"floor: {f}'s bytes from memory to /dev/null, s", times["write_" + f], best["write_" + f])
    show("floor: libxlsxwriter from memory (direct loop), s", times["xlsx_direct"], best["xlsx_direct"])
    show("floor: minimal libzip + libxml2 ods, s", times["ods_direct"], best["ods_direct"])
    show("floor: libsqlite3 from memory, the tables, s", times["sqlite_direct"], best["sqlite_direct"])
    show("floor: libsqlite3 from memory, no index, s", times["sqlite_rows"], best["sqlite_rows"])
    for n in FORMATS:
        show(f"sc5view --format {n}, s", times[n], best[n])

    def over(a, b):
        return [x / y for x, y in zip(times[a], times[b])], best[a] / best[b]

    print("  time over the filter's own read (target: csv <= 3); floor: the same bytes written from memory, over the read")
    for n in FORMATS:
        beside = f"   floor {best['write_' + n] / best['read']:.3f}" if n in BYTE_FORMATS else ""
        show(n, *over(n, "read"), READ_TARGETS.get(n), beside)

    def per_byte(n, t, read):
        return (t - read) / size[n] * 1e9

    print("  ns per output byte beyond the filter's own read (targets: text, json <= 1.0); floor: ns per byte of "
          "writing them from memory")
    for n in BYTE_FORMATS:
        values = [per_byte(n, t, r) for t, r in zip(times[n], times["read"])]
        show(f"{n} ({size[n]} bytes)", values, per_byte(n, best[n], best["read"]), BYTE_TARGETS.get(n),
             f"   floor {best['write_' + n] / size[n] * 1e9:.3f}")
    print(f"  xlsx over its floor, the direct libxlsxwriter loop (target <= {XLSX_TARGET})")
    show("xlsx", *over("xlsx", "xlsx_direct"), XLSX_TARGET)
    print(f"  ods over its floor, the minimal libzip + libxml2 writer at the same deflate level (target <= {ODS_TARGET})")
    show("ods", *over("ods", "ods_direct"), ODS_TARGET)
    print(f"  sqlite over csv of the same sheet (target <= {SQLITE_TARGET}); floors: libsqlite3 alone over csv, "
          "the tables and no index")
    show("sqlite", *over("sqlite", "csv"), SQLITE_TARGET,
         f"   floor {best['sqlite_direct'] / best['csv']:.3f}, no index {best['sqlite_rows'] / best['csv']:.3f}")
    print(f"  peak resident memory, KB at {cells} cells and at 10^3, and their ratio (target <= {MEMORY_TARGET})")
    for n in FORMATS:
        ratio = rss[n] / small_rss[n]
        # SQLite's page cache grows with the database up to its limit: no target for it.
        verdict = "" if n == "sqlite" else "target met" if ratio <= MEMORY_TARGET else "TARGET MISSED"
        print(f"  {n:<8} {rss[n]:>9} {small_rss[n]:>9} {ratio:8.3f}   {verdict}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", help="the build folder (default: the newest build*/ with the bench built)")
    ap.add_argument("--cells", type=int, default=1000000)
    ap.add_argument("--repetitions", type=int, default=5)
    args = ap.parse_args()
    figures(args.build, args.cells, args.repetitions)


if __name__ == "__main__":
    main()
