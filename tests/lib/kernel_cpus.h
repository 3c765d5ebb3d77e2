// kernel_cpus.h - the kernel's view of the calling thread, read and set here
// by other means than the library's, for checking what the library did.
#ifndef QUELM_TEST_KERNEL_CPUS_H
#define QUELM_TEST_KERNEL_CPUS_H

#include <quelm.h>

#include <sched.h>

#include <cerrno>
#include <fstream>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

namespace quelm_test {

using CpuSet = std::set<unsigned>;

inline CpuSet kernel_thread_cpus()
{
    for (int ncpus = CPU_SETSIZE;; ncpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(ncpus);
        const std::size_t size = CPU_ALLOC_SIZE(ncpus);
        if (sched_getaffinity(0, size, set) == 0) {
            CpuSet cpus;
            for (int cpu = 0; cpu < ncpus; ++cpu)
                if (CPU_ISSET_S(cpu, size, set))
                    cpus.insert(static_cast<unsigned>(cpu));
            CPU_FREE(set);
            return cpus;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            throw std::runtime_error("sched_getaffinity failed");
    }
}

// Moves the calling thread, or the thread whose id is given, as another
// process would.
inline void kernel_set_thread_cpus(const CpuSet &cpus, pid_t thread = 0)
{
    const int ncpus = static_cast<int>(*cpus.rbegin()) + 1;
    cpu_set_t *set = CPU_ALLOC(ncpus);
    const std::size_t size = CPU_ALLOC_SIZE(ncpus);
    CPU_ZERO_S(size, set);
    for (unsigned cpu : cpus)
        CPU_SET_S(cpu, size, set);
    const int rc = sched_setaffinity(thread, size, set);
    CPU_FREE(set);
    if (rc != 0)
        throw std::runtime_error("sched_setaffinity failed");
}

inline DWORD_PTR fold(const CpuSet &cpus)
{
    return std::accumulate(cpus.begin(), cpus.end(), DWORD_PTR{0},
                           [](DWORD_PTR mask, unsigned cpu) { return mask | (DWORD_PTR{1} << (cpu % 32)); });
}

// The kernel's online list, read here by other means than the library's.
inline CpuSet online_cpus()
{
    std::ifstream file("/sys/devices/system/cpu/online");
    std::string range;
    CpuSet cpus;
    while (std::getline(file, range, ',')) {
        const auto dash = range.find('-');
        const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
        const unsigned last =
            dash == std::string::npos ? first : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
        for (unsigned cpu = first; cpu <= last; ++cpu)
            cpus.insert(cpu);
    }
    return cpus;
}

inline CpuSet cpus_below_32(const CpuSet &cpus)
{
    CpuSet low;
    for (unsigned cpu : cpus)
        if (cpu < 32)
            low.insert(cpu);
    return low;
}

// The kernel's text for a set: "0,3,5", one CPU an item.
inline std::string cpu_list(const CpuSet &cpus)
{
    std::string list;
    for (unsigned cpu : cpus)
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
    return list;
}

} // namespace quelm_test

#endif
