#!/usr/bin/env bash
# Runs the tests under the sanitizers and valgrind, each build in its own directory beside build/:
#
#   build-asan      every test (ctest) under AddressSanitizer + UndefinedBehaviorSanitizer, clang, with
#                   its function-type check in the filter too (no routine called through another's type)
#   build-tsan      the concurrency and fault-injection tests under ThreadSanitizer, clang
#   build-valgrind  memcheck of whole reads: the C host over every example workbook, and the
#                   fault-injection tests (hundreds of reads that end early); no error, no leak
# Each build also checks the random workbooks' pinned fingerprints (BuilderRandom): a seed names the
# same workbook whatever the compiler and its instrumentation.
#
# Any report makes the script exit non-zero. SC5_JOBS sets the build parallelism (default: nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SC5_JOBS:-$(nproc)}
bash "$root/scripts/install-packages.sh" run test

step() { printf '\n==== sanitize: %s ====\n' "$*"; }

configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

step "ASan + UBSan: build"
CC=clang CXX=clang++ configure build-asan -DSC5_SANITIZE=address,undefined
cmake --build "$root/build-asan" -j "$jobs"
# UBSan's function-type check (part of "undefined" with clang) is what catches a call of an output routine
# through a type other than its own, e.g. of the do-nothing routine SODummy; the filter must carry it.
nm -D "$root/build-asan/filter/libsc5filter.so" | grep -q '__ubsan_handle_function_type_mismatch' || {
  echo "sanitize: the filter build carries no function-type check (-fsanitize=function)" >&2; exit 1; }
step "ASan + UBSan: every test"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

step "TSan: build"
CC=clang CXX=clang++ configure build-tsan -DSC5_SANITIZE=thread -DSC5_BUILD_TOOLS=OFF
cmake --build "$root/build-tsan" -j "$jobs" --target sc5_tests
step "TSan: concurrency, fault injection and the generator's bytes"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "$root/build-tsan/tests/sc5_tests" --gtest_filter='Threads.*:FaultInjection.*:BuilderRandom.*'

step "valgrind: build"
configure build-valgrind -DSC5_BUILD_BENCH=OFF
cmake --build "$root/build-valgrind" -j "$jobs" --target minimal_host sc5_tests
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes)
filter_so="$root/build-valgrind/filter/libsc5filter.so"
for book in "$root"/examples/*.cal; do
  step "valgrind: minimal_host $(basename "$book")"
  "${memcheck[@]}" "$root/build-valgrind/examples/minimal_host" "$filter_so" "$book" >/dev/null
done
step "valgrind: fault-injection tests and the generator's bytes"
"${memcheck[@]}" "$root/build-valgrind/tests/sc5_tests" --gtest_filter='FaultInjection.*:BuilderRandom.*' --gtest_brief=1

step "sanitizers and valgrind: clean"
