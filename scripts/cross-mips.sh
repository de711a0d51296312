#!/usr/bin/env bash
# cross-mips.sh - builds the filter, the host core and the unit tests for 32-bit big-endian MIPS (o32),
# runs the tests under qemu-user, and checks that the filter's output trace on mips equals the native
# one, call for call; the same for the WebAssembly build (wasm32, run under node), so the filter gives
# identical output on three platforms: 64-bit little-endian, 32-bit big-endian and 32-bit little-endian
# with type-checked calls.
#
#   bash scripts/cross-mips.sh
#
# It installs nothing. It needs the Debian packages g++-mips-linux-gnu (cross compilers and the target
# root /usr/mips-linux-gnu), qemu-user (qemu-mips), googletest (sources in /usr/src/googletest), cmake,
# ninja-build, a native C++ compiler and emscripten (with node), and stops with a list of what is missing.
#
# Build folders, all under the work tree:
#   build-mips-gtest    GoogleTest built with the cross compiler, installed into build-mips-gtest/prefix
#   build-mips          the project for mips (sc5view and the examples are left out: libzip and libxml2 have
#                       no mips build here), with ctest running every test through qemu-mips
#   build-mips-native   trace_dump for this machine
#   build-web           trace_dump for wasm32 (the WebAssembly build of web/, shared with scripts/web.sh)
#   build-mips/cross-check   the workbooks, the three traces and their diffs
#
# Environment: SC5_JOBS (parallel jobs, default: the number of processors).
# Exit status: 0 when everything passed; 1 when a build, a test, the layout check, the generator check
# or the trace comparison failed; 2 when a prerequisite is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SYSROOT=/usr/mips-linux-gnu
GTEST_SRC=/usr/src/googletest
GTEST_BUILD=$ROOT/build-mips-gtest
GTEST_PREFIX=$GTEST_BUILD/prefix
MIPS_BUILD=$ROOT/build-mips
NATIVE_BUILD=$ROOT/build-mips-native
WASM_BUILD=$ROOT/build-web
CHECK=$MIPS_BUILD/cross-check
TOOLCHAIN=$ROOT/cmake/mips-linux-gnu.cmake
JOBS=${SC5_JOBS:-$(nproc)}
QEMU=(qemu-mips -L "$SYSROOT")

started=$SECONDS
failures=()
summary=()

step() { printf '\n==== %s ====\n' "$*"; }
fail() {
  printf 'FAILED: %s\n' "$*" >&2
  failures+=("$*")
}

# ---- prerequisites ---------------------------------------------------------------------------------

