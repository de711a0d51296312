#!/usr/bin/env bash
# Every input of a batch accounted for: the manifest (inputs and outputs with their sizes and SHA-256,
# status and message, also when interrupted), the status in JSON and --info JSON, the exit code as
# the most severe input's.
#   archive_test.sh SC5VIEW MAKE_WORKBOOKS EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 make=$2 examples=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
source "$here/test_lib.sh"
python=/usr/bin/python3

mkdir -p a b
cp "$examples/showcase.cal" a/x.cal
cp "$examples/budget.cal" b/x.cal
head -c 1000 "$examples/showcase.cal" >cut.cal
echo "no worksheet" >notes.txt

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
"$make" dense 200000 big.cal || exit 1
inputs=()
for i in $(seq 1 60); do ln -sf big.cal big$i.cal; inputs+=(big$i.cal); done
"$sc5view" --format csv --sheet 1 -j 2 -o stopped/ --manifest stopped.jsonl "${inputs[@]}" 2>/dev/null &
pid=$!
sleep 0.5
kill -INT $pid
wait $pid
rc=$?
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

[[ $failures -eq 0 ]] && echo "archive cases pass"
exit $((failures > 0))
