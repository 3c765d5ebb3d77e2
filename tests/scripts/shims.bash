# shims.bash - what the checks of scripts/run (check-run) and scripts/test
# (check-test) share: stand-ins that make every package and architecture
# look missing and the user root or not, logging what would install, call by
# call, and the checks that both commands meet alike. Sourced after lib.bash,
# once $work is the scratch folder and $srcdir the tree.
#   as_user UID COMMAND...   COMMAND, in $tree, with the stand-ins first on
#                            PATH and id saying UID; its standard output in
#                            $work/out, its standard error in $work/err
#   calls                    the calls root made, as one line, or "none"
#   scripts_tree TREE        makes TREE, a tree of what the two commands read
#                            before they configure: scripts/ and
#                            cmake/unbuildable-folder-names
#   apt, update              the apt-get command both scripts name, and
#                            their update step
#   $work/unreachable        while it is there, apt-get update says what
#                            apt 2.6 and 3.0 say where no source can be
#                            reached, and apt-get install finds no package
#   $work/unsigned           while it is there, apt-get update fails at a
#                            source that is not signed
#   temporary_folders COMMAND
#                            checks that COMMAND, as root, stops in one line
#                            at each TMPDIR that takes no file
#   unbuildable_names FILE   each folder name that FILE, the form of
#                            cmake/unbuildable-folder-names, says CMake
#                            cannot build in, ended by a NUL: "a", a
#                            character, "b"; or a pattern's example
#   updates_refused COMMAND CALLS
#                            checks that COMMAND, as root, names an update
#                            that failed in one line, after making those
#                            CALLS alone
#   $work/no-cmake           a folder whose cmake lists the presets, as the
#                            real one does, and does nothing else:
#                            scripts/test, once it has installed, runs no leg

: "${work:?shims.bash: no scratch folder}" "${srcdir:?shims.bash: no source tree}"
shims=$work/shims
mkdir "$shims"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-query"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-checkbuilddeps"
# shellcheck disable=SC2016 # the stand-in's own $1 and $*
printf '#!/bin/sh\ncase $1 in\n--print-architecture) echo amd64 ;;\n--print-foreign-architectures) ;;\n*) echo "dpkg $*" >>"%s" ;;\nesac\n' \
    "$work/calls" >"$shims/dpkg"
# apt-get build-dep is given the tree as one word, by a path that holds its
# debian/control wherever the line runs. An install says what it does on
# standard output, as apt-get does.
cat >"$shims/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
for word; do :; done
case " \$* " in
*" build-dep "*) [ -f "\$word/debian/control" ] || echo "apt-get build-dep: no debian/control in \$word" >>"$work/calls" ;;
esac
case " \$* " in
*" update "*)
    if [ -e "$work/unsigned" ]; then
        echo "Get:1 http://deb.example/debian bookworm InRelease [151 kB]"
        echo "E: The repository 'http://deb.example/debian bookworm InRelease' is not signed." >&2
        echo "N: Updating from such a repository can't be done securely, and is therefore disabled by default." >&2
        exit 100
    fi
    [ -e "$work/unreachable" ] || exit 0
    level=W status=0
    case " \$* " in *" --error-on=any "*) level=E status=100 ;; esac
    for suite in bookworm bookworm-updates; do
        echo "Err:1 http://unreachable.invalid/debian \$suite InRelease"
        echo "  Could not resolve 'unreachable.invalid'"
    done
    echo 'Reading package lists...'
    for suite in bookworm bookworm-updates; do
        echo "\$level: Failed to fetch http://unreachable.invalid/debian/dists/\$suite/InRelease  Could not resolve 'unreachable.invalid'" >&2
    done
    echo "\$level: Some index files failed to download. They have been ignored, or old ones used instead." >&2
    exit "\$status"
    ;;
esac
if [ -e "$work/unreachable" ]; then
    echo "E: Unable to locate package \$word" >&2
    exit 100
