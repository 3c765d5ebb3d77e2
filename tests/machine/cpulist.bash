# cpulist.bash - cpu lists (ranges like 0-3,8, as taskset -c and the kernel
# write them), and the report that Win32's rules give for a process on a
# list of CPUs; sourced by the checks that start the probe on CPU sets.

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

# expected_report CPULIST [ONLINE]: the report that Win32's rules give for a
# process started on the CPUs of CPULIST, with the online CPUs of the cpu list
# ONLINE (by default, this machine's; empty, a list that could not be read).
# It is worked out here, apart from the library, from the rules themselves:
#   - processor n shows as bit n mod 32 of a mask;
#   - the system mask is the online CPUs, and always holds the process mask;
#   - a request may name only processors 0 to 31 of the process, and at least
#     one, or be ffffffff: every processor of the process;
#   - an accepted request answers the mask the thread had until then.
expected_report() {
    local process online system allowed thread cpu
    process=$(cpus_of "$1" | fold_cpus)
    online=${2-$(cat /sys/devices/system/cpu/online)}
    system=$(printf '%x' $((0x$(cpus_of "$online" | fold_cpus) | 0x$process)))
    allowed=0
    for cpu in $(cpus_of "$1"); do
        [ "$cpu" -lt 32 ] && allowed=$((allowed | 1 << cpu))
    done
    thread=$process

    printf '\nGetting the process affinity mask...\n'
    printf 'System Affinity = %s\nProcess affinity = %s\n\n' "$system" "$process"
    request() { # label mask
        printf 'Setting the thread affinity mask to %s...\n' "$1"
        local mask=$((0x$2))
        if [ "$mask" -eq $((0xffffffff)) ]; then
            printf 'Previous thread affinity %s\n\n' "$thread"
            thread=$process
        elif [ "$mask" -ne 0 ] && [ $((mask & ~allowed)) -eq 0 ]; then
            printf 'Previous thread affinity %s\n\n' "$thread"
            thread=$2
        else
            printf 'SetThreadAffinityMask(%s) failed\n\n' "$2"
        fi
    }
    request "the process affinity mask" "$process"
    request 2 2
    request 3 3
}

fold_cpus() { # CPUs on standard input, one a line: their mask, in hex
    local mask=0 cpu
    while read -r cpu; do
        mask=$((mask | 1 << (cpu % 32)))
    done
    printf '%x' "$mask"
}
