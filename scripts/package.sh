#!/usr/bin/env bash
# Builds the Debian packages as a distribution would (cmake/Package.cmake): a build of its own in
# build-deb/ for the prefix /usr with the tests off and the Python extension on (for Debian's
# interpreter), cpack, then lintian on the packages, which must report no error. Prints the paths of the packages on standard output, one per line.
#
#   scripts/package.sh            (SC5_JOBS sets the build parallelism, default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-deb
bash "$root/scripts/install-packages.sh" run python package >&2

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DSC5_BUILD_TESTS=OFF -DSC5_BUILD_BENCH=OFF -DSC5_BUILD_FUZZ=OFF -DSC5_BUILD_PYTHON=ON \
  -DPython_EXECUTABLE=/usr/bin/python3 -DPython3_EXECUTABLE=/usr/bin/python3 >&2
cmake --build "$build" -j "${SC5_JOBS:-$(nproc)}" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)

shopt -s nullglob
packages=("$build"/*.deb)
[[ ${#packages[@]} -eq 3 ]] || { echo "package: expected 3 packages, got ${#packages[@]}" >&2; exit 1; }
for p in "${packages[@]}"; do
  echo "== $(basename "$p")" >&2
  dpkg-deb --info "$p" | sed -n 's/^ \(Package\|Version\|Depends\|Section\):/  \1:/p' >&2
done
# lintian warns against running as root (CI does); errors fail the build, warnings are shown.
echo "== lintian" >&2
lintian --fail-on error "${packages[@]}" 2>&1 | grep -v 'running with root privileges' >&2 || true
lintian --fail-on error "${packages[@]}" >/dev/null 2>&1 || { echo "package: lintian reports errors" >&2; exit 1; }
printf '%s\n' "${packages[@]}"
