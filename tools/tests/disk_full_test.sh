#!/usr/bin/env bash
# A full disk under the xlsx and ods writers: exit 6, a one-line message, and nothing left behind,
# neither the output nor a scratch or temporary file, whether the output's own folder or TMPDIR (where
# the output of a stream target is made) runs full, early (a scratch write) or at the end (the package).
# Each case mounts a small tmpfs in a mount namespace of its own (unshare -rm); where that is not
# allowed those cases are skipped (exit 77). First, a file size limit in every format.
#   disk_full_test.sh SC5VIEW MAKE_WORKBOOKS SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sc5view=$1 make_workbooks=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/full" && cd "$scratch" || exit 1
source "$here/test_lib.sh"

"$make_workbooks" dense 100000 book.cal || exit 1

# A file size limit (ulimit -f, in KiB) fails the writes alike, in every format: exit 6, nothing left.
mkdir limited
for format in xlsx ods csv json text; do
  (ulimit -f 100; "$sc5view" --format $format --sheet 1 -o limited/out.$format book.cal 2>err.txt)
  rc=$?
  [[ $rc == 6 ]] || fail "$format under ulimit -f 100: exit $rc, not 6 ($(head -c 300 err.txt))"
  grep -q 'File too large$' err.txt || fail "$format under ulimit -f 100: message '$(head -c 300 err.txt)'"
  only_files limited
done

unshare -rm true 2>/dev/null && unshare -rm mount -t tmpfs -o size=64k tmpfs full 2>/dev/null || {
  [[ $failures -eq 0 ]] || exit 1
  echo "SKIP: cannot mount a tmpfs in a mount namespace here (the file size limits passed)"
  exit 77
}
"$sc5view" -o whole.xlsx book.cal || exit 1
# The worksheets' XML, which the writer holds in scratch files until it packs them: a folder of that
# size and half the package more fills up while the package is written.
at_the_end=$(/usr/bin/python3 -c "import os, zipfile, sys; z = zipfile.ZipFile('whole.xlsx')
print((sum(i.file_size for i in z.infolist()) + os.path.getsize('whole.xlsx') // 2) // 1024)")

# run_full SIZE WHERE FORMAT PATTERN: sc5view writes FORMAT with a tmpfs of SIZE as the output's folder
# (WHERE=target) or as TMPDIR with standard output as the target (WHERE=tmpdir).
run_full() {
  local size=$1 where=$2 format=$3 pattern=$4
  unshare -rm bash -c '
    mount -t tmpfs -o size=$1 tmpfs full || exit 99
    if [[ $2 == target ]]; then "$4" --format $3 -o full/out.$3 book.cal 2>err.txt >out.bin
    else TMPDIR=$PWD/full "$4" --format $3 -o /dev/stdout book.cal 2>err.txt >out.bin; fi
    echo $? >rc.txt
    ls -A full >left.txt' _ "$size" "$where" "$format" "$sc5view"
  local rc
  rc=$(cat rc.txt)
  [[ $rc == 6 ]] || fail "$format, $where of $size full: exit $rc, not 6 ($(head -c 300 err.txt))"
  [[ $(wc -l <err.txt) == 1 ]] && grep -Eq -- "$pattern" err.txt ||
    fail "$format, $where of $size full: message '$(head -c 300 err.txt)' does not match '$pattern'"
  [[ ! -s left.txt ]] || fail "$format, $where of $size full: left behind: $(cat left.txt)"
  [[ ! -s out.bin ]] || fail "$format, $where of $size full: wrote $(stat -c %s out.bin) bytes to standard output"
}

for where in target tmpdir; do
  run_full 64k $where xlsx '^sc5view: book\.cal: xlsx: a scratch write failed: No space left on device$'
  run_full "${at_the_end}k" $where xlsx '^sc5view: book\.cal: xlsx: cannot write the package: .*No space left on device$'
  run_full 64k $where ods '^sc5view: book\.cal: ods: .*No space left on device$'
done

[[ $failures -eq 0 ]] && echo "every full disk: exit 6, nothing left"
exit $((failures > 0))
