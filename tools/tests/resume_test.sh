#!/usr/bin/env bash
# Stopping the filter after every cell and resuming it from its save block gives the same output as
# one uninterrupted read, over random workbooks (next-cell records, foreign records, long texts, every
# value kind) and several column ranges. sc5view itself also checks, at every resume, that the save
# block names the position it counted.
#   resume_test.sh SC5VIEW MAKE_WORKBOOKS SCRATCH_DIR
set -uo pipefail
sc5view=$1 make=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
"$make" random 60 . 500 || { echo "cannot generate workbooks"; exit 1; }
failures=0
for f in *.cal; do
  for cols in A:IV C:E B:B; do
    "$sc5view" --format json --stop-every 0 --columns $cols "$f" >whole.json 2>whole.err
    a=$?
    "$sc5view" --format json --stop-every 1 --columns $cols "$f" >stopped.json 2>stopped.err
    b=$?
    if [[ $a -ne 0 || $b -ne 0 ]] || ! cmp -s whole.json stopped.json; then
      echo "FAIL: $f --columns $cols: exit $a/$b, $(cat whole.err stopped.err)"
      failures=$((failures + 1))
    fi
  done
done
[[ $failures -eq 0 ]] && echo "resumed reads match whole reads"
exit $((failures > 0))
