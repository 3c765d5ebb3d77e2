# cpulist.bash - CPU lists: ranges like 0-3,8, as taskset -c and the kernel
# write them. Sourced by lib.bash.

# cpus_of CPULIST: prints the CPUs of the list, one a line. A range may
# also be FIRST-LAST/STEP, every STEP-th CPU of it, as fake/machines gives an
# online list.
cpus_of() {
    local IFS=, range step
    for range in $1; do
        step=1
        case $range in */*) step=${range#*/} range=${range%/*} ;; esac
        seq "${range%-*}" "$step" "${range#*-}"
    done
}

# mask_of_cpus CPULIST: prints the affinity mask of the list's CPUs in hex,
# processor n as bit n mod 32, as Win32 shows a process on more than 32.
mask_of_cpus() {
    local mask=0 cpu
    for cpu in $(cpus_of "$1"); do
        mask=$((mask | 1 << (cpu % 32)))
    done
    printf '%x' "$mask"
}

# usable_cpus: prints the CPU list of the CPUs this process may use, read
# from taskset.
usable_cpus() {
    LC_ALL=C taskset -pc $$ | sed 's/.*: //'
}

# cpu_list_here ENTRY: prints the CPU list that an entry of a table of CPU
# lists stands for on this machine. "all" is every CPU this process may use;
# "first", "second" and "last" are the lowest, second lowest and highest of
# them. Fails for an entry that names a CPU this process may not use.
cpu_list_here() {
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
