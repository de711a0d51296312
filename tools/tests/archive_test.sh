#!/usr/bin/env bash
# Every input of a batch accounted for: the manifest (inputs and outputs with their sizes and SHA-256,
# status and message, also when interrupted), the status in JSON and --info JSON, the exit code as
# the most severe input's.
#   archive_test.sh SC5VIEW MAKE_WORKBOOKS EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
source "$(dirname "$0")/test_lib.sh"
sc5view=$1 make=$2 examples=$3 scratch=$4
fresh_scratch "$scratch"

mkdir -p a b
cp "$examples/showcase.cal" a/x.cal
cp "$examples/budget.cal" b/x.cal
cut_and_foreign "$examples/showcase.cal" .

# check_manifest FILE EXPECTED: every line's path and status as EXPECTED ("path status" per line);
# the sizes and SHA-256 of inputs and outputs are those of the files.
check_manifest() {
  $python - "$1" "$2" <<'PY'
import hashlib, json, os, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
want = [tuple(l.split()) for l in sys.argv[2].strip().split("\n")]
assert [(r["path"], r["status"]) for r in lines] == want, [(r["path"], r["status"]) for r in lines]
def digest(path):
    data = open(path, "rb").read()
    return len(data), hashlib.sha256(data).hexdigest()
for r in lines:
    if os.path.isfile(r["path"]):
        assert (r["size"], r["sha256"]) == digest(r["path"]), r
    else:
        assert r["size"] is None and r["sha256"] is None, r
    assert (r["message"] == "") == (r["status"] == "ok"), r
    if r["status"] in ("ok", "damaged"):
        assert r["sheets"] > 0 and r["cells"] > 0 and r["outputs"], r
    else:
        assert r["outputs"] == [], r
    for out in r["outputs"]:
        assert (out["size"], out["sha256"]) == digest(out["path"]), out
PY
}

# --- a batch with every kind of input -----------------------------------------------------
"$sc5view" -o out/ --manifest m.jsonl --format json a/x.cal cut.cal notes.txt missing.cal 2>err.txt
rc=$?
[[ $rc -eq 4 ]] || fail "the batch exited with $rc, not 4 (an unreadable input is the most severe)"
[[ $(tail -1 err.txt) == "sc5view: 1 converted, 1 damaged but written, 2 failed" ]] || fail "summary: $(cat err.txt)"
check_manifest m.jsonl "a/x.cal ok
cut.cal damaged
notes.txt not-a-worksheet
missing.cal unreadable" || fail "the manifest of the batch: $(cat m.jsonl)"
grep -q '"message": "sheet 1 ends early: the file is cut or damaged' m.jsonl || fail "the damage is not in the manifest"
only_files . a b cut.cal notes.txt m.jsonl out err.txt
$python -c '
import json, sys
doc = json.load(open("out/cut.json"))
assert doc["status"] == "damaged" and "ends early" in doc["message"] and doc["sheets"], doc["status"]
assert json.load(open("out/x.json"))["status"] == "ok"' || fail "the status of the json documents"

# Exit codes in their order: damaged (8) below no worksheet (5) below unreadable (4).
for case in "8 a/x.cal cut.cal" "5 cut.cal notes.txt a/x.cal" "4 notes.txt missing.cal cut.cal" "0 a/x.cal"; do
  set -- $case
  want=$1
  shift
  rm -rf out
  "$sc5view" -o out/ "$@" 2>/dev/null
  rc=$?
  [[ $rc -eq $want ]] || fail "sc5view -o out/ $* exited with $rc, not $want"
done

# --- --info json: every input, by its path as given, with its status --------------------------
"$sc5view" --info --format json a/x.cal b/x.cal notes.txt cut.cal >info.json 2>/dev/null
$python - info.json <<'PY' || fail "--info json: $(head -c 400 info.json)"
import json, sys
books = json.load(open(sys.argv[1]))
got = [(b["file"], b["status"], len(b["sheets"])) for b in books]
assert got == [("a/x.cal", "ok", 4), ("b/x.cal", "ok", 2), ("notes.txt", "not-a-worksheet", 0),
               ("cut.cal", "damaged", 4)], got
PY

# --- a manifest that cannot be written fails the run ------------------------------------------
"$sc5view" -o out/ --manifest no/such/m.jsonl a/x.cal 2>err.txt
rc=$?
[[ $rc -eq 6 ]] && grep -q '^sc5view: cannot write the manifest no/such/m.jsonl: No such file' err.txt ||
  fail "an unwritable manifest: exit $rc, $(cat err.txt)"

