#!/usr/bin/env bash
# Builds everything and shows the bundled example workbook with sc5view.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
"$root/build/tools/sc5view" "$root/examples/showcase.cal"