missing=()
need_command() {  # command, Debian package
  command -v "$1" >/dev/null 2>&1 || missing+=("$1 (package $2)")
}
need_file() {  # file, Debian package
  [[ -e $1 ]] || missing+=("$1 (package $2)")
}
need_command mips-linux-gnu-gcc g++-mips-linux-gnu
need_command mips-linux-gnu-g++ g++-mips-linux-gnu
need_command mips-linux-gnu-readelf g++-mips-linux-gnu
need_file "$SYSROOT/lib/ld.so.1" g++-mips-linux-gnu
need_command qemu-mips qemu-user
need_file "$GTEST_SRC/CMakeLists.txt" googletest
need_command cmake cmake
need_command ctest cmake
need_command ninja ninja-build
need_command c++ g++
need_command diff diffutils
need_command emcmake emscripten
need_command node nodejs
need_file /usr/share/nodejs/acorn/package.json node-acorn
need_command cmp diffutils
if ((${#missing[@]})); then
  printf 'cross-mips.sh: missing prerequisites (this script installs nothing):\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  printf 'install them with: apt-get install g++-mips-linux-gnu qemu-user googletest cmake ninja-build g++ emscripten\n' >&2
  exit 2
fi

# ---- GoogleTest for mips ---------------------------------------------------------------------------

step "GoogleTest for mips ($GTEST_SRC -> $GTEST_PREFIX)"
mkdir -p "$GTEST_BUILD"
cmake -S "$GTEST_SRC" -B "$GTEST_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
  >"$GTEST_BUILD/sc5-configure.log" 2>&1 || { cat "$GTEST_BUILD/sc5-configure.log"; exit 1; }
cmake --build "$GTEST_BUILD" -j "$JOBS" >"$GTEST_BUILD/sc5-build.log" 2>&1 || { cat "$GTEST_BUILD/sc5-build.log"; exit 1; }
cmake --install "$GTEST_BUILD" >/dev/null
echo "installed into $GTEST_PREFIX"

# ---- the project for mips --------------------------------------------------------------------------

# scripts/cross is the project plus trace_dump; GTest_DIR points find_package at the cross-built
# GoogleTest, and the extra root lets the toolchain's target-only search look there.
step "configure and build for mips ($MIPS_BUILD)"
cmake -S "$ROOT/scripts/cross" -B "$MIPS_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC5_MIPS_EXTRA_ROOTS="$GTEST_PREFIX" \
  -DGTest_DIR="$GTEST_PREFIX/lib/cmake/GTest" \
  -DSC5_BUILD_TESTS=ON -DSC5_BUILD_TOOLS=OFF -DSC5_BUILD_BENCH=OFF -DSC5_BUILD_FUZZ=OFF
cmake --build "$MIPS_BUILD" -j "$JOBS" || { fail "mips build"; exit 1; }
# tests/cross lies in the project or is added by scripts/cross; either way it records where trace_dump is.
MIPS_TRACE=$(cat "$MIPS_BUILD/trace_dump.path")
for f in "$MIPS_BUILD/sc5/filter/libsc5filter.so" "$MIPS_BUILD/sc5/tests/sc5_tests" "$MIPS_TRACE"; do
  header=$(mips-linux-gnu-readelf -h "$f" 2>/dev/null || true)
  grep -q 'Class: *ELF32' <<<"$header" && grep -q 'big endian' <<<"$header" && grep -q 'Machine: *MIPS' <<<"$header" ||
    fail "$f is not a 32-bit big-endian MIPS binary"
done

step "unit tests under qemu-mips"
set +e
ctest --test-dir "$MIPS_BUILD" -j "$JOBS" --output-on-failure 2>&1 | tee "$MIPS_BUILD/ctest.log"
ctest_status=${PIPESTATUS[0]}
set -e
ctest_line=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$MIPS_BUILD/ctest.log" | tail -1 || true)
ctest_time=$(grep -E '^Total Test time' "$MIPS_BUILD/ctest.log" | tail -1 || true)
summary+=("unit tests (mips, qemu): ${ctest_line:-no ctest summary line}${ctest_time:+ (${ctest_time})}")
if ((ctest_status != 0)); then fail "unit tests under qemu-mips (ctest status $ctest_status)"; fi

step "instance layout on mips"
layout=$("${QEMU[@]}" "$MIPS_TRACE" --layout) || fail "trace_dump --layout on mips"
echo "$layout"
if grep -qx 'info 2 -> 1: 2632' <<<"$layout" && grep -qx 'pointer bytes: 4' <<<"$layout"; then
  summary+=("layout (mips): information answer 2 is 2632 with 4-byte pointers")
else
  summary+=("layout (mips): unexpected answer: $(tr '\n' ' ' <<<"$layout")")
  fail "information answer 2 on mips is not 2632 with 4-byte pointers"
fi

# ---- trace comparison ------------------------------------------------------------------------------

# Builds trace_dump natively, checks that the generator writes the same workbooks on both machines, and
# compares the traces of both builds over the same files. Returns at the first step that cannot go on.
compare_traces() {
  step "trace_dump for this machine ($NATIVE_BUILD)"
  cmake -S "$ROOT/scripts/cross" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSC5_BUILD_TESTS=OFF -DSC5_BUILD_TOOLS=OFF -DSC5_BUILD_BENCH=OFF -DSC5_BUILD_FUZZ=OFF >/dev/null &&
    cmake --build "$NATIVE_BUILD" -j "$JOBS" --target trace_dump || { fail "native trace_dump build"; return; }
  local native_trace
  native_trace=$(cat "$NATIVE_BUILD/trace_dump.path")

  step "generated workbooks: the same bytes on both machines"
  rm -rf "$CHECK"
  mkdir -p "$CHECK/generated-native" "$CHECK/generated-mips"
  "$native_trace" --write-generated "$CHECK/generated-native" || { fail "trace_dump --write-generated (native)"; return; }
  "${QEMU[@]}" "$MIPS_TRACE" --write-generated "$CHECK/generated-mips" || { fail "trace_dump --write-generated (mips)"; return; }
  local generated differing=() f
  shopt -s nullglob
  generated=("$CHECK"/generated-native/*.cal)
  shopt -u nullglob
  for f in "${generated[@]}"; do
    cmp -s "$f" "$CHECK/generated-mips/${f##*/}" || differing+=("${f##*/}")
  done
  if ((${#generated[@]} == 0)); then
    summary+=("generator: no workbooks written")
    fail "no generated workbooks"
    return
  elif ((${#differing[@]})); then
    summary+=("generator: ${#differing[@]} of ${#generated[@]} workbooks differ between the builds: ${differing[*]}")
    fail "random_workbook gives different bytes on mips"
  else
    summary+=("generator: ${#generated[@]} workbooks, identical bytes on both builds")
  fi
  echo "${summary[-1]}"

  # Both builds read the same files: the natively generated workbooks and every example.
  step "output traces: native and mips"
  local examples inputs native_status=0 mips_status=0 lines
  shopt -s nullglob
  examples=("$ROOT"/examples/*.cal)
  shopt -u nullglob
  inputs=("${generated[@]}" "${examples[@]}")
  echo "workbooks: ${#generated[@]} generated, ${#examples[@]} examples"
  "$native_trace" "${inputs[@]}" >"$CHECK/trace-native.txt" || native_status=$?
  "${QEMU[@]}" "$MIPS_TRACE" "${inputs[@]}" >"$CHECK/trace-mips.txt" || mips_status=$?
  ((native_status == 0)) || fail "trace_dump (native) exit status $native_status"
  ((mips_status == 0)) || fail "trace_dump (mips) exit status $mips_status"
  lines=$(wc -l <"$CHECK/trace-native.txt")
  if diff -u --label native --label mips "$CHECK/trace-native.txt" "$CHECK/trace-mips.txt" >"$CHECK/trace.diff"; then
    summary+=("trace comparison: identical, $lines lines over ${#generated[@]} generated and ${#examples[@]} example workbooks")
  else
    head -n 80 "$CHECK/trace.diff"
    summary+=("trace comparison: DIFFERENT ($(grep -c '^[-+][^-+]' "$CHECK/trace.diff") changed lines; $CHECK/trace.diff)")
    fail "native and mips traces differ"
  fi
  echo "${summary[-1]}"

  step "trace_dump for wasm32 ($WASM_BUILD), run under node"
  # emcc runs its tools with node, which must find Debian's node modules.
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} emcmake cmake -S "$ROOT/web" -B "$WASM_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} cmake --build "$WASM_BUILD" -j "$JOBS" --target trace_dump ||
    { fail "wasm32 trace_dump build"; return; }
  local wasm_status=0 wasm_trace
  wasm_trace=$(cat "$WASM_BUILD/trace_dump.path")
  node "$wasm_trace" "${inputs[@]}" >"$CHECK/trace-wasm32.txt" || wasm_status=$?
  ((wasm_status == 0)) || fail "trace_dump (wasm32) exit status $wasm_status"
  if diff -u --label native --label wasm32 "$CHECK/trace-native.txt" "$CHECK/trace-wasm32.txt" >"$CHECK/trace-wasm32.diff"; then
    summary+=("trace comparison: wasm32 identical to native, $lines lines")
    if cmp -s "$CHECK/trace-mips.txt" "$CHECK/trace-wasm32.txt" && cmp -s "$CHECK/trace-native.txt" "$CHECK/trace-mips.txt"; then
      summary+=("three platforms (x86_64, mips, wasm32): byte-identical traces, $(wc -c <"$CHECK/trace-native.txt") bytes, $lines lines over ${#generated[@]} generated and ${#examples[@]} example workbooks")
    fi
  else
    head -n 80 "$CHECK/trace-wasm32.diff"
    summary+=("trace comparison: wasm32 DIFFERENT ($(grep -c '^[-+][^-+]' "$CHECK/trace-wasm32.diff") changed lines; $CHECK/trace-wasm32.diff)")
    fail "native and wasm32 traces differ"
  fi
  echo "${summary[-1]}"
}
compare_traces

# ---- summary ---------------------------------------------------------------------------------------

step "summary"
printf '%s\n' "${summary[@]}"
printf 'time: %d s\n' $((SECONDS - started))
if ((${#failures[@]})); then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "cross-mips: all checks passed"
