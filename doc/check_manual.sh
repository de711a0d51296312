#!/usr/bin/env bash
# The manual, and so the man page made from it, keeps up with the program: every option, exit code and
# environment variable that `sc5view --help` lists must stand in doc/sc5view.md (options as `--name`,
# exit codes as a row of its table: "| CODE |").
#
#   doc/check_manual.sh SC5VIEW MANUAL
set -euo pipefail
sc5view=$1
manual=$2
help=$("$sc5view" --help)
missing=0
# An option with a short form may stand as either (`-o PATH`).
while read -r long short; do
  grep -qF -- "\`$long" "$manual" || { [[ -n $short ]] && grep -qF -- "\`$short " "$manual"; } ||
    { echo "manual: no $long" >&2; missing=1; }
done < <(printf '%s\n' "$help" | grep -oE '^ +(-[a-z], )?--[a-z-]+' | sed -E 's/^ +//; s/^(-[a-z]), (--[a-z-]+)/\2 \1/' |
         sort -u)
while read -r code; do
  grep -qE -- "^\| $code \|" "$manual" || { echo "manual: no exit code $code" >&2; missing=1; }
done < <(printf '%s\n' "$help" | sed -n '/^Exit codes:/,/^[^ ]/p' | grep -oE '^ +[0-9]+ ' | tr -d ' ')
while read -r variable; do
  grep -qF -- "$variable" "$manual" || { echo "manual: no $variable" >&2; missing=1; }
done < <(printf '%s\n' "$help" | grep -oE '\bSC5VIEW_[A-Z_]+' | sort -u)
exit $missing
