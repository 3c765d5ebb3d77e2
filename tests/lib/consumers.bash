# consumers.bash - the consumers of an installed libquelm (consumers/),
# shared by the checks of the installed tree and of the packages. Sourced
# after lib.bash.
#
# Each consumer shows which libquelm it was built against and runs with, and
# fails on any other than the one installed under ROOT: a stray one that the
# caller's compiler or loader search paths point at would otherwise pass as
# ROOT's. The compiler, given -H, names every header it opens; the linker,
# given -Map=%.map, writes beside the program each file it loaded; the
# loader, asked to list what the program loads, names the library it found.
source "${BASH_SOURCE[0]%/*}/binaries.bash"
quelm_consumers=$(cd "${BASH_SOURCE[0]%/*}/consumers" && pwd)
quelm_example=$(cd "${BASH_SOURCE[0]%/*}/../../examples" && pwd)/app.c
told=(-H '-Wl,-Map=%.map')

# consumers ROOT PC-OPTION... : programs of someone else's, in C++ and in
# C89, built against the libquelm installed under ROOT with CMake and with
# pkg-config (called with PC-OPTION...), then run, and the README's
# examples/app.c; LD_LIBRARY_PATH, if set, finds the library.
consumers() {
    local root=$1 consumer=$quelm_consumers flags
    shift
    : "${work:?consumers: no scratch folder}"
    # Someone else's project is not in this tree's folder, whose path may
    # hold a "#", which CMake's Makefiles cannot take. Copied from a
    # read-only tree, it is made its owner's to write and remove.
    cp -R "$consumer" "$work/consumer-source" && chmod -R u+w "$work/consumer-source"
    check "a CMake consumer configures with find_package(quelm)" \
        cmake -S "$work/consumer-source" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_RULE_MESSAGES=OFF \
        -DCMAKE_C_FLAGS=-H -DCMAKE_CXX_FLAGS=-H -DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map=%.map
    check "the CMake consumers build" logged "$work/consumer.log" cmake --build "$work/consumer"
    uses_root_quelm "the CMake C++ consumer" "$root" "$work/consumer/consumer" "$work/consumer.log"
    uses_root_quelm "the CMake C89 consumer" "$root" "$work/consumer/c89-consumer" "$work/consumer.log"
    check "the CMake C++ consumer calls both functions" "$work/consumer/consumer"
    check "the CMake C89 consumer calls both functions" "$work/consumer/c89-consumer"
    flags=$(pkg-config "$@" --cflags --libs quelm)
    # shellcheck disable=SC2086 # the flags are words
    check "a pkg-config C++ consumer builds" logged "$work/pc-consumer.log" \
        c++ "${told[@]}" -o "$work/pc-consumer" "$consumer/consumer.cpp" $flags
    uses_root_quelm "the pkg-config C++ consumer" "$root" "$work/pc-consumer" "$work/pc-consumer.log"
    check "the pkg-config C++ consumer calls both functions" "$work/pc-consumer"
    # shellcheck disable=SC2086
    check "a pkg-config C89 consumer builds with -std=c89 -pedantic" logged "$work/pc-c89-consumer.log" \
        cc "${told[@]}" -std=c89 -pedantic -Wall -Wextra -Werror -o "$work/pc-c89-consumer" "$consumer/consumer.c" $flags
    uses_root_quelm "the pkg-config C89 consumer" "$root" "$work/pc-c89-consumer" "$work/pc-c89-consumer.log"
    check "the pkg-config C89 consumer calls both functions" "$work/pc-c89-consumer"
    # The README's own example, built as the README builds it.
    # shellcheck disable=SC2086
    check "examples/app.c builds with pkg-config, as C89" logged "$work/app.log" \
        cc "${told[@]}" -std=c89 -pedantic -Wall -Wextra -Werror -o "$work/app" "$quelm_example" $flags
    uses_root_quelm "examples/app.c" "$root" "$work/app" "$work/app.log"
    check "examples/app.c runs and says what both calls answered" example_answers "$work/app"
}

# logged LOG COMMAND...: COMMAND, its output kept in LOG too
logged() {
    local log=$1 status=0
    shift
    "$@" >"$log" 2>&1 || status=$?
    cat "$log"
    return "$status"
}

# quelm_headers LOG: the quelm headers that the compiles whose output is LOG
# opened, one a line, as -H names them
quelm_headers() { sed -n 's/^\.\.* \(.*\/quelm\(\.h\|\/[^/]*\.h\)\)$/\1/p' "$1" | sort -u; }
# quelm_linked PROGRAM: the libquelm that PROGRAM's link loaded
quelm_linked() { sed -n 's/^LOAD \(.*\/libquelm\.so[.0-9]*\)$/\1/p' "$1.map"; }

# uses_root_quelm WHAT ROOT PROGRAM LOG: says which quelm.h, libquelm and
# libquelm.so.1 PROGRAM was compiled with, linked with and loads; a check
# that each is the one installed under ROOT (links followed) and that none is
# missing
uses_root_quelm() {
    local what=$1 root=$2 program=$3 log=$4 headers linked loaded
    headers=$(quelm_headers "$log") linked=$(quelm_linked "$program") loaded=$(quelm_loaded "$program")
    echo "$what: compiled with ${headers//$'\n'/, }; linked with ${linked:-no libquelm}; loads ${loaded:-no libquelm}"
    check "$what was built against, and loads, the libquelm under $root" is_root_quelm "$root" "$headers" "$linked" "$loaded"
}
# is_root_quelm ROOT HEADERS LINKED LOADED: quelm.h is among HEADERS, every
# one of which is under ROOT, and LINKED and LOADED are ROOT's library file
is_root_quelm() {
    local root=$1 headers=$2 linked=$3 loaded=$4 library include header status=0
    library=$(library_of "$root") && library=$(readlink -f "$library") || return 1
    include=$(readlink -f "$root")
    grep -q '/quelm\.h$' <<<"$headers" || { echo "no quelm.h was compiled"; status=1; }
    while IFS= read -r header; do
        [ -z "$header" ] || [[ $(readlink -f "$header") == "$include"/* ]] ||
            { echo "$header is not under $include"; status=1; }
    done <<<"$headers"
    if [ -z "$linked" ] || [ "$(readlink -f "$linked")" != "$library" ]; then
        echo "linked with ${linked:-no libquelm}, not $library"
        status=1
    fi
    if [ -z "$loaded" ] || [ "$(readlink -f "$loaded")" != "$library" ]; then
        echo "loads ${loaded:-no libquelm}, not $library"
        status=1
    fi
    return "$status"
}

# example_answers APP: APP runs, and says what the query and the request gave.
example_answers() {
    local out
    out=$("$1" 2>&1) || { echo "$out"; return 1; }
    echo "$out"
    grep -qx 'process mask [0-9a-f]*, system mask [0-9a-f]*' <<<"$out" &&
        grep -qx 'thread moved onto the process mask; it was on [0-9a-f]*' <<<"$out"
}
