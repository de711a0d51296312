# Helpers the tool tests share; sourced by each script, which reports $failures at its end.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# only_files DIR NAMES...: DIR holds exactly these names (no temporary file, nothing else).
only_files() {
  local dir=$1
  shift
  local want got
  want=$(printf '%s\n' "$@" | sort)
  got=$(ls -A "$dir" | sort)
  [[ "$got" == "$want" ]] || fail "$dir holds [$(echo $got)], not [$(echo $want)]"
}

# Debian's Python, which sees the Debian packages the checks import.
python=/usr/bin/python3

# fresh_scratch DIR: DIR emptied, made and entered; the script stops when it cannot be.
fresh_scratch() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
}

# cut_and_foreign WORKSHEET DIR: DIR/cut.cal, the first 1000 bytes of WORKSHEET (a workbook damaged
# within its first sheet), and DIR/notes.txt, a file that is no worksheet.
cut_and_foreign() {
  head -c 1000 "$1" >"$2/cut.cal"
  echo "no worksheet" >"$2/notes.txt"
}

# many_inputs COUNT CELLS MAKE: the array `inputs` names COUNT links to one dense workbook of CELLS
# cells (big.cal), enough work that a run is still going when a signal comes.
many_inputs() {
  "$3" dense "$2" big.cal || exit 1
  inputs=()
  local i
  for i in $(seq 1 "$1"); do ln -sf big.cal "big$i.cal"; inputs+=("big$i.cal"); done
}

# signalled SECONDS SIGNAL COMMAND...: runs COMMAND (its error output dropped), sends it SIGNAL after
# SECONDS and sets `rc` to its exit code.
signalled() {
  local seconds=$1 signal=$2 pid
  shift 2
  "$@" 2>/dev/null &
  pid=$!
  sleep "$seconds"
  kill "-$signal" "$pid"
  wait "$pid" 2>/dev/null
  rc=$?
}
