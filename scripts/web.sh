#!/usr/bin/env bash
# web.sh - builds the browser viewer and runs its tests.
#
#   bash scripts/web.sh            build, then the node and browser tests
#   bash scripts/web.sh --build    build only: build-web/sc5view.html (open it from disk or any server)
#
# It installs the packages of scripts/packages/{run,test,web}.txt when they are missing, builds the
# project natively into build/ (sc5view writes the reference outputs) and the WebAssembly build into
# build-web/ (emcmake), then runs:
#   sc5view_render_tests  view/'s unit tests (numbers, dates, code page 437, grid) built for wasm32
#   check_face.js       the filter module exports exactly the filter's names and the allocator
#   js_host.js          a JavaScript host over the filter module, with every output routine and with two
#   module_outputs.js   the viewer module's JSON, CSV and grid rows against sc5view's, stopped every 1, 7,
#                       4096 cells and after returning to a save point
#   browser_test.py     the page in headless Chromium: the grids, the cursor, the cell bar, finding,
#                       copying, downloads, axe-core's accessibility rules (npm, into build-web/npm),
#                       dark mode and a phone's screen (screenshots in build-web/screenshots)
# over the examples, the trace check's generated workbooks, the agreement test's varied workbooks, a
# generated workbook of 10^5 cells and three workbooks cut short
# (with SC5_WEB_HUGE=1 also one of 10^6 cells, measured in the browser and closed again; with
# SC5_WEB_HUGE=3 one of 3*10^6 cells too).
#
# Environment: SC5_JOBS (parallel jobs, default 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SC5_JOBS:-8}
build_only=0
[[ ${1:-} == --build ]] && build_only=1

bash "$root/scripts/install-packages.sh" run test web

# emcc runs its JavaScript tools with node, which must find Debian's node modules (acorn among them).
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$' || true)
[[ -n $acorn ]] || { echo "web.sh: Debian's node-acorn is not installed" >&2; exit 2; }
export NODE_PATH=${acorn%/acorn/package.json}${NODE_PATH:+:$NODE_PATH}

step() { printf '\n==== %s ====\n' "$*"; }

step "native build (sc5view for the reference outputs)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs" --target sc5view sc5filter sc5_make_workbooks sc5_make_probe_workbook trace_dump

# The XLSX and ODS writers need zlib, libzip and libxml2 built for wasm32: from Debian's own sources
# (apt-get source, through a sources list of this build's own, so the machine's is left alone), into
# build-web-deps/prefix, once. Each needs a word for the cross build: zlib's CMake file wants a Windows
# resource file Debian's tarball leaves out (its configure script builds it), libzip's type sizes are
# given (CMake's test runs fail under this node), libxml2 keeps its thread code (2.9's does not compile
# without it where pthread.h exists).
wasm_deps() {
  local deps=$root/build-web-deps prefix=$root/build-web-deps/prefix
  [[ -f $prefix/lib/libz.a && -f $prefix/lib/libzip.a && -f $prefix/lib/libxml2.a ]] && return 0
  rm -rf "$deps"
  mkdir -p "$deps/apt/parts" "$deps/apt/lists/partial" "$deps/src"
  # The machine's own mirrors as source lists: deb822 (Debian 12's default), else the one-line list.
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$deps/apt/parts/debian.sources"
  elif [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$deps/apt/parts/debian.list"
  else
    echo "web: no apt sources list (/etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list) to take" \
      "the source packages of zlib, libzip and libxml2 from" >&2
    exit 1
  fi
  local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$deps/apt/parts" -o "Dir::State::Lists=$deps/apt/lists")
  apt-get "${apt[@]}" update -qq
  (cd "$deps/src" && apt-get "${apt[@]}" source --download-only -qq zlib/bookworm libzip/bookworm libxml2/bookworm)
  for t in "$deps"/src/*.orig.tar.*; do tar -xf "$t" -C "$deps/src"; done
  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_PREFIX_PATH=$prefix"
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node -DBUILD_SHARED_LIBS=OFF "-DZLIB_INCLUDE_DIR=$prefix/include"
    "-DZLIB_LIBRARY=$prefix/lib/libz.a")
  (cd "$deps"/src/zlib-*/ && emconfigure ./configure --static "--prefix=$prefix" && emmake make -j "$jobs" && emmake make install)
  emcmake cmake -S "$(echo "$deps"/src/libzip-*/)" -B "$deps/libzip" "${common[@]}" -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 \
    -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  cmake --build "$deps/libzip" -j "$jobs" && cmake --install "$deps/libzip" >/dev/null
  emcmake cmake -S "$(echo "$deps"/src/libxml2-*/)" -B "$deps/libxml2" "${common[@]}" -DLIBXML2_WITH_PYTHON=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_THREADS=ON \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF >/dev/null
  cmake --build "$deps/libxml2" -j "$jobs" && cmake --install "$deps/libxml2" >/dev/null
}

step "zlib, libzip and libxml2 for wasm32 (build-web-deps)"
wasm_deps
ls -l "$root"/build-web-deps/prefix/lib/lib{z,zip,xml2}.a

step "WebAssembly build (build-web)"
emcmake cmake -S "$root/web" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DSC5_WASM_DEPS=$root/build-web-deps/prefix" >/dev/null
cmake --build "$root/build-web" -j "$jobs"
ls -l "$root/build-web/sc5view.html" "$root/build-web/sc5filter.wasm" "$root/build-web/sc5web.wasm"
((build_only)) && exit 0

