# lib.bash - what the test scripts share. Every script opens with
#     source "$(dirname "$(readlink -f "$0")")/../lib/lib.bash"
#
#   check WHAT COMMAND...    the one way a script checks: runs COMMAND and
#                            says "ok WHAT", or "FAIL WHAT" with COMMAND's
#                            output; returns COMMAND's status. Where its
#                            output can be kept in no file, it runs nothing,
#                            and says "FAIL WHAT:", the folder and why
#   same EXPECTED ACTUAL     a condition for check: the two texts are the
#                            same; if not, prints both
#   none LINES               a condition for check: LINES is empty; if not,
#                            prints them
#   finds_none FOLDER TEST...
#                            a condition for check: find FOLDER TEST...
#                            runs, on a FOLDER that is there, and finds
#                            nothing; if not, prints what it found or why
#   same_file EXPECTED ACTUAL
#                            a condition for check: the two files are the
#                            same, byte for byte; if not, prints the lines
#                            that differ (diff -u), and their bytes (cat -A)
#                            where the lines look alike: a CR, a missing
#                            last line end
#   reports COMMAND...       a condition for check: COMMAND exits 0 and
#                            writes the report that expected-report gives
#                            its process on this machine (with CR LF line
#                            ends or LF)
#   in_folder FOLDER COMMAND...
#                            runs COMMAND in FOLDER
#   finish                   ends the script: status 1 if a check failed,
#                            else 0
#   skip WHY                 ends the script as a skip (status 77), saying why
#   need_tools TOOL...       a skip unless every TOOL is on PATH; in a
#                            package build, a failure, unless Build-Depends
#                            leaves out of it the package of TOOL's name
#   writable FILE            a line can be written to FILE, which is left
#                            empty; if not, prints the system's reason
#   scratch                  makes a scratch folder in TMPDIR, removed at
#                            exit, and sets work to its path; a test whose
#                            folder cannot be made, or cannot take a file,
#                            stops there, failing, with the folder and why
#   tree_files SOURCE        prints the tree's files, each ended by a NUL, by
#                            paths from SOURCE: in a git checkout the files
#                            git tracks, as they are now; elsewhere every
#                            file but the build folders' (the presets' and a
#                            package build's) and git's
#   copy_tree SOURCE DIR     those files into DIR, each writable by its owner
#                            whatever its mode in SOURCE
#   loader_path PATH         sets loader_path to a path to PATH (a file or
#                            a folder) that LD_PRELOAD and LD_LIBRARY_PATH
#                            can hold
#   path_without FOLDER PATTERN...
#                            prints a PATH that finds every program PATH
#                            finds but those whose names match a PATTERN,
#                            making what it needs in FOLDER
#   env_in_program NAME=VALUE... -- COMMAND...
#                            runs COMMAND with those variables set in the
#                            program it runs: for qemu-user, by QEMU_SET_ENV,
#                            as qemu would take an LD_PRELOAD for itself; a
#                            COMMAND whose path holds a "=" is run as it is
#   parse_emulator_option ARG...
#                            from a leading --emulator WORD... --, sets the
#                            array emulator to the command that runs a
#                            program built for another machine (Wine or
#                            qemu-user; empty natively), and the array args
#                            to the arguments that follow
#
# and the CPU-list helpers of cpulist.bash.
#
# Tools' messages, which the checks read, are in the C locale.
export LC_ALL=C
source "${BASH_SOURCE[0]%/*}/cpulist.bash"
failed=0
scratch_folders=()

# A command's output that its file could not take would leave a FAIL line
# alone, with no word of why: check says why in its place (suite.helpers).
check() {
    local what=$1 status=0 folder=${work:-${TMPDIR:-/tmp}} log reason
    shift
    if ! log=$(mktemp "$folder/check.XXXXXX" 2>&1); then
        echo "FAIL $what: no file for its output could be made in $folder (${log##*: })"
        failed=1
        return 1
    fi
    if ! reason=$(writable "$log"); then
        echo "FAIL $what: its output cannot be written in $folder ($reason)"
        rm -f -- "$log"
        failed=1
        return 1
    fi
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        sed 's/^/     /' "$log"
        failed=1
    fi
    rm -f "$log"
    return "$status"
}

