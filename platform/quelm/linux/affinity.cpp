/*
 * affinity.cpp - Win32's GetProcessAffinityMask and SetThreadAffinityMask
 * over the Linux kernel's sched_getaffinity(2) and sched_setaffinity(2).
 *
 *   process set   the CPUs of the process's main thread when the library was
 *                 loaded (what `taskset -p` shows for the process): what the
 *                 parent, taskset or a cpuset gave it.
 *   process mask  the process set, folded.
 *   system mask   the online CPUs at load, folded, joined with the process mask.
 *
 * Both masks are read once, at load, as a Win32 process sees fixed masks;
 * the query then makes no system call.
 *
 * Invariant kept by every path, fallbacks included: the system mask contains
 * the process mask, and a thread is only ever moved within the process set
 * (or back to where it was). Neither function sets errno: Win32 callers look
 * for a zero result alone, and a caller's errno from before the call is
 * still its own after it, whatever the kernel refused on the way.
 */
#include <quelm.h>

#include "cpumask.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>

#include <fcntl.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using quelm::affinity_mask;

constexpr std::size_t stack_set_bytes = 1024 / CHAR_BIT;

/*
 * Eight times the largest NR_CPUS any architecture builds (8192): past this,
 * EINVAL is not about size. It also bounds what a request puts on the stack.
 */
constexpr std::size_t max_set_bytes = 65536 / CHAR_BIT;

constexpr std::size_t word_bytes = sizeof(unsigned long);

/* What the load-time constructor learns, written by it alone, before any caller can run. */
struct LoadTime {
    bool known;            /* the process set could be read; else every call is refused */
    std::size_t set_bytes; /* the cpu set size the kernel accepted */
    unsigned long process_set[max_set_bytes / word_bytes];
    affinity_mask process_folded;
    affinity_mask process_low;
    affinity_mask system_mask;
} at_load;

/*
 * The kernel refuses, with EINVAL, a buffer smaller than its own cpumask
 * (nr_cpu_ids bits), which may exceed glibc's fixed 1024-bit cpu_set_t; the
 * only way to learn its size is to grow until it answers.
 */
bool read_process_set(unsigned long *set, std::size_t *set_bytes)
{
    const pid_t main_thread = getpid();
    for (std::size_t bytes = stack_set_bytes;; bytes *= 2) {
        if (sched_getaffinity(main_thread, bytes, reinterpret_cast<cpu_set_t *>(set)) == 0) {
            *set_bytes = bytes;
            return true;
        }
        if (errno != EINVAL || bytes >= max_set_bytes)
            return false;
    }
}

/*
 * Reads a file whole into a buffer from malloc. sysfs gives a cpu list of up
 * to a page, and pages are 64 KiB on some kernels.
 */
char *read_whole_file(const char *path, std::size_t *len)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::size_t size = 4096;
    std::size_t used = 0;
    auto *text = static_cast<char *>(std::malloc(size));
    bool ok = text != nullptr;
    while (ok) {
        if (used == size) {
            auto *grown = size <= SIZE_MAX / 2 ? static_cast<char *>(std::realloc(text, size * 2)) : nullptr;
            ok = grown != nullptr;
            if (ok) {
                text = grown;
                size *= 2;
            }
            continue;
        }
        const ssize_t n = read(fd, text + used, size - used);
        if (n == 0)
            break;
        if (n > 0)
            used += static_cast<std::size_t>(n);
        else
            ok = errno == EINTR;
    }
    close(fd);
    if (!ok) {
        std::free(text);
        return nullptr;
    }
    *len = used;
    return text;
}

/*
 * The online list can be missing (sysfs not mounted, as in some containers)
 * or unreadable; the process mask alone is then the system mask, the smallest
 * answer that still contains it.
 */
affinity_mask online_mask()
{
    std::size_t len = 0;
    char *text = read_whole_file("/sys/devices/system/cpu/online", &len);
    affinity_mask online = 0;
    /* A malformed list leaves online untouched: it counts as no online CPU, as a missing one does. */
    if (text != nullptr)
        static_cast<void>(quelm::cpulist_parse_folded(text, len, &online));
    std::free(text);
    return online;
}

__attribute__((constructor)) void capture_masks_at_load()
{
    LoadTime &m = at_load;
    if (!read_process_set(m.process_set, &m.set_bytes))
        return;
    const std::size_t nwords = m.set_bytes / word_bytes;
    m.process_folded = quelm::cpuset_fold(m.process_set, nwords);
    m.process_low = quelm::cpuset_low(m.process_set, nwords);
    m.system_mask = online_mask() | m.process_folded;
    m.known = true;
}

/*
 * Only the low 32 bits of a handle are significant, as Win32 has it for
 * handles shared between 32- and 64-bit code: (HANDLE)(DWORD_PTR)-2, with a
 * 32-bit DWORD_PTR, is the current thread as much as (HANDLE)-2 is.
 */
bool is_handle(HANDLE handle, HANDLE pseudo_handle)
{
    const auto handle_bits = reinterpret_cast<std::uintptr_t>(handle);
    const auto pseudo_bits = reinterpret_cast<std::uintptr_t>(pseudo_handle);
    return static_cast<std::uint32_t>(handle_bits) == static_cast<std::uint32_t>(pseudo_bits);
}

