# preset-build.bash - sourced by scripts/run, scripts/test and the benches,
# from the top of the tree: installs the Debian packages a command needs, and
# builds targets of a configure preset quietly, reconfiguring from scratch
# whenever the preset's build folder is not one that this tree configured to
# completion.
#
# An install is a list of steps, each one command line. The want_* functions
# add the steps for what is missing; install_wanted then runs them, as root,
# or else prints them as the one line a root user would run, word for word,
# from any folder: the tree is named by its absolute path, quoted.
#
#   need_temporary_folder COMMAND      stops, in one line, where TMPDIR takes no file
#   need_buildable_folder COMMAND      stops, in one line, where CMake cannot build
#   want_architecture ARCH             dpkg --add-architecture ARCH
#   want_build_deps                    apt-get build-dep, from debian/control
#   want_packages [OPTION...] -- PACKAGE...
#                                      apt-get install -y OPTION... of those missing
#   install_wanted COMMAND             runs the steps, apt-get's output on
#                                      standard error, or names them and exits
#   known_release COMMAND [OS-RELEASE] whether the package names are this
#                                      release's, or one line saying not
#   need_packages COMMAND PACKAGE...   the packages, without what they
#                                      recommend, then install_wanted
#   preset_build PRESET TARGET...      configures build/PRESET if needed, builds

# What configuring and building the tool and its library with a preset need.
# shellcheck disable=SC2034 # read by scripts/run and scripts/test
build_packages=(cmake ninja-build g++)