fi
echo "Setting up: \$*"
END
mkdir "$work/no-cmake"
# shellcheck disable=SC2016 # the stand-in's own $1 and $@
printf '#!/bin/sh\ncase $1 in --list-presets=*) exec %s "$@" ;; esac\nexit 0\n' "$(command -v cmake)" >"$work/no-cmake/cmake"
chmod +x "$shims"/* "$work/no-cmake/cmake"
as_user() {
    # shellcheck disable=SC2016 # the stand-in's own $1 and $*
    printf '#!/bin/sh\n[ "$1" = -u ] && echo %s\n' "$1" >"$shims/id"
    chmod +x "$shims/id"
    shift
    rm -f "$work/calls"
    (cd "${tree:?as_user: no tree}" && PATH=$shims:$PATH "$@") >"$work/out" 2>"$work/err"
}
calls() {
    [ -e "$work/calls" ] || { echo none; return; }
    local calls
    calls=$(cat "$work/calls")
    echo "${calls//$'\n'/' && '}"
}
scripts_tree() {
    mkdir -p "$1/cmake" && cp -R "$srcdir/scripts" "$1/" && cp "$srcdir/cmake/unbuildable-folder-names" "$1/cmake/"
}
# shellcheck disable=SC2034 # for the script that sources this
apt="apt-get -o DPkg::Lock::Timeout=600" update="apt-get -o DPkg::Lock::Timeout=600 update --error-on=any"

# refuses_temporary_folder COMMAND FOLDER REASON [SETUP]: COMMAND, as root,
# every package missing, run with TMPDIR=FOLDER in a tree of its own (after
# SETUP, in a mount namespace of its own, if given), exits 1, writing the one
# line that names FOLDER and REASON and nothing else, before it runs
# anything: no call, no build folder.
refuses_temporary_folder() {
    local who=$1 folder=$2 reason=$3 setup=${4-} status=0 want tree=$work/tmpdir-tree
    want="$who: the temporary folder that TMPDIR names, ${folder@Q}, cannot take a file: $reason"
    rm -rf "$tree" && scripts_tree "$tree" || return 1
    if [ -n "$setup" ]; then
        # shellcheck disable=SC2016 # the inner shell's own "$@"
        TMPDIR=$folder as_user 0 unshare --mount sh -ec "$setup"' && exec "$@"' sh "$who" || status=$?
    else
        TMPDIR=$folder as_user 0 "$who" || status=$?
    fi
    if [ "$status" -ne 1 ] || [ -s "$work/out" ] || [ "$(calls)" != none ] || [ -e "$tree/build" ] ||
        ! same "$want" "$(cat "$work/err")"; then
        echo "exit $status, calls $(calls), stdout $(wc -c <"$work/out") bytes"
        return 1
    fi
}

# temporary_folders COMMAND: COMMAND stops at a TMPDIR that is missing, that
# lies under a regular file, that is read-only (a read-only mount: root
# writes in a folder whatever its mode; without root, a folder of mode 555)
# and that is full (a full tmpfs, which only root can mount).
temporary_folders() {
    local who=$1 folder=$work/tmpdirs
    mkdir -p "$folder/read-only" "$folder/full" && touch "$folder/a-file" || return 1
    check "$who, TMPDIR missing: stops, naming it, in one line" \
        refuses_temporary_folder "$who" "$folder/missing" "No such file or directory"
    check "$who, TMPDIR under a regular file: stops, naming it, in one line" \
        refuses_temporary_folder "$who" "$folder/a-file/tmp" "Not a directory"
    if [ "$(id -u)" -eq 0 ]; then
        # shellcheck disable=SC2016 # the mount namespace's shell expands them
        check "$who, TMPDIR read-only: stops, naming it, in one line" \
            refuses_temporary_folder "$who" "$folder/read-only" "Read-only file system" \
            'mount --bind "$TMPDIR" "$TMPDIR" && mount -o remount,bind,ro "$TMPDIR"'
        # shellcheck disable=SC2016 # the mount namespace's shell expands them
        check "$who, TMPDIR full: stops, naming it, in one line" \
            refuses_temporary_folder "$who" "$folder/full" "No space left on device" \
            'mount -t tmpfs -o size=1M tmpfs "$TMPDIR" && { head -c 2M /dev/zero >"$TMPDIR/fill" 2>/dev/null || :; }'
    else
        chmod 555 "$folder/read-only"
        check "$who, TMPDIR read-only: stops, naming it, in one line" \
            refuses_temporary_folder "$who" "$folder/read-only" "Permission denied"
        chmod 755 "$folder/read-only"
        echo "skip $who, TMPDIR full: only root can mount a tmpfs to fill"
    fi
}

# refuses_update COMMAND CALLS MARKER LINE: COMMAND, as root, every package
# missing, where $work/MARKER makes apt-get update fail, says that it
# installs, then LINE, and nothing after it; it exits 1, having made CALLS
# alone.
refuses_update() {
    local who=$1 want_calls=$2 marker=$work/$3 want=$4 status=0
    touch "$marker"
    as_user 0 "$who" || status=$?
    rm -f "$marker"
    if [ "$status" -ne 1 ] || [ -s "$work/out" ] || [ "$(calls)" != "$want_calls" ] ||
        [ "$(wc -l <"$work/err")" -ne 2 ] || ! grep -q "^$who: installing, as root: " "$work/err" ||
        ! same "$want" "$(tail -n 1 "$work/err")"; then
        echo "exit $status, calls $(calls), stdout $(wc -c <"$work/out") bytes, stderr:"
        cat "$work/err"
        return 1
    fi
}
# updates_refused COMMAND CALLS: where no apt source can be reached, COMMAND
# names them in one line, in apt's words; where update fails otherwise, it
# gives apt's errors.
updates_refused() {
    local who=$1 calls=$2 suite fetched=
    for suite in bookworm bookworm-updates; do
        fetched+="${fetched:+; }Failed to fetch http://unreachable.invalid/debian/dists/$suite/InRelease  Could not resolve 'unreachable.invalid'"
    done
    check "$who, root, no apt source reachable: names them in one line, and installs nothing" \
        refuses_update "$who" "$calls" unreachable "$who: an apt source cannot be reached: $fetched"
    check "$who, root, a source not signed: gives apt's error in one line, and installs nothing" \
        refuses_update "$who" "$calls" unsigned \
        "$who: apt-get update failed: The repository 'http://deb.example/debian bookworm InRelease' is not signed."
}

unbuildable_names() {
    local kind value example code character
    while read -r kind value example _; do
        case $kind in
        code)
            for ((code = ${value%-*}; code <= ${value#*-}; code++)); do
                printf -v character %b "\\0$(printf %03o "$code")"
                printf 'a%sb\0' "$character"
            done
            ;;
        pattern) printf '%s\0' "$example" ;;
        esac
    done <"$1"
}