# --- interrupted: the manifest says what was done -------------------------------------------------
many_inputs 60 200000 "$make"
signalled 0.5 INT "$sc5view" --format csv --sheet 1 -j 2 -o stopped/ --manifest stopped.jsonl "${inputs[@]}"
[[ $rc -eq 130 ]] || fail "the interrupted batch exited with $rc, not 130"
$python - stopped.jsonl <<'PY' || fail "the manifest of an interrupted batch: $(head -c 600 stopped.jsonl)"
import collections, hashlib, json, os, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert len(lines) == 60, len(lines)
counts = collections.Counter(r["status"] for r in lines)
assert set(counts) <= {"ok", "interrupted", "not-started"} and counts["ok"] and counts["not-started"], counts
for r in lines:
    for out in r["outputs"]:
        assert hashlib.sha256(open(out["path"], "rb").read()).hexdigest() == out["sha256"], out
written = sorted(os.listdir("stopped"))
assert written == sorted(os.path.basename(o["path"]) for r in lines for o in r["outputs"]), written
PY
if ls -A . | grep -q '^\.sc5view'; then fail "a temporary manifest was left"; fi

# --- folder trees: -r finds worksheets by content, outputs mirror the tree ----------------------
mkdir -p in/a in/b/deep
cp "$examples/showcase.cal" in/a/x.cal
cp "$examples/budget.cal" in/b/x.cal
cp "$examples/wide.cal" in/b/deep/OLD0.CAL
cp "$examples/budget.cal" in/NOEXT
echo "no worksheet" >in/README
ln -s .. in/a/up          # back up the tree: a loop
ln -s ../a in/b/also-a    # a second way into in/a
ln -s self in/self        # a symlink to itself
"$sc5view" -r -o tree/ --manifest tree.jsonl in 2>err.txt
rc=$?
[[ $rc -eq 4 ]] || fail "a tree with symlink loops exited with $rc, not 4"
(cd tree && find . -type f | sort) >written.txt
diff <(printf '%s\n' ./in/NOEXT.txt ./in/a/x.txt ./in/b/deep/OLD0.txt ./in/b/x.txt) written.txt >/dev/null ||
  fail "the tree written: $(cat written.txt)"
cmp -s tree/in/a/x.txt <("$sc5view" in/a/x.cal) || fail "tree/in/a/x.txt is not in/a/x.cal's grid"
check_manifest tree.jsonl "in/NOEXT ok
in/README not-a-worksheet
in/a/up unreadable
in/a/x.cal ok
in/b/also-a unreadable
in/b/deep/OLD0.CAL ok
in/b/x.cal ok
in/self unreadable" || fail "the manifest of the tree: $(cat tree.jsonl)"
grep -q '^sc5view: in/a/up: a symlink loop or a second way into in: its folder is walked once only$' err.txt &&
  grep -q '^sc5view: in/self: a symlink loop$' err.txt || fail "the loops were not reported: $(cat err.txt)"
grep -q README err.txt && fail "a non-worksheet found in a folder was reported as an error"
[[ $(tail -1 err.txt) == "sc5view: 4 converted, 0 damaged but written, 3 failed, 1 not worksheets passed over" ]] ||
  fail "the tree's summary: $(tail -1 err.txt)"
# Named files keep their folders apart under -r; without it, the clash is refused with the way out.
"$sc5view" -r --format json -o named/ a/x.cal b/x.cal || fail "-r of two x.cal failed"
[[ -s named/a/x.json && -s named/b/x.json ]] || fail "-r of a/x.cal b/x.cal: $(cd named && find . -type f)"
"$sc5view" -o flat/ a/x.cal b/x.cal 2>err.txt
[[ $? -eq 2 ]] && grep -q 'two inputs would write the same output flat/x.txt (the second is b/x.cal): -r keeps' err.txt ||
  fail "two x.cal without -r: $(cat err.txt)"
"$sc5view" -r -o empty/ in/README 2>/dev/null; [[ ! -e empty ]] || fail "a run that wrote nothing left its folders"

# --- names: the sheet number whenever a sheet is picked, and --name ----------------------------
for case in "--sheet 2|x.sheet2.txt" "--sheet 2,4|x.sheet2,4.txt" "--format csv --sheet 3|x.sheet3.csv" \
            "--format csv|x.sheet1.csv x.sheet2.csv x.sheet3.csv x.sheet4.csv" \
            "--format csv --name {stem}-{sheet}.{ext}|x-1.csv x-2.csv x-3.csv x-4.csv" \
            "--format json --name {stem}_{ext}.out|x_json.out"; do
  IFS='|' read -r args want <<<"$case"
  rm -rf names
  "$sc5view" $args -o names/ a/x.cal || fail "$args -o names/ failed"
  only_files names $want
done
for case in "--format csv --name {stem}.{ext}|has no {sheet}, but one file is written per sheet" \
            "--name {stem}.{bogus}|the fields of a name are {stem}, {sheet} and {ext}" \
            "--name sub/{stem}|a name template names a file, without a /" \
            "--name {stem}.txt -o one.txt|--name names the files of an output folder"; do
  IFS='|' read -r args want <<<"$case"
  [[ $args == *" -o "* ]] || args="$args -o names/"
  "$sc5view" $args a/x.cal 2>err.txt
  [[ $? -eq 2 ]] && grep -qF -- "$want" err.txt || fail "$args: $(cat err.txt)"
