#!/usr/bin/env bash
# Worksheets cut short: what could be read is written, one line on standard error names the first sheet
# the end of the file ended, and the run exits with 8; a file cut within its directory is no worksheet.
#   damaged_test.sh SC5VIEW EXAMPLES_DIR GOLDEN_DIR SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 examples=$2 golden=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/test_lib.sh"

whole=$examples/showcase.cal
head -c 1000 "$whole" >cut.cal
head -c 1010 "$whole" >between-cells.cal
head -c 30 "$whole" >directory-cut.cal

# The cut file: sheet 1 ends in the record of cell C10, which is left out; sheets 2 to 4 are gone.
"$sc5view" -o cut.txt cut.cal 2>stderr.txt
rc=$?
[[ $rc -eq 8 ]] || fail "a cut file exited with $rc, not 8"
expected='sc5view: cut.cal: sheet 1 ends early: the file is cut or damaged; cell C10 is cut and left out, and no cell after it could be read (sheets 2 to 4 too)'
[[ "$(cat stderr.txt)" == "$expected" ]] || fail "cut file: stderr '$(cat stderr.txt)'"
[[ -s cut.txt ]] || fail "the cut file's text output was not written"
# Cut between two records of sheet 1's tenth row: no cell is cut, the rows before it are whole.
"$sc5view" -o between-cells.txt between-cells.cal 2>stderr.txt
expected='sc5view: between-cells.cal: sheet 1 ends early: the file is cut or damaged; cells after row 9 may be missing (sheets 2 to 4 too)'
[[ "$(cat stderr.txt)" == "$expected" ]] || fail "file cut between cells: stderr '$(cat stderr.txt)'"
"$sc5view" "$whole" >whole.txt
# Heading and column names aside, the rows known whole are those of the sound file.
diff <(sed -n '4,12p' cut.txt) <(sed -n '4,12p' whole.txt) >/dev/null || fail "the whole rows of the cut file differ from the sound file's"

"$sc5view" --format csv -o csv/ cut.cal 2>stderr.txt
[[ $? -eq 8 ]] || fail "csv of a cut file did not exit with 8"
[[ $(ls csv | wc -l) -eq 4 ]] || fail "csv of a cut file: [$(ls csv)], not four sheet files"
diff <(head -n 9 csv/cut.sheet1.csv) <(head -n 9 "$golden/csv/showcase.sheet1.csv") >/dev/null ||
  fail "the first nine csv rows of the cut file differ from the sound file's"

# With other inputs: each is converted, and the damage is the exit code.
"$sc5view" -o batch/ cut.cal "$whole" 2>stderr.txt
[[ $? -eq 8 ]] || fail "a batch with a cut file did not exit with 8"
[[ -s batch/cut.txt && -s batch/showcase.txt ]] || fail "a batch with a cut file did not write both outputs"

# A directory the end of the file cuts short: damaged, said so, nothing written (nothing could be
# read); machine-read output names it with its status.
"$sc5view" -o directory-cut.txt directory-cut.cal 2>stderr.txt
[[ $? -eq 8 ]] || fail "a file cut within its directory did not exit with 8 ($(cat stderr.txt))"
grep -q '^sc5view: directory-cut\.cal: the file ends within its header: it is cut short' stderr.txt ||
  fail "a file cut within its directory: $(cat stderr.txt)"
[[ ! -e directory-cut.txt ]] || fail "a file cut within its directory left an output"
"$sc5view" --format json directory-cut.cal >cut.json 2>/dev/null
grep -qx '"status": "damaged", "message": "the file ends within its header: it is cut short, and nothing of it could be read"}' cut.json ||
  fail "the json of a file cut within its directory has not its status"

# Cut anywhere, the file is damaged, never a sound one nor something else; the sound file is sound.
size=$(stat -c %s "$whole")
for ((n = 1; n < size; n += 13)); do
  head -c "$n" "$whole" >any.cal
  "$sc5view" --format csv -o any/ any.cal >/dev/null 2>&1
  rc=$?
  [[ $rc -eq 8 ]] || fail "cut after $n bytes: exit $rc"
done
"$sc5view" --format csv -o sound/ "$whole" 2>stderr.txt
[[ $? -eq 0 && ! -s stderr.txt ]] || fail "the sound file did not convert silently"

if [[ $failures -eq 0 ]]; then echo "damaged inputs reported as expected"; fi
exit $((failures > 0))
