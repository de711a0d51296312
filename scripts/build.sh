#!/usr/bin/env bash
# Configures and builds the project into build/ (tests, tools and benchmarks included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-packages.sh" run test
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC5_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)"
