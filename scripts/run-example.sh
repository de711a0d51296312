#!/usr/bin/env bash
# Shows the bundled example workbook with sc5view. Installs only what building and running needs
# (scripts/packages/run.txt) and builds only the filter and sc5view, in build-run/ (no tests,
# benchmarks or fuzz targets), so a first look takes seconds. The package and build logs go to
# build-run/setup.log and are shown only when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-run
mkdir -p "$build"
log=$build/setup.log
: >"$log"
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    echo "run-example: '$*' failed; its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
quietly bash "$root/scripts/install-packages.sh" run
quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSC5_BUILD_TESTS=OFF -DSC5_BUILD_BENCH=OFF -DSC5_BUILD_FUZZ=OFF
quietly cmake --build "$build" --target sc5view
"$build/tools/sc5view" "$root/examples/showcase.cal"
