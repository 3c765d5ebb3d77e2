# preset-build.bash - sourced by scripts/run and the benches, from the top of
# the tree: installs the Debian packages a command needs, and builds targets of
# a configure preset quietly, reconfiguring from scratch whenever the preset's
# build folder is not one that this tree configured to completion.
#
#   need_packages COMMAND PACKAGE...   as root, apt-get installs those missing;
#                                      otherwise prints the line and exits
#   preset_build PRESET TARGET...      configures build/PRESET if needed, builds

# What configuring and building the tool and its library need.
build_packages=(cmake ninja-build g++)

package_installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# quietly COMMAND...: runs it with its output kept aside, which goes to
# standard error only if it fails, so that standard output stays the
# caller's own.
quietly() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || cat "$log" >&2
    rm -f "$log"
    return "$status"
}

need_packages() {
    local who=$1 package missing=()
    shift
    for package in "$@"; do
        package_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$who needs, as root: apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "$who: installing ${missing[*]}" >&2
    # Another apt-get may hold the lock for a while; wait for it.
    quietly env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 update &&
        quietly env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 \
            install -y --no-install-recommends "${missing[@]}" ||
        exit 1
}

# The folder's last configure completed, for this tree, with the preset's
# generator: anything else (a file that is not a cache, a cache of another
# tree or made by another generator, a configure that failed or never
# finished) is rebuilt from nothing. CMake writes its cache even when a
# configure fails, after the stamp that marks the last one that succeeded.
configured_here() {
    local dir=$1
    grep -qsxF "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$dir/CMakeCache.txt" &&
        grep -qsxF 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt" &&
        [ -f "$dir/build.ninja" ] &&
        [ "$dir/configure-completed" -nt "$dir/CMakeCache.txt" ]
}

configure_afresh() {
    rm -rf "$1" && quietly cmake --preset "$2" && touch "$1/configure-completed"
}

preset_build() {
    local preset=$1
    shift
    # Every preset's binaryDir, as CMakePresets.json sets it.
    local dir=build/$preset
    # A build that fails in a folder kept from before is tried once more
    # from nothing; only the second attempt's output is shown.
    if ! configured_here "$dir" || ! quietly cmake --build --preset "$preset" --target "$@" 2>/dev/null; then
        { configure_afresh "$dir" "$preset" && quietly cmake --build --preset "$preset" --target "$@"; } ||
            exit 1
    fi
    # A build that succeeded ran, and finished, any configure it needed.
    touch "$dir/configure-completed"
}
