# cpus_of CPULIST: the CPUs of a cpu list such as 0-3,8, one a line.
cpus_of() {
    local IFS=, range
    for range in $1; do
        seq "${range%-*}" "${range#*-}"
    done
}

# usable_cpus: the cpu list of the CPUs this process may use, read from
# taskset in the C locale.
usable_cpus() {
    LC_ALL=C taskset -pc $$ | sed 's/.*: //'
}

# cpuset_here ENTRY: the cpu list that an entry of a table of CPU sets stands
# for on this machine. "all" is every CPU this process may use; "first",
# "second" and "last" are the lowest, second lowest and highest of them.
# Fails for a set that names a CPU this process may not use.
cpuset_here() {
    local usable list=$1 cpu
    usable=$(usable_cpus)
    [ "$list" = all ] && { echo "$usable"; return; }
    local -a mine
    mapfile -t mine < <(cpus_of "$usable")
    local -A usable_cpu
    for cpu in "${mine[@]}"; do usable_cpu[$cpu]=1; done
    list=${list//first/${mine[0]}}
    list=${list//last/${mine[-1]}}
    if [[ $list == *second* ]]; then
        [ ${#mine[@]} -ge 2 ] || return 1
        list=${list//second/${mine[1]}}
    fi
    for cpu in $(cpus_of "$list"); do
        [ -n "${usable_cpu[$cpu]:-}" ] || return 1
    done
    echo "$list"
}
