#!/usr/bin/env bash
# Many inputs converted in parallel give the same files as one at a time (byte for byte, xlsx and ods
# included), and an interrupted batch leaves only complete outputs behind.
#   batch_test.sh SC5VIEW MAKE_WORKBOOKS SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 make=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/in" && cd "$scratch" || exit 1
source "$here/test_lib.sh"

"$make" random 40 in 7 || { echo "cannot generate workbooks"; exit 1; }
# xlsx and ods too: the same input makes the same bytes, in whichever thread it is converted.
for format in json csv xlsx ods; do
  "$sc5view" --format $format -j 1 -o one-$format/ in/*.cal || fail "$format -j 1 exited with $?"
  "$sc5view" --format $format -j 8 -o many-$format/ in/*.cal || fail "$format -j 8 exited with $?"
  diff -r one-$format many-$format >/dev/null || fail "$format: -j 8 wrote other files than -j 1"
  [[ $(ls one-$format | wc -l) -ge 40 ]] || fail "$format: fewer outputs than inputs"
done

# Interrupted: SIGINT while a batch runs ends it with 130; every output left is complete (the same as
# in an uninterrupted run) and no temporary file remains. Enough inputs that the batch is still running
# when the signal comes (30 were too few once the filter had become faster).
"$make" dense 200000 big.cal || exit 1
inputs=()
for i in $(seq 1 120); do ln -sf ../big.cal in/big$i.cal; inputs+=(in/big$i.cal); done
"$sc5view" --format csv --sheet 1 -j 2 -o stopped/ "${inputs[@]}" 2>/dev/null &
pid=$!
sleep 0.5
kill -INT $pid
wait $pid
rc=$?
[[ $rc -eq 130 ]] || fail "an interrupted batch exited with $rc, not 130"
"$sc5view" --format csv --sheet 1 -o complete.csv big.cal || fail "big.cal did not convert"
if ls -A stopped | grep -q '^\.'; then fail "temporary files left: $(ls -A stopped | grep '^\.')"; fi
left=$(ls stopped | wc -l)
[[ $left -lt 120 ]] || fail "the batch ran to its end before the interrupt: make the inputs bigger"
for f in stopped/*; do
  [[ -e "$f" ]] || continue
  cmp -s "$f" complete.csv || fail "$f is not complete"
done

[[ $failures -eq 0 ]] && echo "batch cases pass ($left of 120 outputs were complete when interrupted)"
exit $((failures > 0))
