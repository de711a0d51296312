#!/usr/bin/env bash
# Bad inputs, bad outputs and bad options: each case checks the exit code, the one-line message on
# standard error, and that no output and no temporary file is left behind.
#   errors_test.sh SC5VIEW EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 examples=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/test_lib.sh"

# expect CODE REGEX ARGS...: sc5view ARGS exits with CODE and its standard error matches REGEX.
expect() {
  local code=$1 pattern=$2
  shift 2
  "$sc5view" "$@" >stdout.txt 2>stderr.txt
  local rc=$?
  [[ $rc -eq $code ]] || fail "sc5view $* exited with $rc, not $code ($(head -c 300 stderr.txt))"
  if [[ -z "$pattern" ]]; then
    [[ ! -s stderr.txt ]] || fail "sc5view $*: unexpected stderr '$(head -c 300 stderr.txt)'"
    return
  fi
  grep -Eq -- "$pattern" stderr.txt || fail "sc5view $*: stderr '$(head -c 300 stderr.txt)' does not match '$pattern'"
}


cp "$examples/showcase.cal" good.cal
echo "just some text, no worksheet" >notes.txt
: >empty.cal
head -c 11 good.cal >short.cal  # the signature cut short
mkdir folder.cal

# --- inputs ---
expect 4 '^sc5view: missing\.cal: cannot open: No such file or directory$' missing.cal
expect 4 '^sc5view: folder\.cal: read error: Is a directory$' folder.cal
# Hints: a compressed worksheet names the tool that unpacks it; standard input redirected without -.
gzip -c good.cal >good.cal.gz
expect 5 '^sc5view: good\.cal\.gz: not a SuperCalc 5 worksheet: it is compressed \(zcat good\.cal\.gz \| sc5view -\)$' good.cal.gz
"$sc5view" <good.cal >stdout.txt 2>stderr.txt
[[ $? -eq 2 ]] && grep -q '^sc5view: no input file (standard input is read when named: sc5view - <FILE)$' stderr.txt ||
  fail "sc5view <good.cal: $(cat stderr.txt)"
rm good.cal.gz
# A worksheet cut within its header is cut short (8), not something else: nothing of it is written.
expect 8 '^sc5view: short\.cal: the file ends within its header: it is cut short, and nothing of it could be read$' short.cal
[[ ! -s stdout.txt ]] || fail "short.cal wrote to standard output"
for bad in notes.txt empty.cal; do
  for format in text json; do
    expect 5 "^sc5view: $bad: not a SuperCalc 5 worksheet\$" --format $format "$bad"
    if [[ $format == text ]]; then
      [[ ! -s stdout.txt ]] || fail "$bad: --format $format wrote to standard output"
    else
      # Machine-read output names the input and what became of it, and has no workbook in it.
      grep -qx "{\"file\": \"$bad\", \"sheets\": \[\],\$" stdout.txt &&
        grep -qx '"status": "not-a-worksheet", "message": "not a SuperCalc 5 worksheet"}' stdout.txt ||
        fail "$bad: --format json wrote '$(head -c 300 stdout.txt)', not its status"
    fi
  done
done
[[ $(wc -l <stderr.txt) -eq 1 ]] || fail "an error took more than one line"

# A bad input writes nothing over an existing file, and leaves no temporary file beside it.
mkdir keep && echo old >keep/out.txt
expect 5 'notes\.txt: not a SuperCalc 5 worksheet' -o keep/out.txt notes.txt
[[ $(cat keep/out.txt) == old ]] || fail "a failed conversion replaced keep/out.txt"
only_files keep out.txt
expect 7 '^sc5view: good\.cal: no sheet 9: the workbook has 4 sheets$' --sheet 9 -o keep/out.txt good.cal
only_files keep out.txt
expect 5 'not a SuperCalc 5 worksheet' --format csv -o keep notes.txt
only_files keep out.txt
expect 5 'not a SuperCalc 5 worksheet' --format xlsx -o keep/book.xlsx notes.txt
only_files keep out.txt
expect 5 'not a SuperCalc 5 worksheet' --format ods -o keep/book.ods notes.txt
only_files keep out.txt
# A conversion that fails once the xlsx or ods writer has begun leaves neither the file nor a scratch
# file; so does a SOURCE_DATE_EPOCH that is not a count of seconds.
for format in xlsx ods; do
  expect 7 'no sheet 9: the workbook has 4 sheets' --format $format --sheet 9 -o keep/book.$format good.cal
  only_files keep out.txt
  SOURCE_DATE_EPOCH=yesterday expect 2 "^sc5view: good\.cal: SOURCE_DATE_EPOCH is not a count of seconds from 1970 to 9999: 'yesterday'\$" \
    --format $format -o keep/book.$format good.cal
  only_files keep out.txt
