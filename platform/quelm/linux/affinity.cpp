/*
 * affinity.cpp - Win32's GetProcessAffinityMask and SetThreadAffinityMask
 * over the Linux kernel's sched_getaffinity(2) and sched_setaffinity(2).
 *
 *   process mask  the affinity of the thread that loaded the library, which
 *                 at start-up is what the parent, taskset or a cpuset gave the
 *                 process; read once, at load, and folded.
 *   system mask   the online CPUs, folded, joined with the process mask.
 *
 * Invariant kept by every path, fallbacks included: the system mask contains
 * the process mask, and a thread is only ever moved within the process mask.
 */
#include <quelm.h>

#include "cpumask.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

using quelm::affinity_mask;

struct cpuset_summary {
    affinity_mask folded; /* every CPU of the set, folded */
    affinity_mask low;    /* CPUs 0 to 31, as they are */
};

/* Written once by the load-time constructor, before any caller can run. */
bool process_known;
cpuset_summary process;

constexpr std::size_t stack_set_bytes = 1024 / CHAR_BIT;

/* Far beyond any kernel's NR_CPUS: past this, EINVAL is not about size. */
constexpr std::size_t max_set_bytes = std::size_t{1} << 20;

/* The size the kernel last accepted, so a large machine pays for growing once. */
std::atomic<std::size_t> known_set_bytes{stack_set_bytes};

/*
 * The kernel refuses, with EINVAL, a buffer smaller than its own cpumask
 * (nr_cpu_ids bits), which may exceed glibc's fixed 1024-bit cpu_set_t; the
 * only way to learn its size is to grow until it answers.
 */
bool read_thread_affinity(cpuset_summary *summary)
{
    unsigned long stack_words[stack_set_bytes / sizeof(unsigned long)];
    std::size_t bytes = known_set_bytes.load(std::memory_order_relaxed);

    for (;;) {
        auto *words = bytes <= sizeof stack_words ? stack_words
                                                  : static_cast<unsigned long *>(std::malloc(bytes));
        if (words == nullptr)
            return false;
        const int rc = sched_getaffinity(0, bytes, reinterpret_cast<cpu_set_t *>(words));
        const int err = errno;
        if (rc == 0) {
            const std::size_t nwords = bytes / sizeof(unsigned long);
            summary->folded = quelm::cpuset_fold(words, nwords);
            summary->low = quelm::cpuset_low(words, nwords);
        }
        if (words != stack_words)
            std::free(words);
        if (rc == 0) {
            if (bytes > stack_set_bytes)
                known_set_bytes.store(bytes, std::memory_order_relaxed);
            return true;
        }
        if (err != EINVAL || bytes >= max_set_bytes)
            return false;
        bytes *= 2;
    }
}

/* Reads a small sysfs file whole; false if it is unreadable or too long. */
bool read_small_file(const char *path, char *buf, std::size_t size, std::size_t *len)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == size) {
            ok = false;
            break;
        }
        const ssize_t n = read(fd, buf + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);
    *len = used;
    return ok;
}

/*
 * The online list can be missing (sysfs not mounted, as in some containers)
 * or unreadable; the process mask alone is then the system mask, the smallest
 * answer that still contains it.
 */
affinity_mask online_mask()
{
    char text[4096];
    std::size_t len;
    affinity_mask online = 0;
    if (read_small_file("/sys/devices/system/cpu/online", text, sizeof text, &len))
        quelm::cpulist_parse_folded(text, len, &online);
    return online;
}

__attribute__((constructor)) void capture_process_affinity()
{
    process_known = read_thread_affinity(&process);
}

} // namespace

extern "C" {

QUELM_API BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                      PDWORD_PTR lpSystemAffinityMask)
{
    if (hProcess != GetCurrentProcess() || lpProcessAffinityMask == nullptr ||
        lpSystemAffinityMask == nullptr || !process_known)
        return FALSE;
    *lpProcessAffinityMask = process.folded;
    *lpSystemAffinityMask = online_mask() | process.folded;
    return TRUE;
}

QUELM_API DWORD_PTR SetThreadAffinityMask(HANDLE hThread, DWORD_PTR dwThreadAffinityMask)
{
    if (hThread != GetCurrentThread() || !process_known ||
        !quelm::affinity_request_allowed(dwThreadAffinityMask, process.low))
        return 0;

    cpuset_summary previous;
    if (!read_thread_affinity(&previous) || previous.folded == 0)
        return 0;

    unsigned long request[1] = {dwThreadAffinityMask};
    if (sched_setaffinity(0, sizeof request, reinterpret_cast<const cpu_set_t *>(request)) != 0)
        return 0;
    return previous.folded;
}

} // extern "C"
