#!/usr/bin/env bash
# check_face.sh - checks the face of a filter build: what it exports, what it needs, and that it carries
# no C++ runtime and no writable data of its own.
#
#   check_face.sh PART LIB EXPORTS_MAP NM READELF [sanitized]
#
# PART is "exports" (exported names, NEEDED entries, no exceptions or RTTI, no writable data) or
# "imports" (undefined dynamic symbols). NM and READELF name the binutils for the library's target, so
# a cross build passes e.g. mips-linux-gnu-nm. With "sanitized" (any non-empty sixth argument) the
# sanitizer runtimes may appear in NEEDED, and the imports part is skipped (exit 77), since those
# runtimes add symbols of their own.
set -u

part=${1:?part}
lib=${2:?library}
map=${3:?exports map}
nm_tool=${4:?nm}
readelf_tool=${5:?readelf}
sanitized=${6:-}

failures=0
# Symbols of the function-type check in a sanitized build: type information of function types.
function_check='^(_ZTIF.*|_ZTSF.*|_ZTVN10__cxxabiv120__function_type_infoE)$'
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$lib" ] || { echo "FAIL: no library at $lib" >&2; exit 1; }
command -v "$nm_tool" >/dev/null || { echo "FAIL: no $nm_tool" >&2; exit 1; }
command -v "$readelf_tool" >/dev/null || { echo "FAIL: no $readelf_tool" >&2; exit 1; }

# Symbol names of an nm listing without version suffixes (name@GLIBC_2.2.5, name@@VERS).
names_of() { awk '{print $NF}' | sed 's/@.*//' | sort -u; }

# The names of the version script's global block.
map_names() {
    sed 's|/\*.*\*/||g' "$map" | tr ';\n\t' '   ' |
        sed -n 's/.*global:\(.*\)local:.*/\1/p' | tr ' ' '\n' | sed '/^$/d' | sort -u
}

check_exports() {
    local want have extra missing
    want=$(map_names)
    [ -n "$want" ] || fail "no names found in $map"
    have=$("$nm_tool" -D --defined-only "$lib" | names_of)
    extra=$(comm -13 <(echo "$want") <(echo "$have"))
    missing=$(comm -23 <(echo "$want") <(echo "$have"))
    [ -z "$extra" ] || fail "exported but not in $(basename "$map"): $(echo $extra)"
    [ -z "$missing" ] || fail "in $(basename "$map") but not exported: $(echo $missing)"
}

check_needed() {
    local needed allowed='^libc\.so(\.[0-9]+)?$'
    [ -z "$sanitized" ] || allowed='^(libc\.so(\.[0-9]+)?|lib(a|ub|t|l)san\.so(\.[0-9]+)*|libm\.so(\.[0-9]+)?|libgcc_s\.so(\.[0-9]+)?|libstdc\+\+\.so(\.[0-9]+)*|libdl\.so(\.[0-9]+)?|libpthread\.so(\.[0-9]+)?|librt\.so(\.[0-9]+)?)$'
    needed=$("$readelf_tool" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
    for n in $needed; do
        [[ $n =~ $allowed ]] || fail "needs $n"
    done
    if [ -z "$sanitized" ]; then
        echo "$needed" | grep -q '^libc\.so' || fail "does not need libc"
    fi
}

check_no_cxx_runtime() {
    local dyn all bad
    dyn=$("$nm_tool" -D "$lib" | names_of)
    all=$("$nm_tool" "$lib" 2>/dev/null | names_of)
    bad=$(printf '%s\n%s\n' "$dyn" "$all" | grep -E '^(__gxx_personality_v0|_ZTI|_ZTS|_ZTV|__cxa_(begin_catch|end_catch|throw|allocate_exception|rethrow|guard_acquire|pure_virtual)|_Unwind_Resume)' | sort -u)
    # The function-type check of a sanitized build describes each function's type for the check (type
    # information of function types, which needs libstdc++'s vtable for them); nothing else of the kind.
    [ -z "$sanitized" ] || bad=$(echo "$bad" | grep -vE "$function_check" | sed '/^$/d')
    [ -z "$bad" ] || fail "C++ runtime symbols: $(echo $bad)"
    "$readelf_tool" -S -W "$lib" | grep -q '\.gcc_except_table' && fail "has exception tables (.gcc_except_table)"
    [ -n "$sanitized" ] || ! "$readelf_tool" -d "$lib" | grep -q 'libstdc++' || fail "needs libstdc++"
    return 0
}

# Writable data symbols: B/D (and small-data G/S) of either binding, except the toolchain's own and, in
# a sanitized build, the instrumentation's (source locations and shadow bookkeeping).
check_no_data() {
    local listing data toolchain sanitizer='^(__unnamed_[0-9]+|_*asan.*|__odr_asan.*|__ubsan.*|__sancov.*)$'
    toolchain='^(completed\.[0-9]+|__dso_handle|_DYNAMIC|_GLOBAL_OFFSET_TABLE_|__TMC_END__|.*_array_entry|__bss_start|_edata|_end|_fbss|_fdata|_gp|_gp_disp|__RLD_MAP|_DYNAMIC_LINKING)$'
    listing=$("$nm_tool" "$lib" 2>/dev/null)
    if [ -z "$listing" ]; then
        echo "note: $lib has no symbol table (stripped); writable data not checked" >&2
        return
    fi
    data=$(echo "$listing" | awk 'NF == 3 && $2 ~ /^[BbDdGgSs]$/ {print $3}' | grep -vE "$toolchain")
    [ -z "$sanitized" ] || data=$(echo "$data" | grep -vE "$sanitizer" | grep -vE "$function_check")
    [ -z "$data" ] || fail "writable data of its own: $(echo $data)"
}

check_imports() {
    local undefined bad
    undefined=$("$nm_tool" -D --undefined-only "$lib" | names_of)
    bad=$(echo "$undefined" | grep -vE '^(malloc|free|memset|strcpy|strcmp|strlen|__cxa_finalize|__gmon_start__|_ITM_[A-Za-z]+|__stack_chk_fail|__stack_chk_guard)$' | sed '/^$/d')
    [ -z "$bad" ] || fail "needs symbols beyond its allowance: $(echo $bad)"
}

case "$part" in
exports)
    check_exports
    check_needed
    check_no_cxx_runtime
    check_no_data
    ;;
imports)
    if [ -n "$sanitized" ]; then
        echo "sanitized build: undefined symbols not checked"
        exit 77
    fi
    check_imports
    ;;
*)
    echo "unknown part $part" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed for $lib" >&2
    exit 1
fi
echo "$part: $lib passes"
