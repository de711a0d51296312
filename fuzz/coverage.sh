#!/usr/bin/env bash
# Line coverage of a fuzz target over its committed corpus, by clang's source-based coverage: builds
# the target in build-fuzz-cov (libFuzzer without sanitizers, every library with coverage mapping),
# replays the corpus once, and prints llvm-cov's report for the sources named.
#
#   bash fuzz/coverage.sh [TARGET [SOURCE...]]
#
# Default: fuzz_render over view/ and writers/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-fuzz_render}
shift || true
build="$root/build-fuzz-cov"
jobs=${SC5_JOBS:-$(nproc)}
bash "$root/scripts/install-packages.sh" run test fuzz

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC5_BUILD_FUZZ=ON \
  -DSC5_BUILD_TESTS=OFF -DSC5_BUILD_TOOLS=ON -DSC5_FUZZ_SANITIZERS=fuzzer \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target "$target"

out="$build/coverage/$target"
rm -rf "$out"
mkdir -p "$out"
LLVM_PROFILE_FILE="$out/run.profraw" "$build/fuzz/$target" -runs=0 "$root/fuzz/corpus/${target#fuzz_}" \
  >"$out/replay.log" 2>&1
llvm-profdata merge -sparse "$out/run.profraw" -o "$out/run.profdata"
if [[ $# -eq 0 ]]; then
  readarray -t sources < <(printf '%s\n' "$root"/view/*.cpp "$root"/writers/*_writer.cpp "$root"/writers/ods_*.cpp \
                             "$root"/writers/xlsx_*.cpp | sort -u)
  set -- "${sources[@]}"
fi
llvm-cov report "$build/fuzz/$target" -instr-profile="$out/run.profdata" "$@"
