# The reporting of the checks that install, package and build the tree. The
# sourcing script sets work (a scratch folder) and failed=0, and ends with
# exit $failed. Tools' messages, which the checks read, are in the C locale.
export LC_ALL=C
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failed=1; }
run() { # description, command...: the command must succeed; its output is shown on failure
    local what=$1
    shift
    if "$@" >"$work/log" 2>&1; then ok "$what"; else fail "$what"; cat "$work/log"; fi
}

# copy_tree SOURCE-DIR DIR: the tree's files into DIR, as a clean checkout
# has them, without its build folders (the presets' and a package build's)
# or its git history.
copy_tree() {
    mkdir -p "$2" &&
        tar -C "$1" --exclude=./build --exclude='./obj-*' --exclude=./.git -cf - . | tar -C "$2" -xf -
}

# consumers ROOT PC-OPTION... : programs of someone else's, in C++ and in
# C89, built against the libquelm installed under ROOT with CMake and with
# pkg-config (called with PC-OPTION...), then run; LD_LIBRARY_PATH, if set,
# finds the library.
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
}
