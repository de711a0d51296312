#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh), installs the runtime package on this machine, runs
# the installed sc5view on every example workbook against its golden output, checks that it found the
# filter by its soname without the -dev package, that the file(1) magic, the shared-mime-info type
# and the bash completion work; then installs the Python package too and reads every
# example with Debian's interpreter, cell for cell as the installed sc5view's JSON, and writes its XLSX
# byte for byte as the installed sc5view does; removes both again.
# Needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

mapfile -t packages < <(bash "$root/scripts/package.sh")
runtime= python=
for p in "${packages[@]}"; do
  case $(dpkg-deb -f "$p" Package) in
    sc5filter) runtime=$p ;;
    python3-sc5) python=$p ;;
  esac
done
[[ -n "$runtime" && -n "$python" ]] || { echo "check-packages: no runtime or Python package among ${packages[*]}" >&2; exit 1; }

step() { printf 'check-packages: %s\n' "$*"; }
work=$(mktemp -d)
remove() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq python3-sc5 sc5filter >/dev/null 2>&1 || true; }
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

step "the worksheet type: file(1) magic, shared-mime-info, bash completion"
[[ $(file -b -m /usr/share/file/sc5filter.mgc "$root/examples/budget.cal") == "SuperCalc 5 worksheet" ]] ||
  { echo "check-packages: the installed file(1) magic does not know budget.cal" >&2; exit 1; }
type=$(gio info -a standard::content-type "$root/examples/budget.cal" | sed -n 's/^ *standard::content-type: //p')
[[ $type == application/x-supercalc5 ]] ||
  { echo "check-packages: shared-mime-info takes budget.cal for $type" >&2; exit 1; }
[[ $(bash -c 'source /usr/share/bash-completion/completions/sc5view; COMP_WORDS=(sc5view --format s); COMP_CWORD=2
               _sc5view; echo "${COMPREPLY[*]}"') == sqlite ]] ||
  { echo "check-packages: the installed completion does not complete --format" >&2; exit 1; }
echo "check-packages: budget.cal is application/x-supercalc5 to file -m and to GIO"

step "install $(basename "$python")"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$python" >/dev/null
for name in showcase budget wide; do
  /usr/bin/sc5view --format json "$root/examples/$name.cal" >"$work/$name.json"
  /usr/bin/sc5view "$root/examples/$name.cal" -o "$work/$name.xlsx"
  (cd "$work" && /usr/bin/python3 - "$root/examples/$name.cal" "$work/$name.json" "$work/$name.xlsx") <<'PY'
import json, os, sys
import sc5
assert os.path.realpath(sc5.FILTER_PATH).startswith("/usr/lib/"), sc5.FILTER_PATH
book = sc5.open(sys.argv[1])
with open(sys.argv[2]) as f:
    view = json.load(f)
def shown(c):
    return c["text"] if c["kind"] == "text" else c.get("shown", "ERROR")
want = [(s["sheet"] - 1, c["ref"], c["kind"], shown(c)) for s in view["sheets"] for c in s["cells"]]
got = [(sheet.index, cell.ref, cell.kind, cell.shown) for sheet in book.sheets for cell in sheet]
if got != want:
    diff = next(i for i, (a, b) in enumerate(zip(got + [None] * len(want), want + [None] * len(got))) if a != b)
    sys.exit(f"check-packages: sc5 reads {sys.argv[1]} otherwise at cell {diff}: {got[diff:diff + 1]} != {want[diff:diff + 1]}")
print(f"check-packages: sc5 reads {os.path.basename(sys.argv[1])}: {len(got)} cells as sc5view's JSON")
book.to_xlsx(sys.argv[3] + ".sc5.xlsx")
with open(sys.argv[3], "rb") as a, open(sys.argv[3] + ".sc5.xlsx", "rb") as b:
    if a.read() != b.read():
        sys.exit(f"check-packages: sc5 writes {sys.argv[1]} as XLSX otherwise than sc5view")
print(f"check-packages: sc5 writes {os.path.basename(sys.argv[1])} as sc5view's XLSX")
PY
done

step "remove"
remove
for f in /usr/bin/sc5view /usr/lib/python3/dist-packages/sc5; do
  [[ ! -e "$f" ]] || { echo "check-packages: $f is still there" >&2; exit 1; }
done
step "ok"