step "reference outputs of sc5view"
ref=$root/build-web/reference
rm -rf "$ref"
mkdir -p "$ref/workbooks"
"$root/build/tests/cross/trace_dump" --write-generated "$ref/workbooks"
"$root/build/tools/sc5_make_workbooks" dense 100000 "$ref/workbooks/dense-1e5.cal"
# Every control byte, errors, a one-column sheet: the page's characters are sc5view's.
"$root/build/tools/sc5_make_probe_workbook" "$ref/workbooks/generated-probe.cal"
# The values, texts and shapes outputs disagree on (the generator of sc5view's agreement test): days
# below 1 and past every calendar, ties, 17 digits, every byte in texts, one-column sheets, and a cell in
# the last row and last column, where stops of 1, 7 and 4096 cells land.
"$root/build/tools/sc5_make_workbooks" varied 12 "$ref/workbooks" 20
for f in "$ref"/workbooks/book*.cal; do mv "$f" "$ref/workbooks/generated-varied-$(basename "$f")"; done
huge=()
if [[ ${SC5_WEB_HUGE:-0} != 0 ]]; then
  "$root/build/tools/sc5_make_workbooks" dense 1000000 "$ref/workbooks/dense-1e6.cal"
  huge=(--huge "$ref/workbooks/dense-1e6.cal")
fi
if [[ ${SC5_WEB_HUGE:-0} == 3 ]]; then
  "$root/build/tools/sc5_make_workbooks" dense 3000000 "$ref/workbooks/dense-3e6.cal"
  huge+=(--huge "$ref/workbooks/dense-3e6.cal")
fi
# Cut short: the showcase within its third sheet, a generated workbook in the middle.
head -c 3000 "$root/examples/showcase.cal" >"$ref/workbooks/cut-showcase.cal"
generated_one=$ref/workbooks/generated-default-3.cal
head -c $(($(stat -c %s "$generated_one") / 2)) "$generated_one" >"$ref/workbooks/cut-generated.cal"
varied_one=$ref/workbooks/generated-varied-book2.cal
head -c $(($(stat -c %s "$varied_one") * 2 / 3)) "$varied_one" >"$ref/workbooks/cut-varied.cal"
shopt -s nullglob
examples=("$root"/examples/*.cal)
generated=("$ref"/workbooks/generated-*.cal)
shopt -u nullglob
cut=("$ref"/workbooks/cut-*.cal)
inputs=("${examples[@]}" "${generated[@]}" "$ref/workbooks/dense-1e5.cal" "${cut[@]}")
sc5view=$root/build/tools/sc5view
# sc5view's outputs; a cut workbook is written as far as it could be read, exit code 8, and the reason
# on standard error is kept as <stem>.err for the tests.
damaged() { [[ $1 -eq 8 ]]; }
for f in "${inputs[@]}"; do
  stem=$(basename "$f" .cal)
  # The page knows a file by its name alone: sc5view is given the bare name too (its JSON holds the
  # path as given).
  status=0
  (cd "$(dirname "$f")" && "$sc5view" --format json "$(basename "$f")") >"$ref/$stem.json" 2>"$ref/$stem.err" ||
    status=$?
  ((status == 0)) || damaged $status || { cat "$ref/$stem.err"; exit 1; }
  [[ -s $ref/$stem.err ]] || rm "$ref/$stem.err"
  "$sc5view" "$f" >"$ref/$stem.txt" 2>/dev/null || damaged $?
  "$sc5view" --format csv -o "$ref/" "$f" 2>/dev/null || damaged $?
  # The packages with their fixed date, as the page makes them (it has no SOURCE_DATE_EPOCH).
  for format in xlsx ods; do
    (cd "$(dirname "$f")" && env -u SOURCE_DATE_EPOCH "$sc5view" --format $format -o "$ref/$stem.$format" "$(basename "$f")") \
      2>/dev/null || damaged $?
  done
done

# axe-core from npm for the accessibility checks, pinned in web/tests/package.json (it has no
# dependencies of its own), into build-web/npm.
step "axe-core (npm)"
npm_dir=$root/build-web/npm
axe=$npm_dir/node_modules/axe-core/axe.min.js
if ! cmp -s "$root/web/tests/package.json" "$npm_dir/package.json" || [[ ! -f $axe ]]; then
  mkdir -p "$npm_dir"
  cp "$root/web/tests/package.json" "$npm_dir/package.json"
  (cd "$npm_dir" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
fi
ls -l "$axe"

failed=()
run() {  # name, command...
  local name=$1
  shift
  step "$name"
  "$@" || failed+=("$name")
}
run "rendering library's unit tests on wasm32" node "$root/build-web/sc5view_render_tests.js"
run "filter module face" node "$root/web/tests/check_face.js" "$root/build-web/sc5filter.wasm" "$root/filter/exports.map"
run "JavaScript host over the filter module" node "$root/web/tests/js_host.js" "$root/build-web" "$ref" "${inputs[@]}"
run "viewer module against sc5view" node "$root/web/tests/module_outputs.js" "$root/build-web" "$ref" "${inputs[@]}"
run "the page in headless Chromium" /usr/bin/python3 "$root/web/tests/browser_test.py" \
  --page "$root/build-web/sc5view.html" --reference "$ref" --screenshots "$root/build-web/screenshots" \
  --big "$ref/workbooks/dense-1e5.cal" --cut "$ref/workbooks/cut-showcase.cal" --axe "$axe" "${huge[@]}" "${examples[@]}"

step "summary"
if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "web: all checks passed"