done

# --- targets: --no-clobber, read-only files, long names, symlink loops ---------------------------
mkdir -p keep && echo old >keep/x.txt
"$sc5view" --no-clobber -o keep/ a/x.cal cut.cal 2>err.txt
rc=$?
[[ $rc -eq 6 && $(cat keep/x.txt) == old && -s keep/cut.txt ]] || fail "--no-clobber: exit $rc, $(ls keep)"
grep -q '^sc5view: a/x.cal: cannot write keep/x.txt: --no-clobber: File exists$' err.txt || fail "--no-clobber: $(cat err.txt)"
only_files keep x.txt cut.txt
# A read-only file is refused, as the shell refuses > into it (run as another user when this is root).
echo old >keep/locked.txt && chmod 444 keep/locked.txt
as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups) && chmod 777 keep && chmod o+r a/x.cal
"${as_user[@]}" "$sc5view" -o keep/locked.txt a/x.cal 2>err.txt
rc=$?
[[ $rc -eq 6 && $(cat keep/locked.txt) == old ]] && grep -q 'cannot write keep/locked.txt: Permission denied' err.txt ||
  fail "a read-only target: exit $rc, $(cat err.txt)"
only_files keep x.txt cut.txt locked.txt
long=$(printf 'n%.0s' $(seq 1 251))
cp a/x.cal "$long.cal"
"$sc5view" -o long/ "$long.cal" 2>err.txt || fail "a name of 255 bytes: $(cat err.txt)"
only_files long "$long.txt"
ln -s loop.txt loop.txt
"$sc5view" -o loop.txt a/x.cal 2>err.txt
[[ $? -eq 6 ]] && grep -q 'cannot write loop.txt: Too many levels of symbolic links' err.txt ||
  fail "a symlink loop as the target: $(cat err.txt)"
rm -f loop.txt "$long.cal"

# --- xlsx and ods to standard output when it is no terminal ---------------------------------------
for format in xlsx ods; do
  "$sc5view" --format $format a/x.cal >piped.$format || fail "--format $format to a pipe failed"
  $python -c 'import sys, zipfile; assert zipfile.ZipFile(sys.argv[1]).testzip() is None' piped.$format ||
    fail "--format $format to standard output is no whole zip"
done
rm -f piped.*

# --- the same inputs give the same bytes, run after run, for an archive's checksums ------------------
# Two seconds apart, so that a date taken from the clock would differ (ZIP dates count in two seconds).
digests() {
  for format in xlsx ods csv json; do "$sc5view" -r -j 4 --format $format -o "$1/$format/" in 2>/dev/null; done
  "$sc5view" -r --format sqlite -o "$1/all.db" in 2>/dev/null
  (cd "$1" && find . -type f | sort | xargs sha256sum)
}
digests run1 >run1.sha
sleep 2
digests run2 >run2.sha
[[ $(grep -c '\.xlsx$' run1.sha) -eq 4 && $(grep -c '\.ods$' run1.sha) -eq 4 ]] || fail "the runs wrote: $(cat run1.sha)"
diff run1.sha run2.sha >/dev/null || fail "two runs gave other bytes: $(diff run1.sha run2.sha | head -6)"

# --- a full disk: one line with the cause, exit 6, nothing left behind (a small tmpfs, where this may
# mount one) ----------------------------------------------------------------------------------------
mkdir -p full
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=1m tmpfs full 2>/dev/null; then
  trap 'umount "$scratch/full" 2>/dev/null' EXIT
  "$make" dense 400000 full.cal || exit 1
  for format in text csv json xlsx ods sqlite; do
    inputs=(full.cal)
    [[ $format == sqlite ]] && inputs+=(a/x.cal)  # the database of the batch, when the next input fits
    "$sc5view" --format $format --sheet 1 -o full/out.$format "${inputs[@]}" 2>err.txt
    rc=$?
    [[ $rc -eq 6 ]] || fail "$format to a full disk exited with $rc"
    grep -v '^sc5view: .* converted, ' err.txt | grep -qv 'No space left on device\|database or disk is full' &&
      fail "$format to a full disk: $(cat err.txt)"
    [[ $(grep -c 'full\.cal' err.txt) -eq 1 ]] || fail "$format to a full disk: not one line: $(cat err.txt)"
    only_files full
    rm -rf full/* full/.??*
  done
  umount full && trap - EXIT
else
  echo "skipped: a full disk (no tmpfs can be mounted here)"
fi

[[ $failures -eq 0 ]] && echo "archive cases pass"
exit $((failures > 0))
