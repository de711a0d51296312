#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz (clang; libFuzzer with ASan + UBSan) and runs each over its
# committed corpus (fuzz/corpus/workbook, fuzz/corpus/host_file, fuzz/corpus/render): every input once,
# then fuzzing from the corpus for FUZZ_SECONDS (default 60), the three targets side by side. A crash, a failed check, a
# leak or an input that runs over 10 seconds (a hang) makes the script exit non-zero; the input is left
# in build-fuzz/regression/<target>/.
#
#   FUZZ_SECONDS=0 bash fuzz/run-regression.sh     only replay the corpus
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${SC5_JOBS:-$(nproc)}
build="$root/build-fuzz"
bash "$root/scripts/install-packages.sh" run test fuzz

# The tools' libraries are configured for fuzz_render (its writers); only the fuzz targets are built.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC5_BUILD_FUZZ=ON \
  -DSC5_BUILD_TESTS=OFF -DSC5_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_workbook fuzz_host_file fuzz_render

# One target: replay, then fuzz from a copy of the corpus so the committed one stays as it is.
run_target() {
  local target=$1 corpus="$root/fuzz/corpus/${1#fuzz_}" out="$build/regression/$1"
  rm -rf "$out"
  mkdir -p "$out/work"
  cp "$corpus"/* "$out/work/"
  local args=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -dict="$root/fuzz/sc5.dict" -artifact_prefix="$out/"
              -print_final_stats=1)
  "$build/fuzz/$target" "${args[@]}" -runs=0 "$out/work" >"$out/replay.log" 2>&1 || {
    echo "$target: a corpus input fails" >&2; tail -n 40 "$out/replay.log" >&2; return 1; }
  if [[ "$seconds" -gt 0 ]]; then
    "$build/fuzz/$target" "${args[@]}" -max_total_time="$seconds" "$out/work" >"$out/fuzz.log" 2>&1 || {
      echo "$target: fuzzing found a fault" >&2; tail -n 60 "$out/fuzz.log" >&2; return 1; }
  fi
  grep -h '^#.*\(INITED\|DONE\)' "$out/replay.log" "$out/fuzz.log" 2>/dev/null | sed "s/^/$target: /" || true
  grep -h 'stat::number_of_executed_units' "$out/fuzz.log" 2>/dev/null | sed "s/^/$target: /" || true
}

status=0
run_target fuzz_workbook &
wb=$!
run_target fuzz_host_file &
hf=$!
run_target fuzz_render &
rd=$!
wait "$wb" || status=1
wait "$hf" || status=1
wait "$rd" || status=1
if [[ $status -ne 0 ]]; then
  echo "fuzz regression: FAILED (inputs in $build/regression/)" >&2
  exit 1
fi
echo "fuzz regression: no finding"
