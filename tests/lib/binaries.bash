# binaries.bash - what the build, install and package checks read in an ELF
# binary, each read one way, and in the build's record of how it compiled
# it. Sourced after lib.bash. A reader whose tool
# reads nothing (no such file, not an ELF object, no dynamic section, no
# symbol) fails, saying so on standard error, so no check built on it can
# pass on an empty answer.
#
#   dynamic BINARY TAG      the values of BINARY's dynamic entries of TAG
#                           (NEEDED, SONAME, RUNPATH, RPATH, FLAGS, FLAGS_1),
#                           one a line, without readelf's brackets and words
#   needed BINARY           the libraries BINARY needs (NEEDED), one a line
#   runpath BINARY          its RUNPATH, empty if it has none
#   bound_at_load BINARY    its dynamic section asks for every symbol to be
#                           bound at load (BIND_NOW); lazy BINARY: it does not
#   imports BINARY          the symbols it takes from other objects, one a
#                           line, by name alone (__printf_chk, not
#                           "U __printf_chk@GLIBC_2.3.4")
#   imports_any BINARY ERE  one of its imports, whole, matches ERE; prints
#                           those that do
#   imports_none BINARY ERE none does; prints those that do
#   exports BINARY          the symbols it defines, as nm's type and name
#                           (T Name@@VERSION), one a line
#   segment_flags BINARY TYPE
#                           the flags (R, RW, RE, RWE) of each of its
#                           program headers of TYPE (GNU_STACK), one a line
#   sections BINARY         the names of its sections, one a line
#   interpreter BINARY      the program loader it asks for
#   build_id BINARY         its build id, in hex
#   producers BINARY        the compiler and options of each unit, as its
#                           debug information records them, one a line
#   compiled_with COMMANDS OBJECT...
#                           the words of the command that COMMANDS, a
#                           build's compile_commands.json, records writing
#                           each OBJECT, one a line
#   library_of TREE         the one library file (libquelm.so.1.*) that the
#                           build tree TREE built, wherever its layout puts it
#   quelm_loaded PROGRAM [LOADER OPTION...]
#                           the libquelm.so.1 that the loader takes for
#                           PROGRAM, by the path it names when asked to list
#                           what PROGRAM loads (LD_TRACE_LOADED_OBJECTS, or
#                           LOADER OPTION... --list PROGRAM); empty if none
#   loads_quelm PROGRAM LIBRARY
#                           a condition: the loader takes LIBRARY, the same
#                           file, links followed, for PROGRAM's libquelm.so.1,
#                           whatever other copy its search would meet; prints
#                           which it takes
#
# Fortified calls are the C library's __NAME_chk functions, as
# imports_any BINARY "$fortified_call" finds them; the stack protector's
# __stack_chk_fail, which a whole match of the pattern leaves out, is not
# one.

# shellcheck disable=SC2034 # for the scripts that source this
fortified_call='__.*_chk'

# readelf_dynamic BINARY: readelf's dynamic section of BINARY
readelf_dynamic() {
    local out
    out=$(readelf -dW "$1") || return 1
    grep -q '^ *0x[0-9a-f]* ([A-Z_0-9]*)' <<<"$out" || { echo "readelf finds no dynamic section in $1" >&2; return 1; }
    printf '%s\n' "$out"
}

dynamic() {
    local out
    out=$(readelf_dynamic "$1") || return 1
    sed -n "s/^ *0x[0-9a-f]* ($2) *//p" <<<"$out" | sed 's/^[^[]*: \[\(.*\)\]$/\1/; s/^Flags: //'
}

needed() {
    local out
    out=$(dynamic "$1" NEEDED) || return 1
    [ -n "$out" ] || { echo "$1 needs no library: not a dynamically linked program" >&2; return 1; }
    printf '%s\n' "$out"
}

runpath() { dynamic "$1" RUNPATH; }

bound_at_load() {
    local flags
    flags=$(dynamic "$1" FLAGS) || return 1
    echo "$1: FLAGS ${flags:-none}"
    grep -qw BIND_NOW <<<"$flags"
}
lazy() {
    local flags
    flags=$(dynamic "$1" FLAGS) || return 1
    echo "$1: FLAGS ${flags:-none}"
    ! grep -qw BIND_NOW <<<"$flags"
}