same() {
    [ "$1" = "$2" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$1" "$2"; return 1; }
}

none() { [ -z "$1" ] || { echo "$1"; return 1; }; }

finds_none() {
    local found
    [ -d "$1" ] || { echo "no folder $1 to look in"; return 1; }
    found=$(find "$@") || { echo "find $*: failed"; return 1; }
    none "$found"
}

same_file() {
    cmp -s "$1" "$2" && return 0
    if diff -q --strip-trailing-cr "$1" "$2" >/dev/null; then
        diff -u --label "$1" --label "$2" <(cat -A "$1") <(cat -A "$2")
    else
        diff -u "$1" "$2"
    fi
    return 1
}

reports() {
    local out expected online status=0
    online=$(cat /sys/devices/system/cpu/online 2>/dev/null) || online=-
    expected=$("${BASH_SOURCE[0]%/*}/expected-report" --process "$(usable_cpus)" --online "$online") || return 1
    out=$("$@" </dev/null) || status=$?
    [ "$status" -eq 0 ] || { printf 'it exited %s, and wrote:\n%s\n' "$status" "$out"; return 1; }
    same "$expected" "$(tr -d '\r' <<<"$out")"
}

# A full file system makes a file but takes none of its bytes; bash's
# message ends with the system's reason, after its last ": ".
writable() {
    local said status=0
    said=$({ printf 'x\n' >"$1" && : >"$1"; } 2>&1) || status=$?
    [ "$status" -ne 0 ] || return 0
    said=${said##*: }
    echo "${said:-killed, status $status}"
    return 1
}

in_folder() { (cd "$1" && "${@:2}"); }

finish() { exit "$failed"; }

skip() { echo "skipped: $*"; exit 77; }

# A package build has its tests' tools from Build-Depends, so a tool missing
# there is a package missing from that list (tests/lib/test.cmake).
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        [ -n "${QUELM_PACKAGE_BUILD-}" ] || skip "$tool is not installed"
        [[ " ${QUELM_BUILD_DEPENDS_LEFT_OUT-} " != *" ${tool##*/} "* ]] ||
            skip "$tool is not installed: Build-Depends leaves ${tool##*/} out of this build"
        echo "FAIL $tool is not installed, and a package build has every tool of its tests from Build-Depends"
        exit 1
    done
}

# scratch_folder [TEMPLATE]: a folder made by mktemp -d, removed at exit, is
# the last of scratch_folders. A test copies read-only trees (a read-only
# source's) and may make folders read-only itself: they are made writable
# again, so that they go. A full file system makes a folder but no file in
# it: the test stops here, saying so, not at its first file (suite.helpers).
scratch_folder() {
    local folder where=${TMPDIR:-/tmp} reason
    [ $# -eq 0 ] || where=${1%/*}
    if ! folder=$(mktemp -d "$@" 2>&1); then
        echo "FAIL no scratch folder could be made in $where (${folder##*: }): the test stops here" >&2
        exit 1
    fi
    if [ ! -d "$folder" ]; then
        echo "FAIL no scratch folder could be made in $where (mktemp gave $folder): the test stops here" >&2
        exit 1
    fi
    scratch_folders+=("$folder")
    trap 'chmod -R u+w -- "${scratch_folders[@]}" 2>/dev/null; rm -rf -- "${scratch_folders[@]}"' EXIT
    if ! reason=$(writable "$folder/probe"); then
        echo "FAIL the scratch folder $folder cannot take a file ($reason): the test stops here" >&2
        exit 1
    fi
    rm -f -- "$folder/probe"
}
scratch() {
    scratch_folder
    work=${scratch_folders[-1]}
}

# A file lying untracked in a checkout (a program built there by hand, a
# note) is not the tree's: the package and release checks must not see it.
# A checkout of another user's is still read as one (safe.directory).
tree_files() {
    local top here file
    here=$(cd "$1" && pwd -P) || return 1
    top=$(git -c safe.directory="$here" -C "$here" rev-parse --show-toplevel 2>/dev/null) || top=
    if [ "$top" = "$here" ]; then
        git -c safe.directory="$here" -C "$here" ls-files -z --cached |
            while IFS= read -r -d '' file; do
                if [ -e "$here/$file" ] || [ -L "$here/$file" ]; then printf '%s\0' "$file"; fi
            done
    else
        (cd "$here" && find . \( -path ./build -o -path ./.git -o -path './obj-*' \) -prune -o ! -type d -print0) |
            sed -z 's|^\./||'
    fi
}

# The copies are made and removed by their owner, so a read-only source
# gives writable copies: a build folder can be made in them, and they go.
copy_tree() {
    mkdir -p "$2" &&
        tree_files "$1" | tar -C "$1" --null --no-recursion -T - --mode=u+w -cf - | tar -C "$2" -xf -
}

# ld.so splits LD_PRELOAD at spaces and colons, and LD_LIBRARY_PATH at
# colons, so what they name is given to it through a link in a scratch folder
# whose path has neither, whatever the tree's path holds: in TMPDIR, or in
# /tmp where TMPDIR's path has one. The link names its target by an absolute
# path, as a relative one would be read from there.
loader_path() {
    local base=${TMPDIR:-/tmp} target=${1%/}
    [[ $target == /* ]] || target=$PWD/$target
    [[ $base != *[\ :]* ]] || base=/tmp
    scratch_folder "$base/quelm-loader.XXXXXX"
    loader_path=${scratch_folders[-1]}/${target##*/}
    ln -s "$target" "$loader_path"
}

# name_matches NAME PATTERN...: NAME matches one of the glob PATTERNs
name_matches() {
    local pattern
    for pattern in "${@:2}"; do
        # shellcheck disable=SC2053 # the pattern's own wildcards
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}
# A wrapper first on PATH (ccache's links to the compilers, say) runs the
# program it stands for from further on PATH, which a single folder of links
# to every program would hide from it: each folder of PATH that holds a
# program to leave out gives way, in its place, to a folder of links to its
# other programs, and every other folder stays as it is.
path_without() {
    local folder=$1 entry entries program kept new='' count=0
    shift
    IFS=: read -ra entries <<<"$PATH"
    for entry in "${entries[@]}"; do
        [ -n "$entry" ] || continue
        for program in "$entry"/*; do
            name_matches "${program##*/}" "$@" || continue
            count=$((count + 1))
            mkdir -p "$folder/$count" || return 1
            for kept in "$entry"/*; do
                name_matches "${kept##*/}" "$@" || [ ! -x "$kept" ] || ln -s "$kept" "$folder/$count/" || return 1
            done
            entry=$folder/$count
            break
        done
        new=${new:+$new:}$entry
    done
    echo "$new"
}

# env reads any word with a "=" as a setting, a program's path too: the
# settings are exported in a subshell instead.
env_in_program() {
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    case ${1##*/} in
    qemu-*) (IFS=, && export QEMU_SET_ENV="${settings[*]}" && unset IFS && exec "$@") ;;
    *) (export "${settings[@]}" && exec "$@") ;;
    esac
}

# shellcheck disable=SC2034 # emulator and args are for the caller
parse_emulator_option() {
    emulator=() args=("$@")
    [ "${1-}" = --emulator ] || return 0
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        emulator+=("$1")
        shift
    done
    [ $# -gt 0 ] || { echo "--emulator: no -- after the emulator" >&2; exit 2; }
    shift
    args=("$@")
}
