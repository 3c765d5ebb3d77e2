# lib.bash - what the test scripts share. Every script opens with
#     source "$(dirname "$(readlink -f "$0")")/../lib/lib.bash"
#
#   check WHAT COMMAND...    the one way a script checks: runs COMMAND and
#                            says "ok WHAT", or "FAIL WHAT" with COMMAND's
#                            output; returns COMMAND's status
#   same EXPECTED ACTUAL     a condition for check: the two texts are the
#                            same; if not, prints both
#   none LINES               a condition for check: LINES is empty; if not,
#                            prints them
#   reports COMMAND...       a condition for check: COMMAND exits 0 and
#                            writes the report that expected-report gives
#                            its process on this machine (with CR LF line
#                            ends or LF)
#   in_folder FOLDER COMMAND...
#                            runs COMMAND in FOLDER
#   finish                   ends the script: status 1 if a check failed,
#                            else 0
#   skip WHY                 ends the script as a skip (status 77), saying why
#   need_tools TOOL...       a skip unless every TOOL is on PATH
#   scratch                  makes a scratch folder, removed at exit, and
#                            sets work to its path
#   tree_files SOURCE        prints the tree's files, each ended by a NUL, by
#                            paths from SOURCE: in a git checkout the files
#                            git tracks, as they are now; elsewhere every
#                            file but the build folders' (the presets' and a
#                            package build's) and git's
#   copy_tree SOURCE DIR     those files into DIR, each writable by its owner
#                            whatever its mode in SOURCE
#   preloadable FILE         sets preload to a path to FILE that LD_PRELOAD
#                            can hold
#   env_in_program NAME=VALUE... -- COMMAND...
#                            runs COMMAND with those variables set in the
#                            program it runs: for qemu-user, by QEMU_SET_ENV,
#                            as qemu would take an LD_PRELOAD for itself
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

check() {
    local what=$1 status=0 log
    shift
    log=$(mktemp)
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

reports() {
    local out expected online status=0
    online=$(cat /sys/devices/system/cpu/online 2>/dev/null) || online=-
    expected=$("${BASH_SOURCE[0]%/*}/expected-report" --process "$(usable_cpus)" --online "$online") || return 1
    out=$("$@" </dev/null) || status=$?
    [ "$status" -eq 0 ] || { printf 'it exited %s, and wrote:\n%s\n' "$status" "$out"; return 1; }
    same "$expected" "$(tr -d '\r' <<<"$out")"
}

in_folder() { (cd "$1" && "${@:2}"); }

finish() { exit "$failed"; }

skip() { echo "skipped: $*"; exit 77; }

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

scratch() {
    work=$(mktemp -d)
    scratch_folders+=("$work")
    trap 'rm -rf "${scratch_folders[@]}"' EXIT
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

# ld.so splits LD_PRELOAD at spaces and colons, so a file whose path holds
# either is preloaded through a link in a folder of /tmp, whose path has
# neither. The link names the file by its absolute path, as a relative one
# would be read from /tmp.
preloadable() {
    local folder target=$1
    [[ $target == /* ]] || target=$PWD/$target
    folder=$(mktemp -d /tmp/quelm-preload.XXXXXX)
    scratch_folders+=("$folder")
    trap 'rm -rf "${scratch_folders[@]}"' EXIT
    preload=$folder/${1##*/}
    ln -s "$target" "$preload"
}

env_in_program() {
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    case ${1##*/} in
    qemu-*) env QEMU_SET_ENV="$(IFS=,; echo "${settings[*]}")" "$@" ;;
    *) env "${settings[@]}" "$@" ;;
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