# dynamic_symbols BINARY NM-OPTION AWK-PROGRAM VERB: BINARY's dynamic
# symbols that nm -D NM-OPTION lists, as AWK-PROGRAM prints them; none fails,
# saying that nm lists no symbol that BINARY VERBs
dynamic_symbols() {
    local out
    out=$(nm -D "$2" "$1") || return 1
    out=$(awk "$3" <<<"$out")
    [ -n "$out" ] || { echo "nm lists no symbol that $1 $4" >&2; return 1; }
    printf '%s\n' "$out"
}

# shellcheck disable=SC2016 # awk's own $NF
imports() { dynamic_symbols "$1" --undefined-only 'NF >= 2 { sub(/@.*/, "", $NF); print $NF }' imports; }
imports_any() {
    local names
    names=$(imports "$1") || return 1
    grep -Ex -e "$2" <<<"$names" || { echo "$1 imports no symbol matching $2" >&2; return 1; }
}
imports_none() {
    local names
    names=$(imports "$1") || return 1
    ! grep -Ex -e "$2" <<<"$names"
}

# shellcheck disable=SC2016 # awk's own $NF
exports() { dynamic_symbols "$1" --defined-only 'NF >= 2 { print $(NF - 1), $NF }' defines; }

segment_flags() {
    local out
    out=$(readelf -lW "$1") || return 1
    grep -q '^ *LOAD ' <<<"$out" || { echo "readelf finds no program headers in $1" >&2; return 1; }
    awk -v type="$2" '$1 == type { flags = ""; for (i = 7; i < NF; i++) flags = flags $i; print flags }' <<<"$out"
}

sections() {
    local out
    out=$(readelf -SW "$1") || return 1
    out=$(sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p' <<<"$out" | grep -v '^$')
    [ -n "$out" ] || { echo "readelf finds no sections in $1" >&2; return 1; }
    printf '%s\n' "$out"
}

interpreter() {
    local out
    out=$(readelf -lW "$1" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]$/\1/p')
    [ -n "$out" ] || { echo "$1 asks for no program loader" >&2; return 1; }
    printf '%s\n' "$out"
}

build_id() {
    local out
    out=$(readelf -nW "$1" | sed -n 's/.*[[:space:]]Build ID: \([0-9a-f]*\)$/\1/p')
    [ -n "$out" ] || { echo "$1 has no build id" >&2; return 1; }
    printf '%s\n' "$out"
}

producers() {
    local out
    out=$(readelf --debug-dump=info "$1" | sed -n 's/.*DW_AT_producer *:.*): //p')
    [ -n "$out" ] || { echo "readelf finds no unit's compile options in $1" >&2; return 1; }
    printf '%s\n' "$out"
}

compiled_with() { cmake -P "${BASH_SOURCE[0]%/*}/compile-arguments.cmake" "$@"; }

library_of() {
    local found
    found=$(find "$1" -name 'libquelm.so.1.*' -type f)
    if [ -z "$found" ] || [ "$(wc -l <<<"$found")" -ne 1 ]; then
        echo "library_of $1: not one library file but: ${found:-none}" >&2
        return 1
    fi
    printf '%s\n' "$found"
}

quelm_loaded() {
    local program=$1 out
    shift
    if [ $# -gt 0 ]; then
        out=$("$@" --list "$program" 2>&1)
    else
        out=$(LD_TRACE_LOADED_OBJECTS=1 "$program" 2>&1)
    fi
    sed -n 's/^[[:space:]]*libquelm\.so\.1 => \(.*\) (0x[0-9a-f]*)$/\1/p' <<<"$out"
}

loads_quelm() {
    local found
    found=$(quelm_loaded "$1")
    echo "$1 loads ${found:-no libquelm.so.1}${found:+ ($(readlink -f "$found"))}; $2 is $(readlink -f "$2")"
    [ -n "$found" ] && [ "$found" -ef "$2" ]
}
