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
