# consumers.bash - the consumers of an installed libquelm (consumers/),
# shared by the checks of the installed tree and of the packages. Sourced
# after lib.bash.
quelm_consumers=$(cd "${BASH_SOURCE[0]%/*}/consumers" && pwd)
quelm_example=$(cd "${BASH_SOURCE[0]%/*}/../../examples" && pwd)/app.c

# consumers ROOT PC-OPTION... : programs of someone else's, in C++ and in
# C89, built against the libquelm installed under ROOT with CMake and with
# pkg-config (called with PC-OPTION...), then run, and the README's
# examples/app.c; LD_LIBRARY_PATH, if set, finds the library.
consumers() {
    local root=$1 consumer=$quelm_consumers flags
    shift
    : "${work:?consumers: no scratch folder}"
    # Someone else's project is not in this tree's folder, whose path may
    # hold a "#", which CMake's Makefiles cannot take.
    cp -R "$consumer" "$work/consumer-source"
    check "a CMake consumer configures with find_package(quelm)" \
        cmake -S "$work/consumer-source" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_RULE_MESSAGES=OFF
    check "the CMake consumers build" cmake --build "$work/consumer"
    check "the CMake C++ consumer calls both functions" "$work/consumer/consumer"
    check "the CMake C89 consumer calls both functions" "$work/consumer/c89-consumer"
    flags=$(pkg-config "$@" --cflags --libs quelm)
    # shellcheck disable=SC2086 # the flags are words
    check "a pkg-config C++ consumer builds" c++ -o "$work/pc-consumer" "$consumer/consumer.cpp" $flags
    check "the pkg-config C++ consumer calls both functions" "$work/pc-consumer"
    # shellcheck disable=SC2086
    check "a pkg-config C89 consumer builds with -std=c89 -pedantic" cc -std=c89 -pedantic -Wall -Wextra -Werror \
        -o "$work/pc-c89-consumer" "$consumer/consumer.c" $flags
    check "the pkg-config C89 consumer calls both functions" "$work/pc-c89-consumer"
    # The README's own example, built as the README builds it.
    # shellcheck disable=SC2086
    check "examples/app.c builds with pkg-config, as C89" cc -std=c89 -pedantic -Wall -Wextra -Werror \
        -o "$work/app" "$quelm_example" $flags
    check "examples/app.c runs and says what both calls answered" example_answers "$work/app"
}

# example_answers APP: APP runs, and says what the query and the request gave.
example_answers() {
    local out
    out=$("$1" 2>&1) || { echo "$out"; return 1; }
    echo "$out"
    grep -qx 'process mask [0-9a-f]*, system mask [0-9a-f]*' <<<"$out" &&
        grep -qx 'thread moved onto the process mask; it was on [0-9a-f]*' <<<"$out"
}