package_installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# quietly COMMAND...: runs it with its output kept aside, which goes to
# standard error only if it fails, so that standard output stays the
# caller's own. It is kept in the shell, not in a file: TMPDIR may take none.
quietly() {
    local said status=0
    said=$("$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || printf '%s\n' "$said" >&2
    return "$status"
}

# apt-get, dpkg, the compilers and the tests write their files in TMPDIR
# (/tmp where it is unset) and fail far from the cause where it takes none:
# missing, read-only or full. This says so in one line, first, with the
# system's reason (scripts.run, scripts.test).
need_temporary_folder() {
    local who=$1 folder=${TMPDIR:-/tmp} file said
    if file=$(mktemp 2>&1); then
        said=$({ printf 'x\n' >"$file"; } 2>&1) && rm -f "$file" && return 0
        rm -f "$file"
    else
        said=$file
    fi
    echo "$who: the temporary folder${TMPDIR:+ that TMPDIR names}, ${folder@Q}, cannot take a file: ${said##*: }" >&2
    exit 1
}

# CMake cannot build in a folder whose path holds one of the characters or
# patterns of cmake/unbuildable-folder-names, and its messages would not say
# so; this says it in one line, before anything is installed (scripts.run).
# Both the path as the shell has it and the one with no symbolic links can
# reach CMake: the one that holds the character is named.
unbuildable_names=$(dirname "${BASH_SOURCE[0]}")/../cmake/unbuildable-folder-names
[[ $unbuildable_names == /* ]] || unbuildable_names=$PWD/$unbuildable_names
need_buildable_folder() {
    local who=$1 kind value code path character name characters=() patterns=()
    [ -r "$unbuildable_names" ] || {
        echo "$who: ${unbuildable_names@Q} cannot be read, which names the folders CMake cannot build in" >&2
        exit 1
    }
    while read -r kind value _; do
        case $kind in
        code)
            for ((code = ${value%-*}; code <= ${value#*-}; code++)); do
                printf -v character %b "\\0$(printf %03o "$code")"
                characters+=("$character")
            done
            ;;
        pattern) patterns+=("$value") ;;
        esac
    done <"$unbuildable_names"
    for path in "$PWD" "$(pwd -P)"; do
        for character in "${characters[@]}"; do
            [[ $path == *"$character"* ]] || continue
            case $character in
            $'\n') name="a newline" ;;
            [[:cntrl:]]) name="a control character, ${character@Q}" ;;
            *) name=${character@Q} ;;
            esac
            echo "$who: CMake cannot build in a folder whose path holds $name: ${path@Q}" >&2
            exit 1
        done
        for value in "${patterns[@]}"; do
            if [[ $path =~ $value ]]; then
                echo "$who: CMake cannot build in a folder whose path holds ${BASH_REMATCH[0]@Q}: ${path@Q}" >&2
                exit 1
            fi
        done
    done
}

# Steps that come before apt-get update, and those after it, each a line for
# the shell: options and package names, and the tree's path quoted. Another
# apt-get may hold the lock for a while; apt-get waits for it.
apt_get="apt-get -o DPkg::Lock::Timeout=600"
setup_steps=()
install_steps=()

want_architecture() {
    [ "$(dpkg --print-architecture)" = "$1" ] ||
        dpkg --print-foreign-architectures | grep -qxF "$1" ||
        setup_steps+=("dpkg --add-architecture $1")
}

# shell_word WORD: WORD as the shell reads it back, in single quotes unless
# it is made of characters that need none.
shell_word() {
    if [[ $1 =~ ^[A-Za-z0-9_./:=+@%,-]+$ ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

# dpkg-checkbuilddeps (dpkg-dev) checks Build-Depends with no build
# profile, so the packages that only the tests use count too. apt-get reads
# the tree's debian/control from the path it is given.
want_build_deps() {
    command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps >/dev/null 2>&1 ||
        install_steps+=("$apt_get build-dep -y $(shell_word "$PWD")")
}

want_packages() {
    local options=() package missing=()
    while [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    shift
    for package in "$@"; do
        package_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] || install_steps+=("$apt_get install -y ${options[*]:+${options[*]} }${missing[*]}")
}

anything_wanted() {
    [ ${#setup_steps[@]} -gt 0 ] || [ ${#install_steps[@]} -gt 0 ]
}

# The Debian releases whose package names the lists here and in scripts/test
# are, by VERSION_ID and VERSION_CODENAME; a release still in testing has
# only the codename.
known_releases=("12 bookworm" "13 trixie")

# known_release COMMAND [OS-RELEASE]: succeeds on a known release, and
# otherwise says on standard error, in one line, that apt-get may not find
# the names, and fails. OS-RELEASE is /etc/os-release by default.
known_release() {
    local who=$1 file=${2:-/etc/os-release} fields id version codename name known names=
    [ $# -gt 1 ] || [ -e "$file" ] || file=/usr/lib/os-release
    # shellcheck source=/dev/null # a file of variable assignments
    fields=$(. "$file" 2>/dev/null &&
        printf '%s|%s|%s|%s' "${ID:-}" "${VERSION_ID:-}" "${VERSION_CODENAME:-}" "${PRETTY_NAME:-${NAME:-}}")
    IFS='|' read -r id version codename name <<<"$fields"
    for known in "${known_releases[@]}"; do
        if [ "$id" = debian ] && { [ "$version" = "${known% *}" ] || [ "$codename" = "${known#* }" ]; }; then
            return 0
        fi
        names+="${names:+ and }${known% *} (${known#* })"
    done
    echo "$who: the package names it installs are those of Debian $names, and this is ${name:-a system that $file does not name}: apt-get may not find some of them" >&2
    return 1
}

# apt-get update succeeds having fetched nothing, and the install after it
# then says only that it cannot find the packages: --error-on=any (apt 2.6
# of Debian 12, 3.0 of 13) makes a list it could not fetch an error, which
# update_lists names in one line, in apt's own words, and stops
# (scripts.run, scripts.test).
apt_update="$apt_get update --error-on=any"

# update_lists COMMAND WORD...: runs the update, its output kept aside and
# read in the C locale.
update_lists() {
    local who=$1 said status=0 line fetched=() errors=() why
    shift
    said=$(env LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@" 2>&1) || status=$?
    [ "$status" -ne 0 ] || return 0
    while IFS= read -r line; do
        case $line in
        "E: Failed to fetch "*) fetched+=("${line#E: }") ;;
        "E: "*) errors+=("${line#E: }") ;;
        esac
    done < <(printf '%s\n' "$said")
    if [ ${#fetched[@]} -gt 0 ]; then
        printf -v why '%s; ' "${fetched[@]}"
        echo "$who: an apt source cannot be reached: ${why%; }" >&2
    else
        [ ${#errors[@]} -gt 0 ] || errors=("${said##*$'\n'}")
        printf -v why '%s; ' "${errors[@]}"
        echo "$who: apt-get update failed: ${why%; }" >&2
    fi
    exit 1
}

# The install's own output is its progress, and goes to standard error, as
# standard output stays the caller's.
install_wanted() {
    local who=$1 step line words
    anything_wanted || return 0
    local steps=("${setup_steps[@]}" "$apt_update" "${install_steps[@]}")
    line=${steps[0]}
    for step in "${steps[@]:1}"; do
        line+=" && $step"
    done
    if [ "$(id -u)" -ne 0 ]; then
        echo "$who needs, as root: $line" >&2
        exit 1
    fi
    echo "$who: installing, as root: $line" >&2
    for step in "${steps[@]}"; do
        eval "words=($step)"
        if [ "$step" = "$apt_update" ]; then
            update_lists "$who" "${words[@]}"
        else
            env DEBIAN_FRONTEND=noninteractive "${words[@]}" >&2 || exit 1
        fi
    done
    setup_steps=() install_steps=()
}

need_packages() {
    local who=$1
    shift
    want_packages --no-install-recommends -- "$@"
    install_wanted "$who"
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
