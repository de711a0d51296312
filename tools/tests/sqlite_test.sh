#!/usr/bin/env bash
# --format sqlite: the batch's database read back with Python's sqlite3 and the sqlite3 shell, every
# cell equal to the JSON of the same inputs; damaged workbooks kept with their status; an interrupted
# or killed run leaves a database that opens and says which files are complete.
#   sqlite_test.sh SC5VIEW MAKE_WORKBOOKS EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
source "$(dirname "$0")/test_lib.sh"
sc5view=$1 make=$2 examples=$3 scratch=$4
fresh_scratch "$scratch"

mkdir -p in/a in/b
cp "$examples"/showcase.cal "$examples"/budget.cal "$examples"/wide.cal in/a/
cp "$examples"/budget.cal in/b/
cut_and_foreign "$examples/showcase.cal" in/b
mkdir -p in/random && "$make" random 12 in/random 5 || exit 1
"$make" typed in/typed.cal || exit 1

"$sc5view" -r --format sqlite -o archive.db in 2>err.txt
rc=$?
[[ $rc -eq 8 ]] || fail "the batch exited with $rc, not 8 (one damaged workbook): $(cat err.txt)"
only_files . in archive.db err.txt
"$sc5view" -r --format jsonl in >all.jsonl 2>/dev/null

# Every file, sheet, column and cell against the JSON documents of the same inputs.
$python - archive.db all.jsonl <<'PY' || fail "the database differs from the JSON"
import hashlib, json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
books = [json.loads(l) for l in open(sys.argv[2])]
files = db.execute("select id, path, size, sha256, status, message, sheets, cells from files order by id").fetchall()
assert [f[1] for f in files] == [b["file"] for b in books], ([f[1] for f in files], [b["file"] for b in books])
for (fid, path, size, sha, status, message, nsheets, ncells), book in zip(files, books):
    assert (status, message) == (book["status"], book["message"]), (path, status, message)
    data = open(path, "rb").read()
    assert (size, sha) == (len(data), hashlib.sha256(data).hexdigest()), path
    assert nsheets == len(book["sheets"]), path
    assert ncells == sum(len(s["cells"]) for s in book["sheets"]), path
    sheets = db.execute("select sheet, columns, julian_day, date_flags from sheets where file = ? order by sheet",
                        (fid,)).fetchall()
    assert sheets == [(s["sheet"], len(s["columns"]), s["date_base"]["julian_day"], s["date_base"]["flags"])
                      for s in book["sheets"]], (path, sheets)
    for s in book["sheets"]:
        cols = db.execute("select name, width from columns where file = ? and sheet = ? order by col",
                          (fid, s["sheet"])).fetchall()
        assert cols == [(c["name"], c["width"]) for c in s["columns"]], (path, s["sheet"])
        got = db.execute("select ref, row, col, kind, value, text, shown, iso, style, alignment from cells "
                         "where file = ? and sheet = ? order by row, col", (fid, s["sheet"])).fetchall()
        # A value of many digits reads back from JSON as an integer: the double is the same.
        want = [(c["ref"], c["row"], c["col"], c["kind"], float(c["value"]) if "value" in c else None,
                 c.get("text"), c.get("shown"), c.get("iso"), c["display"]["style"] if "display" in c else None,
                 c["alignment"])
                for c in s["cells"]]
        assert len(got) == len(want), (path, s["sheet"], len(got), len(want))
        for g, w in zip(got, want):
            assert g == w, (path, g, w)
statuses = {f[1].split("/")[-1]: f[4] for f in files}
assert statuses["cut.cal"] == "damaged" and statuses["notes.txt"] == "not-a-worksheet", statuses
assert db.execute("select count(*) from cells c join files f on f.id = c.file where f.path like '%cut.cal'").fetchone()[0] > 0
PY

# The sqlite3 shell: searches by position and by text use their indexes, and the counts per file are
# the JSON's.
sqlite3 archive.db "explain query plan select * from cells where file = 2 and sheet = 1 and row = 3 and col = 1" |
  grep -q 'USING PRIMARY KEY (file=? AND sheet=? AND row=? AND col=?)' || fail "a search by position uses no index"
sqlite3 archive.db "select f.path, count(*) from cells c join files f on f.id = c.file group by c.file order by c.file" >shell.txt
$python -c '
import json, sys
for l in open("all.jsonl"):
    b = json.loads(l)
    n = sum(len(s["cells"]) for s in b["sheets"])
    if n: print(b["file"] + "|" + str(n))' >json.txt
cmp -s shell.txt json.txt || fail "cells per file: $(diff shell.txt json.txt | head -5)"
sqlite3 archive.db "explain query plan select * from cells where text = 'Total'" | grep -q 'INDEX cells_text' ||
  fail "a search by text does not use its index"

# Refusals: a database to standard output or a folder; --no-clobber keeps an existing one.
"$sc5view" --format sqlite in/a/budget.cal >out.bin 2>err.txt
[[ $? -eq 2 && ! -s out.bin ]] && grep -q 'writes a database file: name it with -o FILE' err.txt || fail "sqlite to stdout: $(cat err.txt)"
"$sc5view" --format sqlite -o dbs/ in/a/budget.cal 2>err.txt
[[ $? -eq 2 ]] || fail "sqlite into a folder was not refused"
before=$(sha256sum archive.db)
"$sc5view" --no-clobber -o archive.db in/a/budget.cal 2>err.txt
[[ $? -eq 6 && $(sha256sum archive.db) == "$before" ]] && grep -q 'archive.db: --no-clobber: File exists' err.txt ||
  fail "--no-clobber over a database: $(cat err.txt)"
"$sc5view" -o small.db in/a/budget.cal && [[ $(sqlite3 small.db "select status from files") == ok ]] ||
  fail "-o small.db did not make a database"

# Interrupted, then killed: the database opens and its complete files hold all their cells.
# Enough inputs of 60,000 cells that the run is still going when the signal comes.
many_inputs 150 60000 "$make"
check_partial() {
  $python - "$1" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
assert db.execute("pragma integrity_check").fetchone()[0] == "ok"
rows = db.execute("select f.status, f.cells, (select count(*) from cells c where c.file = f.id) from files f").fetchall()
done = [r for r in rows if r[0] == "ok"]
assert len(rows) == 150 and 0 < len(done) < 150, [r[0] for r in rows]
assert all(cells == count and cells > 0 for _, cells, count in done), done
rest = {r[0] for r in rows if r[0] != "ok"}
assert rest <= set(sys.argv[2].split(",")) and all(r[2] == 0 for r in rows if r[0] != "ok"), rest
PY
}
signalled 1 INT "$sc5view" --format sqlite -o stopped.db "${inputs[@]}"
[[ $rc -eq 130 ]] || fail "the interrupted run exited with $rc, not 130"
check_partial stopped.db interrupted,not-started || fail "the database of an interrupted run"
signalled 1 KILL "$sc5view" --format sqlite -o killed.db "${inputs[@]}"
left=(.killed.db.??????)
[[ ! -e killed.db && -f ${left[0]} ]] || fail "a killed run: $(ls -A)"
check_partial "${left[0]}" pending || fail "the database a killed run left"

[[ $failures -eq 0 ]] && echo "sqlite cases pass"
exit $((failures > 0))
