# cpus_of CPULIST: the CPUs of a cpu list such as 0-3,8, one a line.
cpus_of() {
    local IFS=, range
    for range in $1; do
        seq "${range%-*}" "${range#*-}"
    done
}
