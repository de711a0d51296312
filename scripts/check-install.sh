#!/usr/bin/env bash
# Installs the project into a temporary prefix and checks that a host can be built against the
# installation alone: examples/minimal_host.c once through pkg-config and once through
# find_package(sc5filter) in a tiny CMake project, neither linking the filter. Both run on
# examples/showcase.cal and must print what tests/golden/showcase.minimal_host.txt holds; the installed
# sc5view must find the installed filter by its soname and show the workbook as
# tests/golden/showcase.txt holds.
#
#   scripts/check-install.sh [BUILD_DIR]     (default: build/, configured and built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target sc5filter sc5view sc5_install_docs >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
showcase=$root/examples/showcase.cal
golden=$root/tests/golden

step() { printf 'check-install: %s\n' "$*"; }
same() {  # same EXPECTED ACTUAL WHAT
  if ! cmp -s "$1" "$2"; then
    echo "check-install: $3 differs from $1:" >&2
    diff -u "$1" "$2" | head -40 >&2
    exit 1
  fi
}

step "pkg-config"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
export PKG_CONFIG_PATH=$prefix/${libdir:-lib}/pkgconfig
# The filter is loaded, not linked: pkg-config offers no library to link.
[[ -z "$(pkg-config --libs sc5filter | tr -d ' ')" ]] ||
  { echo "check-install: pkg-config offers the filter to the linker: $(pkg-config --libs sc5filter)" >&2; exit 1; }
cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags sc5filter) "$root/examples/minimal_host.c" -ldl \
  -o "$work/host_pc"
filter=$(pkg-config --variable=filter sc5filter)
[[ -f "$filter" ]] || { echo "check-install: pkg-config names no installed filter: $filter" >&2; exit 1; }
[[ "$filter" == */libsc5filter.so.[0-9]* ]] || { echo "check-install: pkg-config names no soname: $filter" >&2; exit 1; }
"$work/host_pc" "$filter" "$showcase" >"$work/pc.txt"
same "$golden/showcase.minimal_host.txt" "$work/pc.txt" "minimal_host built through pkg-config"

step "find_package"
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(sc5filter_consumer C)
find_package(sc5filter 1 REQUIRED)
add_executable(minimal_host "$root/examples/minimal_host.c")
target_link_libraries(minimal_host PRIVATE sc5filter::headers \${CMAKE_DL_LIBS})
file(GENERATE OUTPUT filter-path.txt CONTENT "\$<TARGET_SONAME_FILE:sc5filter::sc5filter>")
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
filter=$(cat "$work/consumer/build/filter-path.txt")
[[ "$filter" == "$prefix"/* ]] || { echo "check-install: the imported target points outside the prefix: $filter" >&2; exit 1; }
"$work/consumer/build/minimal_host" "$filter" "$showcase" >"$work/cmake.txt"
same "$golden/showcase.minimal_host.txt" "$work/cmake.txt" "minimal_host built through find_package"

readelf -d "$work/consumer/build/minimal_host" | grep -q 'NEEDED.*sc5filter' &&
  { echo "check-install: the host built through find_package links the filter" >&2; exit 1; }

step "installed sc5view"
# The installed filter by its soname, found from sc5view's own folder, and without the development name
# (as a runtime package ships it); a copy of sc5view elsewhere finds it on the library path.
rm "$prefix/${libdir:-lib}/libsc5filter.so"
(cd "$work" && "$prefix/bin/sc5view" --version) | grep -q "filter $prefix/${libdir:-lib}/libsc5filter.so.[0-9]*:" ||
  { echo "check-install: the installed sc5view does not load the installed filter" >&2; exit 1; }
mkdir "$work/elsewhere" && cp "$prefix/bin/sc5view" "$work/elsewhere/"
(cd "$work" && LD_LIBRARY_PATH="$prefix/${libdir:-lib}" "$work/elsewhere/sc5view" --version) |
  grep -q "filter $prefix/${libdir:-lib}/libsc5filter.so.[0-9]*:" ||
  { echo "check-install: sc5view outside the prefix does not find the filter on the library path" >&2; exit 1; }
"$prefix/bin/sc5view" "$showcase" >"$work/view.txt"
same "$golden/showcase.txt" "$work/view.txt" "the installed sc5view"
step "ok"
