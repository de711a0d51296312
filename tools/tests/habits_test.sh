#!/usr/bin/env bash
# What converter users expect of sc5view: outputs that never harm what a name points at, -o that
# never silently becomes a folder, the format from the -o extension, standard input and output, one
# document per run, sheet lists, open column ranges, --info, column pages and the csv formula guard.
# Every target is made in the scratch folder (device nodes with mknod when allowed), never in /dev.
#   habits_test.sh SC5VIEW EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 examples=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/test_lib.sh"

cp "$examples"/showcase.cal "$examples"/budget.cal "$examples"/wide.cal .
echo "no worksheet" >notes.txt
"$sc5view" --sheet 2 budget.cal >budget2.txt || fail "budget.cal --sheet 2 did not convert"

# run CODE ARGS...: sc5view ARGS exits with CODE; standard output in out.txt, standard error in err.txt.
run() {
  local code=$1
  shift
  "$sc5view" "$@" >out.txt 2>err.txt
  local rc=$?
  [[ $rc -eq $code ]] || fail "sc5view $* exited with $rc, not $code ($(head -c 300 err.txt))"
}

# --- 1. each kind of target -------------------------------------------------------------------
mkdir t && cd t || exit 1
# A regular file is replaced whole, keeping its permissions.
echo old >plain.txt && chmod 640 plain.txt
run 0 --sheet 2 -o plain.txt ../budget.cal
cmp -s plain.txt ../budget2.txt || fail "a regular file target does not hold the output"
[[ $(stat -c %a plain.txt) == 640 ]] || fail "the replaced file lost its permissions: $(stat -c %a plain.txt)"
# A symlink is followed: its target is replaced and the link stays a link.
echo old >real.txt && ln -s real.txt link.txt
run 0 --sheet 2 -o link.txt ../budget.cal
[[ -L link.txt ]] || fail "the symlink was replaced"
cmp -s real.txt ../budget2.txt || fail "the symlink's target does not hold the output"
# A dangling symlink: its target is created.
ln -s made.txt dangling.txt
run 0 --sheet 2 -o dangling.txt ../budget.cal
[[ -L dangling.txt ]] && cmp -s made.txt ../budget2.txt || fail "a dangling symlink's target was not created"
# A FIFO is written into as a stream, and stays a FIFO.
mkfifo pipe
timeout 20 cat pipe >from-pipe.txt &
reader=$!
run 0 --sheet 2 -o pipe ../budget.cal
wait $reader
[[ -p pipe ]] || fail "the FIFO was replaced"
cmp -s from-pipe.txt ../budget2.txt || fail "the FIFO's reader did not get the output"
# One of the process's own descriptors (what /dev/stdout leads to): written into, so >> appends.
ln -s /proc/self/fd/1 own-stdout
echo first >appended.txt
"$sc5view" --sheet 2 -o own-stdout ../budget.cal >>appended.txt 2>err.txt || fail "-o own-stdout failed: $(cat err.txt)"
[[ -L own-stdout && $(head -1 appended.txt) == first ]] || fail "-o to an own descriptor did not append"
[[ $(tail -n +2 appended.txt) == "$(cat ../budget2.txt)" ]] || fail "-o to an own descriptor wrote other bytes"
# Devices: nodes of the null and full devices made here (needs CAP_MKNOD, as root has).
if mknod null c 1 3 2>/dev/null && mknod full c 1 7 2>/dev/null; then
  run 0 -o null ../budget.cal
  [[ -c null ]] || fail "the null device node was replaced"
  run 6 -o full ../budget.cal
  grep -q 'cannot write full: No space left on device' err.txt || fail "full device: $(cat err.txt)"
  [[ -c full ]] || fail "the full device node was replaced"
else
  echo "skipped: device nodes (mknod is not allowed here)"
  touch null full  # keep the listing below the same
fi
# A folder is never written over as if it were a file.
mkdir dir.txt
run 0 -o dir.txt ../budget.cal
[[ -f dir.txt/budget.txt ]] || fail "-o EXISTING_FOLDER did not write into it"
only_files . plain.txt real.txt link.txt dangling.txt made.txt pipe from-pipe.txt own-stdout appended.txt null full \
  dir.txt out.txt err.txt
cd .. || exit 1