done

# The other inputs of a run still convert; the exit code is the most severe of the inputs' (an input
# that cannot be read, 4, before one that is no worksheet, 5, before a damaged one, 8).
expect 4 'missing\.cal: cannot open' -o batch/ good.cal notes.txt missing.cal "$examples/budget.cal"
grep -q 'notes\.txt: not a SuperCalc 5 worksheet' stderr.txt || fail "the first failure of a batch was not reported"
only_files batch good.txt budget.txt
expect 4 'missing\.cal: cannot open' --format csv -o csvs/ missing.cal good.cal notes.txt
only_files csvs good.sheet1.csv good.sheet2.csv good.sheet3.csv good.sheet4.csv

# --- outputs ---
"$sc5view" good.cal >/dev/full 2>stderr.txt
rc=$?
[[ $rc -eq 6 ]] || fail "writing to a full device exited with $rc, not 6"
grep -Eq '^sc5view: good\.cal: cannot write standard output: No space left on device$' stderr.txt ||
  fail "full device: '$(cat stderr.txt)'"
expect 6 'good\.cal: cannot write no/such/folder/out\.txt: No such file or directory' -o no/such/folder/out.txt good.cal
expect 6 'cannot create folder keep/out\.txt/sub/: Not a directory' --format csv -o keep/out.txt/sub/ good.cal

# --- options and the filter ---
expect 2 "unknown option --bogus" --bogus good.cal
expect 2 "unknown format 'html'" --format html good.cal
expect 2 "option --format needs a value" good.cal --format
expect 2 "--columns wants column names A to IV" --columns B:IW good.cal
expect 2 "--columns D:B ends before it begins" --columns D:B good.cal
expect 2 "--sheet wants a number from 1" --sheet 0 good.cal
expect 2 "no input file"
expect 2 "good\.cal: the workbook has more than one sheet, and a csv file holds one" --format csv good.cal
[[ ! -s stdout.txt ]] || fail "a refused csv wrote to standard output"
# XLSX and ODS go to standard output only when it is no terminal, and only one workbook.
if command -v script >/dev/null; then
  for format in xlsx ods; do
    script -qec "'$sc5view' --format $format good.cal" /dev/null >terminal.txt 2>&1
    grep -q -- "--format $format writes a file, and standard output is a terminal" terminal.txt ||
      fail "--format $format to a terminal: $(head -c 300 terminal.txt)"
  done
fi
expect 2 "--format xlsx of several inputs cannot share standard output" --format xlsx good.cal good.cal
expect 2 "-o keep/out.txt names one file, but several inputs write several files" -o keep/out.txt good.cal good.cal
mkdir -p a b && cp good.cal a/x.cal && cp good.cal b/x.cal
expect 2 "two inputs would write the same output" -o same/ a/x.cal b/x.cal
[[ ! -e same ]] || fail "a refused run created the folder same/"
expect 2 "the output .*good\.cal is one of the inputs" --format text -o good.cal good.cal
expect 2 "^sc5view: -o out\.xsl: \.xsl names no format \(\.txt .*\.xlsx \.ods .*\); name one with --format text, csv," -o out.xsl good.cal
expect 3 "^sc5view: cannot load filter nowhere\.so: no such file \(name the filter with --filter PATH or SC5VIEW_FILTER=PATH\)$" --filter nowhere.so good.cal
SC5VIEW_FILTER=nowhere.so expect 3 "^sc5view: cannot load filter nowhere\.so: " good.cal
expect 3 "^sc5view: cannot load filter notes\.txt: " --filter notes.txt good.cal
expect 0 "" --help
grep -q "^Exit codes:" stdout.txt || fail "--help does not list the exit codes"

[[ $failures -eq 0 ]] && echo "all error cases pass"
exit $((failures > 0))