/* Puts errno back as the caller had it when the call that made it returns. */
class KeepErrno {
  public:
    KeepErrno() noexcept : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno &) = delete;
    KeepErrno &operator=(const KeepErrno &) = delete;

  private:
    int saved_;
};

bool get_thread_set(unsigned long *words)
{
    return sched_getaffinity(0, at_load.set_bytes, reinterpret_cast<cpu_set_t *>(words)) == 0;
}

bool set_thread_set(const unsigned long *words)
{
    return sched_setaffinity(0, at_load.set_bytes, reinterpret_cast<const cpu_set_t *>(words)) == 0;
}

/*
 * Undoes a move that is refused. Since Linux 6.2 the kernel also remembers
 * the set a thread last asked for, and when its cpuset grows back it widens
 * the thread to that set again (a thread that never asked, to the whole
 * cpuset). No interface reads that remembered set, so asking for the
 * previous set alone would leave the thread narrower, once the cpuset grows
 * back, than if it had never called. The thread asks instead for its
 * previous set plus the CPUs of the process set that its cpuset now lacks,
 * learnt by moving it onto the process set and reading back, as an "all
 * processors" request would: it runs on its previous set again, and regains
 * the process's lost CPUs when they come back.
 *
 * Should the move onto the process set or its read fail, the thread asks
 * for its previous set alone. Should the last move fail, the thread stays on
 * the process set as the cpuset allows it, where the first move put it; if
 * the previous set alone is refused, it stays where the kernel left it. The
 * call is refused all the same: the kernel refuses only a set that holds
 * none of the cpuset's CPUs, so the cpuset changed again meanwhile.
 */
void put_back(const unsigned long *previous, unsigned long *scratch, std::size_t nwords)
{
    if (!set_thread_set(at_load.process_set) || !get_thread_set(scratch)) {
        static_cast<void>(set_thread_set(previous));
        return;
    }
    quelm::cpuset_with_lost(scratch, previous, at_load.process_set, nwords);
    static_cast<void>(set_thread_set(scratch));
}

} // namespace

extern "C" {

QUELM_API BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                      PDWORD_PTR lpSystemAffinityMask)
{
    if (!is_handle(hProcess, GetCurrentProcess()) || lpProcessAffinityMask == nullptr ||
        lpSystemAffinityMask == nullptr || !at_load.known)
        return FALSE;
    *lpProcessAffinityMask = at_load.process_folded;
    *lpSystemAffinityMask = at_load.system_mask;
    return TRUE;
}

/*
 * A request is the read of the previous set, the move, and a read-back; the
 * read-back decides, as it is the only word the kernel gives on where the
 * thread now is:
 *
 *   exactly the request   the move took.
 *   part of the request   the kernel narrowed the move to what the thread's
 *                         cpuset allows: a processor named was lost since
 *                         load. Win32 refuses such a request, so the thread
 *                         is put back and the call refused.
 *   beyond the request    someone outside moved the thread after the move:
 *                         another process (taskset -p), or the cpuset's
 *                         owner, whose edit left none of the request and so
 *                         gave the thread the whole cpuset. The request took
 *                         effect and was overtaken; the later move stands.
 *                         A move the kernel had narrowed, then overtaken by
 *                         another process, reads back the same: the kernel
 *                         keeps no trace of the narrowing, so it stands too.
 *
 * Another process's move onto part of the request reads back as a narrowing,
 * and is undone and refused as one.
 * "All processors" is the process set, minus whatever the cpuset lost, so
 * its narrowing stands and it needs no read-back.
 */
QUELM_API DWORD_PTR SetThreadAffinityMask(HANDLE hThread, DWORD_PTR dwThreadAffinityMask)
{
    const KeepErrno keep_errno;
    const bool all = dwThreadAffinityMask == quelm::all_processors;
    if (!is_handle(hThread, GetCurrentThread()) || !at_load.known ||
        (!all && !quelm::affinity_request_allowed(dwThreadAffinityMask, at_load.process_low)))
        return 0;

    /*
     * The two scratch sets, previous and now, side by side: on the stack
     * for a kernel's set of up to 1024 CPUs, else from alloca, called here
     * since what it gives lasts only as long as the frame that asked.
     */
    const std::size_t nwords = at_load.set_bytes / word_bytes;
    unsigned long stack_sets[2 * stack_set_bytes / word_bytes];
    auto *sets = 2 * at_load.set_bytes <= sizeof stack_sets
                     ? stack_sets
                     : static_cast<unsigned long *>(__builtin_alloca(2 * at_load.set_bytes));
    unsigned long *previous = sets;
    unsigned long *now = sets + nwords;

    if (!get_thread_set(previous))
        return 0;
    if (all)
        return set_thread_set(at_load.process_set) ? quelm::cpuset_fold(previous, nwords) : 0;

    quelm::cpuset_from_mask(now, nwords, dwThreadAffinityMask);
    if (!set_thread_set(now))
        return 0;
    if (!get_thread_set(now) ||
        quelm::cpuset_fit(now, nwords, dwThreadAffinityMask) == quelm::mask_fit::strictly_within) {
        put_back(previous, now, nwords);
        return 0;
    }
    return quelm::cpuset_fold(previous, nwords);
}

} // extern "C"
