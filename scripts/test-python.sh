#!/usr/bin/env bash
# Builds the Python package sc5 with Debian's interpreter, installs it into a venv and runs its tests.
# The tests compare with sc5view and use the workbook generator, so build/ must hold the project's
# build (scripts/build.sh). The venv is build/python-venv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-packages.sh" run python
# Debian's interpreter, the one its python3-* packages serve; a python3 first on PATH may be another.
python=/usr/bin/python3
venv="$root/build/python-venv"
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
# No package index: every dependency is a Debian package the venv sees.
"$venv/bin/pip" install --no-build-isolation --no-index "$root/python"
cd "$root"
# -P: the source folder python/sc5 must not shadow the installed package.
status=0
"$venv/bin/python" -P -m pytest -v -rs python/tests || status=$?
if [[ $status -eq 5 ]]; then
  echo "test-python: pytest collected no test" >&2
  exit 1
fi
exit $status
