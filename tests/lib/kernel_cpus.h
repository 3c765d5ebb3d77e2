// kernel_cpus.h - the kernel's view of the calling thread, read and set here
// by other means than the library's, for checking what the library did; and
// the cpuset, given through the fake kernel when it is preloaded, or else
// through the cgroup file that QUELM_TEST_CPUSET_FILE names.
#ifndef QUELM_TEST_KERNEL_CPUS_H
#define QUELM_TEST_KERNEL_CPUS_H

#include "cpu_list.h"

#include <quelm.h>

#include <dlfcn.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>

namespace quelm_test {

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
    for (const unsigned cpu : cpus)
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

// The kernel's online list, read here by other means than the library's;
// none when the list is missing.
inline CpuSet online_cpus()
{
    std::ifstream file("/sys/devices/system/cpu/online");
    if (!file)
        return {};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::optional<CpuSet> cpus = parse_cpu_list(text);
    if (!cpus)
        throw std::runtime_error("the online list is not a cpu list: " + text);
    return *cpus;
}

inline CpuSet cpus_below_32(const CpuSet &cpus)
{
    CpuSet low;
    for (const unsigned cpu : cpus)
        if (cpu < 32)
            low.insert(cpu);
    return low;
}

// A call of the fake kernel's own, or nullptr where it is not preloaded.
template <typename Fn> Fn fake_kernel_call(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

inline void set_cpuset(const CpuSet &cpus)
{
    if (auto *fake = fake_kernel_call<void (*)(const char *)>("quelm_fake_kernel_set_cpuset")) {
        fake(cpu_list(cpus).c_str());
        return;
    }
    const char *path = std::getenv("QUELM_TEST_CPUSET_FILE"); // NOLINT(concurrency-mt-unsafe)
    if (path == nullptr)
        throw std::runtime_error("no fake kernel and no QUELM_TEST_CPUSET_FILE: nothing can give the cpuset " +
                                 cpu_list(cpus));
    std::ofstream file(path);
    file << cpu_list(cpus) << '\n';
    file.close();
    if (!file)
        throw std::runtime_error(std::string("cannot give the cpuset ") + cpu_list(cpus) + " through " + path);
}

} // namespace quelm_test

#endif
