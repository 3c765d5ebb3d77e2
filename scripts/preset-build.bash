# preset-build.bash - sourced by scripts/run, scripts/test and the benches,
# from the top of the tree: installs the Debian packages a command needs, and
# builds targets of a configure preset quietly, reconfiguring from scratch
# whenever the preset's build folder is not one that this tree configured to
# completion.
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

# Whether the folder is this tree's, and its last configure completed. CMake
# writes its cache at the end of every configure, one that fails included, so
# a stamp written after each build that succeeded (and so completed any
# configure it ran) is newer than the cache only while nothing else has
# configured or written it: a file that is not a cache, a configure that
# failed or never finished, and one by another generator all leave the cache
# newer. A tree copied with its build folder keeps both times, but its cache
# names the first tree (by whatever path CMake was given, symbolic links and
# all).
configured_here() {
    local dir=$1 home
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null) &&
        [ -n "$home" ] && [ "$(cd "$home" 2>/dev/null && pwd -P)" = "$(pwd -P)" ] &&
        [ "$dir/configure-completed" -nt "$dir/CMakeCache.txt" ]
}

preset_build() {
    local preset=$1
    shift
    # Every preset's binaryDir, as CMakePresets.json sets it.
    local dir=build/$preset
    if ! configured_here "$dir"; then
        rm -rf "$dir"
        quietly cmake --preset "$preset" || exit 1
    fi
    quietly cmake --build --preset "$preset" --target "$@" || exit 1
    touch "$dir/configure-completed"
}
