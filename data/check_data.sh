#!/usr/bin/env bash
# The files the package installs beside sc5view: the file(1) magic and the shared-mime-info type
# know worksheets by their signature (a cut one too, a text named .cal not), and the bash completion
# offers every long option and format that `sc5view --help` names.
#
#   data/check_data.sh SC5VIEW EXAMPLES_DIR SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 examples=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

head -c 20 "$examples/budget.cal" >cut.cal
echo "a calendar, not a worksheet" >text.cal
cp "$examples/budget.cal" NOEXT

# file(1) with the magic alone.
for case in "$examples/budget.cal|application/x-supercalc5" "cut.cal|application/x-supercalc5" \
            "NOEXT|application/x-supercalc5" "text.cal|text/plain"; do
  IFS='|' read -r path want <<<"$case"
  got=$(file -b --mime-type -m "$here/sc5filter.magic" "$path")
  [[ $got == "$want" ]] || fail "file(1): $path is $got, not $want"
done
[[ $(file -b -m "$here/sc5filter.magic" "$examples/budget.cal") == "SuperCalc 5 worksheet" ]] || fail "file(1): no description"

# shared-mime-info: a database made of the type alone, asked through GIO.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
  mkdir -p mime/mime/packages && cp "$here/sc5filter-mime.xml" mime/mime/packages/
  update-mime-database mime/mime >/dev/null 2>&1 || fail "update-mime-database refused the type"
  for case in "$examples/budget.cal|application/x-supercalc5" "NOEXT|application/x-supercalc5" "text.cal|text/plain"; do
    IFS='|' read -r path want <<<"$case"
    got=$(XDG_DATA_HOME=$PWD/mime XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$path" |
          sed -n 's/^ *standard::content-type: //p')
    [[ $got == "$want" ]] || fail "shared-mime-info: $path is $got, not $want"
  done
else
  echo "skipped: shared-mime-info (no update-mime-database or gio)"
fi

# bash completion: every long option of the help, every format.
completion=$here/sc5view.bash-completion
while read -r option; do
  grep -q -- "$option\\b" "$completion" || fail "the completion has no $option"
done < <("$sc5view" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
words=$(bash -c "source '$completion'; COMP_WORDS=(sc5view --format ''); COMP_CWORD=2; _sc5view; echo \${COMPREPLY[*]}")
[[ $words == "text csv json jsonl xlsx ods sqlite trace" ]] || fail "the completion of --format: $words"

[[ $failures -eq 0 ]] && echo "data files pass"
exit $((failures > 0))
