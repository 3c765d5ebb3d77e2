# The reporting of the install checks. The sourcing script sets work (a
# scratch folder) and failed=0, and ends with exit $failed.
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failed=1; }
run() { # description, command...: the command must succeed; its output is shown on failure
    local what=$1
    shift
    if "$@" >"$work/log" 2>&1; then ok "$what"; else fail "$what"; cat "$work/log"; fi
}