# --- 2. -o never silently becomes a folder ---------------------------------------------------
mkdir two && cd two || exit 1
run 0 --format csv -o wide.csv ../wide.cal  # one sheet: that file
[[ -f wide.csv ]] || fail "-o wide.csv of a one-sheet workbook wrote no wide.csv"
run 2 --format csv -o many.csv ../showcase.cal  # four sheets, one file: refused, nothing left
grep -q 'the workbook has more than one sheet, and a csv file holds one' err.txt || fail "several sheets: $(cat err.txt)"
run 2 -o outs ../budget.cal ../wide.cal  # several inputs, no folder named
grep -q -- '-o outs names one file, but several inputs write several files: name a folder (outs/)' err.txt ||
  fail "several inputs: $(cat err.txt)"
run 2 --format csv --sheet 1,2 -o sheets ../budget.cal
grep -q 'writes one csv file per sheet' err.txt || fail "several sheets asked for: $(cat err.txt)"
run 2 -o refused/deeper/ ../budget.cal ../budget.cal  # refused before anything is made
only_files . wide.csv out.txt err.txt
run 5 -o made/deeper/ ../notes.txt  # every input failed: the folders made for them go again
only_files . wide.csv out.txt err.txt
run 0 -o made/deeper/ ../budget.cal ../wide.cal
only_files made/deeper budget.txt wide.txt
run 0 --format csv -o sheets/ ../budget.cal
only_files sheets budget.sheet1.csv budget.sheet2.csv
cd .. || exit 1

# --- 3. the format from the extension; names in any case -----------------------------------
run 0 -o book.xlsx budget.cal
[[ $(head -c 2 book.xlsx) == PK ]] || fail "-o book.xlsx is not a zip container"
run 0 -o upper.JSON budget.cal
$python -c 'import json,sys; json.load(open(sys.argv[1]))' upper.JSON || fail "-o upper.JSON is not JSON"
run 0 --format CSV --sheet 2 budget.cal
[[ $(head -c 5 out.txt) == Notes ]] || fail "--format CSV: $(head -c 40 out.txt)"
run 2 --format json -o clash.csv budget.cal
grep -q -- '-o clash.csv names csv output, but --format json was given' err.txt || fail "clash: $(cat err.txt)"
[[ ! -e clash.csv ]] || fail "a refused run wrote clash.csv"

# --- 4. one-sheet csv to standard output -------------------------------------------------
run 0 --format csv wide.cal
"$sc5view" --format csv --sheet 1 wide.cal | cmp -s - out.txt || fail "wide.cal as csv differs from its --sheet 1"
run 2 --format csv showcase.cal
[[ ! -s out.txt ]] || fail "a refused csv of several sheets wrote to standard output"
run 2 --format csv --sheet 1 budget.cal wide.cal
grep -q 'csv of several inputs cannot share standard output' err.txt || fail "csv of two inputs: $(cat err.txt)"

# --- 5. standard input and inputs that cannot seek -------------------------------------
# The documents name the input as given (-, /dev/fd/N, /dev/stdin); their cells are the file's.
"$sc5view" --format json showcase.cal >file.json
cat showcase.cal | "$sc5view" --format json - >pipe.json 2>err.txt || fail "- from a pipe: $(cat err.txt)"
sed 's|"file": "[^"]*"|"file": "showcase.cal"|' pipe.json | cmp -s - file.json || fail "- from a pipe gave other cells"
gzip -c showcase.cal >showcase.cal.gz
gzip -dc showcase.cal.gz | "$sc5view" --format json - | sed 's|"file": "[^"]*"|"file": "showcase.cal"|' | cmp -s - file.json ||
  fail "a gzip stream through - gave other cells"
"$sc5view" --format json <(cat showcase.cal) | sed 's|"file": "[^"]*"|"file": "showcase.cal"|' | cmp -s - file.json ||
  fail "process substitution gave other cells"
"$sc5view" --format json - <showcase.cal | sed 's|"file": "[^"]*"|"file": "showcase.cal"|' | cmp -s - file.json ||
  fail "- redirected from a file gave other cells"
cat showcase.cal | "$sc5view" --format json /dev/stdin | sed 's|"file": "[^"]*"|"file": "showcase.cal"|' | cmp -s - file.json ||
  fail "/dev/stdin over a pipe gave other cells"
run 2 - - <showcase.cal
grep -q 'standard input (-) can be read only once' err.txt || fail "- twice: $(cat err.txt)"
cat notes.txt | "$sc5view" - >out.txt 2>err.txt
[[ $? -eq 5 ]] && grep -q '^sc5view: -: not a SuperCalc 5 worksheet$' err.txt || fail "a pipe of no worksheet: $(cat err.txt)"

