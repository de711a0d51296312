#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh), installs the runtime package on this machine, runs
# the installed sc5view on every example workbook against its golden output, checks that it found the
# filter by its soname without the -dev package, and removes the package again. Needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

mapfile -t packages < <(bash "$root/scripts/package.sh")
runtime=
for p in "${packages[@]}"; do [[ $(dpkg-deb -f "$p" Package) == sc5filter ]] && runtime=$p; done
[[ -n "$runtime" ]] || { echo "check-packages: no runtime package among ${packages[*]}" >&2; exit 1; }

step() { printf 'check-packages: %s\n' "$*"; }
work=$(mktemp -d)
remove() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq sc5filter >/dev/null 2>&1 || true; }
trap 'remove; rm -rf "$work"' EXIT

step "install $(basename "$runtime")"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$runtime" >/dev/null
dpkg -s sc5filter-dev >/dev/null 2>&1 && { echo "check-packages: the -dev package is installed too" >&2; exit 1; }
for f in /usr/bin/sc5view /usr/share/man/man1/sc5view.1.gz; do
  [[ -e "$f" ]] || { echo "check-packages: the package installed no $f" >&2; exit 1; }
done

step "installed sc5view on the examples"
(cd "$work" && /usr/bin/sc5view --version) | tee "$work/version.txt"
grep -q "^filter /usr/lib/.*/libsc5filter\.so\.1: " "$work/version.txt" ||
  { echo "check-packages: the installed sc5view does not load the packaged filter by its soname" >&2; exit 1; }
for name in showcase budget wide; do
  /usr/bin/sc5view "$root/examples/$name.cal" >"$work/$name.txt"
  cmp -s "$root/tests/golden/$name.txt" "$work/$name.txt" ||
    { echo "check-packages: the installed sc5view shows $name.cal otherwise:" >&2;
      diff -u "$root/tests/golden/$name.txt" "$work/$name.txt" | head -20 >&2; exit 1; }
  echo "check-packages: $name.cal as tests/golden/$name.txt"
done

step "remove"
remove
[[ ! -e /usr/bin/sc5view ]] || { echo "check-packages: /usr/bin/sc5view is still there" >&2; exit 1; }
step "ok"
