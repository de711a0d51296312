#!/usr/bin/env bash
# Measures what sc5view's CSV conversion of a generated workbook costs in system calls (strace -c) and
# in time (best and median of RUNS runs), the figures of the POSIX host file's read-ahead:
#
#   scripts/measure-host-file.sh [BUILD_DIR] [CELLS] [RUNS]     (default: build/, 100000 cells, 10 runs)
#   SC5VIEW=OTHER/tools/sc5view scripts/measure-host-file.sh    the workbook from BUILD_DIR, another sc5view
#
# BUILD_DIR needs the tools and the worksheet builder (a build with the tests on). Needs strace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cells=${2:-100000}
runs=${3:-10}
view=${SC5VIEW:-$build/tools/sc5view}  # SC5VIEW: another build of sc5view to measure
make=$build/tools/sc5_make_workbooks
for tool in "$view" "$make"; do [[ -x "$tool" ]] || { echo "measure: no $tool (build with the tests on)" >&2; exit 1; }; done
command -v strace >/dev/null || { echo "measure: strace is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make" dense "$cells" "$work/book.cal" >/dev/null
echo "workbook: $cells cells, $(stat -c %s "$work/book.cal") bytes"

strace -f -c -o "$work/strace.txt" "$view" --format csv -o "$work/out/" "$work/book.cal"
echo "system calls of one conversion (strace -c -f): read, pread64, lseek and the total"
grep -E ' (read|pread64|lseek|total)$' "$work/strace.txt" | awk '{print "  " $NF ": " $4 (NF == 6 ? " (" $5 " failed)" : "")}'

times=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/out"
  start=$(date +%s%N)
  "$view" --format csv -o "$work/out/" "$work/book.cal"
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "sc5view --format csv -o DIR/ book.cal, $runs runs: best ${sorted[0]} ms, median ${sorted[$((runs / 2))]} ms," \
  "worst ${sorted[$((runs - 1))]} ms (load average $(cut -d' ' -f1 /proc/loadavg))"