# --- 6. one document per run on standard output --------------------------------------
run 5 --format json budget.cal notes.txt wide.cal
$python - out.txt <<'EOF' || fail "json of several inputs is not one array of every input with its status"
import json, sys
books = json.load(open(sys.argv[1]))
assert [(b["file"], b["status"], len(b["sheets"]) > 0) for b in books] == [
    ("budget.cal", "ok", True), ("notes.txt", "not-a-worksheet", False), ("wide.cal", "ok", True)], books
EOF
run 0 --format jsonl budget.cal wide.cal
$python - out.txt <<'EOF' || fail "jsonl is not one workbook per line"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[-1] == "" and [json.loads(l)["file"] for l in lines[:-1]] == ["budget.cal", "wide.cal"], lines[:1]
EOF
run 0 --format jsonl showcase.cal
mv out.txt stdout.jsonl
run 0 -o showcase.jsonl showcase.cal
cmp -s stdout.jsonl showcase.jsonl || fail "a .jsonl file does not hold the one line standard output gets"
run 0 --format trace budget.cal wide.cal
[[ $(grep -c '^== ' out.txt) -eq 2 && $(head -1 out.txt) == "== budget.cal ==" ]] ||
  fail "the trace of two inputs has no heading before each"
run 0 --format trace budget.cal
grep -q '^== ' out.txt && fail "the trace of one input has a heading line"

