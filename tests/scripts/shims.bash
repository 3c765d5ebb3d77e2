# shims.bash - what the checks of scripts/run (check-run) and scripts/test
# (check-test) share: stand-ins that make every package and architecture
# look missing and the user root or not, logging what would install, call by
# call. Sourced after lib.bash, once $work is the scratch folder.
#   as_user UID COMMAND...   COMMAND, in $tree, with the stand-ins first on
#                            PATH and id saying UID; its standard output in
#                            $work/out, its standard error in $work/err
#   calls                    the calls root made, as one line, or "none"
#   apt                      the apt-get command both scripts name
#   $work/no-cmake           a folder whose cmake lists the presets, as the
#                            real one does, and does nothing else:
#                            scripts/test, once it has installed, runs no leg

: "${work:?shims.bash: no scratch folder}"
shims=$work/shims
mkdir "$shims"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-query"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-checkbuilddeps"
# shellcheck disable=SC2016 # the stand-in's own $1 and $*
printf '#!/bin/sh\ncase $1 in\n--print-architecture) echo amd64 ;;\n--print-foreign-architectures) ;;\n*) echo "dpkg $*" >>"%s" ;;\nesac\n' \
    "$work/calls" >"$shims/dpkg"
# apt-get build-dep is given the tree as one word, by a path that holds its
# debian/control wherever the line runs.
cat >"$shims/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
for word; do :; done
case " \$* " in
*" build-dep "*) [ -f "\$word/debian/control" ] || echo "apt-get build-dep: no debian/control in \$word" >>"$work/calls" ;;
esac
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
# shellcheck disable=SC2034 # for the script that sources this
apt="apt-get -o DPkg::Lock::Timeout=600"
