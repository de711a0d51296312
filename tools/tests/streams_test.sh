#!/usr/bin/env bash
# Stream targets (standard output, a pipe, a FIFO, one of the process's own descriptors) with outputs
# larger than the part sc5view holds back (1 MiB): complete outputs are the bytes a file gets; a
# failure after the output has grown past the bound leaves what went out, says that it is cut short and
# exits non-zero; a failure before any byte went out says nothing of a cut.
#   streams_test.sh SC5VIEW MAKE_WORKBOOKS SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 make=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/test_lib.sh"
bound=$((1 << 20))

# Two sheets, the first one's CSV about 2.3 MB.
"$make" dense 300000 two.cal 8 || exit 1
"$sc5view" --format csv --sheet 1 -o sheet1.csv two.cal || exit 1
"$sc5view" --format json --columns A:B -o two.json two.cal || exit 1
"$sc5view" --format text --columns A:C -o two.txt two.cal || exit 1
[[ $(stat -c %s sheet1.csv) -gt $bound && $(stat -c %s two.json) -gt $bound && $(stat -c %s two.txt) -gt $bound ]] ||
  fail "the outputs are not larger than the bound"

# Complete outputs: on standard output, into a FIFO and into an own descriptor, the file's bytes.
"$sc5view" --format csv --sheet 1 two.cal | cmp -s - sheet1.csv || fail "csv on standard output differs from the file"
"$sc5view" --format json --columns A:B two.cal | cmp -s - two.json || fail "json on standard output differs from the file"
"$sc5view" --format text --columns A:C -o /dev/stdout two.cal | cmp -s - two.txt || fail "text into /dev/stdout differs"
mkfifo fifo
timeout 20 cat fifo >from-fifo.json &
reader=$!
"$sc5view" --format json --columns A:B -o fifo two.cal || fail "json into a FIFO exited with $?"
wait $reader
cmp -s from-fifo.json two.json || fail "json into a FIFO differs from the file"
# JSON lines: each input's document on one line, however its bytes were passed on.
"$sc5view" --format jsonl --columns A:B two.cal two.cal >lines.jsonl || fail "jsonl exited with $?"
[[ $(wc -l <lines.jsonl) == 2 ]] || fail "jsonl of two inputs holds $(wc -l <lines.jsonl) lines"
head -1 lines.jsonl | cmp -s - <(tr -d '\n' <two.json; echo) || fail "a jsonl line is not the json document"
# A manifest's digest of a stream target is that of the bytes it got.
"$sc5view" --format csv --sheet 1 --manifest m.jsonl -o /dev/stdout two.cal >digested.csv || fail "manifest run: $?"
sum=$(sha256sum <digested.csv | cut -d' ' -f1)
grep -q "\"path\": \"/dev/stdout\", \"size\": $(stat -c %s digested.csv), \"sha256\": \"$sum\"" m.jsonl ||
  fail "the manifest's digest of /dev/stdout: $(cat m.jsonl)"

# Failures past the bound: exit code, the reason and the cut in one line, the bytes that went out a
# prefix of the whole output longer than the bound; JSON gets no status document after its cut part.
# cut_short CODE WANTED PATTERN ARGS...: sc5view ARGS writes to cut.out, a prefix of WANTED.
cut_short() {
  local code=$1 wanted=$2 pattern=$3
  shift 3
  "$sc5view" "$@" >cut.out 2>err.txt
  local rc=$?
  [[ $rc == "$code" ]] || fail "$*: exit $rc, not $code ($(head -c 300 err.txt))"
  [[ $(wc -l <err.txt) == 1 ]] && grep -Eq -- "$pattern" err.txt || fail "$*: message '$(head -c 300 err.txt)'"
  local n
  n=$(stat -c %s cut.out)
  [[ $n -gt $bound ]] && cmp -s cut.out <(head -c "$n" "$wanted") || fail "$*: wrote $n bytes, not a prefix of $wanted"
}
cut_short 2 sheet1.csv 'a csv file holds one: .*; the output on standard output is cut short$' --format csv two.cal
cut_short 2 sheet1.csv '; the output in /dev/stdout is cut short$' --format csv -o /dev/stdout two.cal
"$sc5view" --format json --columns A:B --sheet 1 -o sheet1.json two.cal || exit 1
cut_short 7 sheet1.json '^sc5view: two\.cal: no sheet 9: the workbook has 2 sheets; the output on standard output is cut short$' \
  --format json --columns A:B --sheet 1,9 two.cal
! grep -q '"status"' cut.out || fail "a cut json part was followed by a status document"

# Nothing went out: a full device fails at its first write, with no word of a cut.
"$sc5view" --format json --columns A:B two.cal >/dev/full 2>err.txt
rc=$?
[[ $rc == 6 ]] && grep -qx 'sc5view: two\.cal: cannot write standard output: No space left on device' err.txt ||
  fail "json into a full device: exit $rc, '$(head -c 300 err.txt)'"
# A reader that goes away ends the run as it ends any writer to a pipe (SIGPIPE), not at its end.
timeout 20 "$sc5view" --format json two.cal | head -c 100 >/dev/null
status=("${PIPESTATUS[@]}")
[[ ${status[0]} == 141 ]] || fail "a closed pipe: sc5view exited with ${status[0]}, not 141 (SIGPIPE)"

[[ $failures -eq 0 ]] && echo "stream targets: whole, cut short and said so, or empty"
exit $((failures > 0))
