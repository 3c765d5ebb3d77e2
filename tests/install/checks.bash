# checks.bash - the consumers of an installed libquelm, shared by the checks
# of the installed tree and of the packages; it brings tests/lib.bash.
source "${BASH_SOURCE[0]%/*}/../lib.bash"

# consumers ROOT PC-OPTION... : programs of someone else's, in C++ and in
# C89, built against the libquelm installed under ROOT with CMake and with
# pkg-config (called with PC-OPTION...), then run, and the README's
# examples/app.c; LD_LIBRARY_PATH, if set, finds the library.
consumers() {
    local root=$1 consumer=$source/tests/install/consumer flags
    shift
    run "a CMake consumer configures with find_package(quelm)" \
        cmake -S "$consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_RULE_MESSAGES=OFF
    run "the CMake consumers build" cmake --build "$work/consumer"
    run "the CMake C++ consumer calls both functions" "$work/consumer/consumer"
    run "the CMake C89 consumer calls both functions" "$work/consumer/c89-consumer"
    flags=$(pkg-config "$@" --cflags --libs quelm)
    run "a pkg-config C++ consumer builds" c++ -o "$work/pc-consumer" "$consumer/consumer.cpp" $flags
    run "the pkg-config C++ consumer calls both functions" "$work/pc-consumer"
    run "a pkg-config C89 consumer builds with -std=c89 -pedantic" cc -std=c89 -pedantic -Wall -Wextra -Werror \
        -o "$work/pc-c89-consumer" "$consumer/consumer.c" $flags
    run "the pkg-config C89 consumer calls both functions" "$work/pc-c89-consumer"
    # The README's own example, built as the README builds it.
    run "examples/app.c builds with pkg-config, as C89" cc -std=c89 -pedantic -Wall -Wextra -Werror \
        -o "$work/app" "$source/examples/app.c" $flags
    if "$work/app" >"$work/app.out" 2>&1 &&
        grep -qx 'process mask [0-9a-f]*, system mask [0-9a-f]*' "$work/app.out" &&
        grep -qx 'thread moved onto the process mask; it was on [0-9a-f]*' "$work/app.out"; then
        ok "examples/app.c runs and says what both calls answered"
    else
        fail "examples/app.c does not run as the README shows"
        cat "$work/app.out"
    fi
}