# --- 7. sheet lists, open column ranges ---------------------------------------------------
run 0 --format json --sheet 3,1 showcase.cal
sheets_of() { $python -c 'import json,sys; print(*[s["sheet"] for s in json.load(open(sys.argv[1]))["sheets"]])' "$1"; }
[[ $(sheets_of out.txt) == "1 3" ]] || fail "--sheet 3,1 gave sheets $(sheets_of out.txt)"
run 0 --format json --sheet 4 --sheet 2 showcase.cal
[[ $(sheets_of out.txt) == "2 4" ]] || fail "--sheet 4 --sheet 2 gave sheets $(sheets_of out.txt)"
run 7 --sheet 2,9 showcase.cal
grep -q 'no sheet 9: the workbook has 4 sheets' err.txt || fail "--sheet 2,9: $(cat err.txt)"
for pair in "P:|P:IV" ":D|A:D"; do
  open=${pair%|*} closed=${pair#*|}
  "$sc5view" --columns "$open" wide.cal >open.txt && "$sc5view" --columns "$closed" wide.cal >closed.txt &&
    cmp -s open.txt closed.txt || fail "--columns $open is not --columns $closed"
done

# --- 8. --info ------------------------------------------------------------------------
run 0 --info --format json budget.cal wide.cal
$python - out.txt <<'EOF' || fail "--info --format json"
import json, sys
books = json.load(open(sys.argv[1]))
budget = books[0]["sheets"]
assert [(s["sheet"], s["rows"], s["cells"], len(s["columns"])) for s in budget] == [(1, 11, 49, 6), (2, 3, 3, 1)], budget
assert budget[0]["columns"][0] == {"name": "A", "width": 18} and budget[0]["date_base"] == {"julian_day": 2415080, "flags": 1}
assert books[1]["file"] == "wide.cal" and len(books[1]["sheets"][0]["columns"]) == 256
EOF
run 2 --info --format csv budget.cal

# --- 9. column pages -----------------------------------------------------------------
run 0 --width 60 --sheet 1 budget.cal
[[ $(awk 'length > 60' out.txt | wc -l) -eq 0 ]] || fail "--width 60 wrote longer lines: $(awk 'length > 60' out.txt | head -1)"
[[ $(grep -c '^columns .* (page [12] of 2)$' out.txt) -eq 2 ]] || fail "--width 60: not two pages: $(head -3 out.txt)"
[[ $(grep -c '^   11 ' out.txt) -eq 2 ]] || fail "--width 60: not every page has its row numbers"
grep -q '   11   \$3,461.40  100.00%' out.txt || fail "--width 60: the second page lost E11:F11"
run 0 --width 60 -o paged.txt budget.cal  # a file gets the same pages as standard output
"$sc5view" --width 60 budget.cal | cmp -s - paged.txt || fail "--width 60 -o FILE differs from standard output"
run 0 --width 0 --sheet 1 budget.cal
"$sc5view" --sheet 1 budget.cal | cmp -s - out.txt || fail "--width 0 is not the unlimited grid of a pipe"
run 2 --width 60 --format csv budget.cal

# --- 12. the csv formula guard -----------------------------------------------------
run 0 --format csv --sheet 1 budget.cal
grep -q $'^,=,=,=,=,\r$' out.txt || fail "without the guard, texts are not kept exact"
run 0 --format csv --sheet 1 --guard-formulas budget.cal
grep -q $'^,\'=,\'=,\'=,\'=,\r$' out.txt && grep -q "^'-,'-," out.txt || fail "--guard-formulas did not guard = and -"
grep -q $'^Total,1166.15,' out.txt || fail "--guard-formulas changed a number or a plain text"
run 2 --guard-formulas budget.cal

# --- 10. a batch ends with its summary, on a terminal or not ------------------------------
summary='sc5view: 2 converted, 0 damaged but written, 1 failed'
"$sc5view" -o summary/ budget.cal notes.txt wide.cal 2>err.txt
[[ $(tail -1 err.txt) == "$summary" && $(wc -l <err.txt) -eq 2 ]] || fail "a batch off a terminal: $(cat err.txt)"
"$sc5view" -o summary/ budget.cal 2>err.txt
[[ ! -s err.txt ]] || fail "one input had a summary: $(cat err.txt)"
if command -v script >/dev/null; then
  script -qec "'$sc5view' -o summary/ budget.cal notes.txt wide.cal" /dev/null >terminal.txt 2>&1
  grep -q "$summary" terminal.txt || fail "no summary line on a terminal: $(tail -c 200 terminal.txt)"
  # The grid on the same terminal: no progress line drawn into it, the summary after it.
  script -qec "'$sc5view' budget.cal notes.txt wide.cal" /dev/null >terminal.txt 2>&1
  grep -q $'\033\\[K' terminal.txt && fail "the progress line was drawn into the grid"
  grep -q "$summary" terminal.txt || fail "no summary after the grid: $(tail -c 200 terminal.txt)"
else
  echo "skipped: the summary line (no script(1) for a terminal)"
fi

# --- 13. csv line ends, delimiters and byte-order mark ----------------------------------------------
# same_rows FILE DELIMITER: FILE holds the rows of crlf.csv, its fields parted by DELIMITER.
run 0 --format csv --sheet 1 budget.cal && cp out.txt crlf.csv
same_rows() {
  $python - "$1" "$2" <<'EOF'
import csv, sys
want = list(csv.reader(open("crlf.csv", newline="", encoding="utf-8")))
text = open(sys.argv[1], newline="", encoding="utf-8").read()
got = list(csv.reader(text.splitlines(keepends=True), delimiter=sys.argv[2]))
assert len(want) > 5 and got == want, (got[:3], want[:3])
EOF
}
run 0 --format csv --sheet 1 --lf budget.cal
! grep -q $'\r' out.txt && same_rows out.txt , || fail "--lf: $(head -c 100 out.txt | od -c | head -3)"
run 0 --format csv --sheet 1 --tsv budget.cal
same_rows out.txt $'\t' || fail "--tsv"
run 0 --sheet 1 -o sheet.tsv budget.cal
same_rows sheet.tsv $'\t' || fail "-o sheet.tsv is not tab-separated"
run 0 --format csv --sheet 1 --delimiter ';' budget.cal
same_rows out.txt ';' || fail "--delimiter ;"
run 2 --format csv --delimiter '"' budget.cal
run 2 --lf budget.cal
run 0 --format csv --bom -o bom/ budget.cal
for f in bom/*.csv; do [[ $(head -c 3 "$f" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "$f has no byte-order mark"; done
cmp -s <(tail -c +4 bom/budget.sheet1.csv) crlf.csv || fail "--bom changed more than the first bytes"

# --- 14. help within 80 columns; COLUMNS; names that need quotes in messages ---------------------------
"$sc5view" --help | awk 'length > 80 { bad = 1; print "too wide: " $0 } END { exit bad }' || fail "--help is wider than 80 columns"
if command -v script >/dev/null; then
  script -qec "stty cols 120; COLUMNS=40 '$sc5view' wide.cal" /dev/null >terminal.txt 2>&1
  widest=$(tr -d '\r' <terminal.txt | awk '{ if (length > w) w = length } END { print w }')
  [[ $widest -le 40 && $widest -gt 20 ]] || fail "COLUMNS=40 on a terminal gave lines $widest wide"
fi
cp notes.txt $'new\nline.txt' && cp notes.txt ./-dash.cal
for name in $'new\nline.txt' -dash.cal; do
  "$sc5view" -- "$name" 2>err.txt
  want="sc5view: '${name//$'\n'/\\n}': not a SuperCalc 5 worksheet"
  [[ $(wc -l <err.txt) -eq 1 && $(cat err.txt) == "$want" ]] || fail "the message of an odd name: $(cat err.txt)"
done

[[ $failures -eq 0 ]] && echo "all habits pass"
exit $((failures > 0))
