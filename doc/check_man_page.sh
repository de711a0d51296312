#!/usr/bin/env bash
# The man page keeps up with the program: every option and every exit code that `sc5view --help` lists
# must stand in doc/sc5view.1, so a new option or code cannot ship undocumented there.
#
#   doc/check_man_page.sh SC5VIEW MAN_PAGE
set -euo pipefail
sc5view=$1
page=$2
help=$("$sc5view" --help)
missing=0
# Long options as the page writes them: every "-" escaped.
while read -r option; do
  grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$page" || { echo "man page: no $option" >&2; missing=1; }
done < <(printf '%s\n' "$help" | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)
# Exit codes: the lines of the "Exit codes:" block.
while read -r code; do
  grep -qx -- "\.B $code" "$page" || { echo "man page: no exit code $code" >&2; missing=1; }
done < <(printf '%s\n' "$help" | sed -n '/^Exit codes:/,/^[^ ]/p' | grep -oE '^ +[0-9]+ ' | tr -d ' ')
# The environment variables the help names.
while read -r variable; do
  grep -qF -- "$variable" "$page" || { echo "man page: no $variable" >&2; missing=1; }
done < <(printf '%s\n' "$help" | grep -oE '\bSC5VIEW_[A-Z_]+' | sort -u)
exit $missing
