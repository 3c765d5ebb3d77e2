/*
 * fakekernel.cpp - a machine of any shape, preloaded under the library and
 * its tests: it answers sched_getaffinity(2), sched_setaffinity(2) and the
 * online list with the kernel's rules, for a machine described by
 *
 *   QUELM_FAKE_NR_CPUS   nr_cpu_ids: the kernel's cpumask size in bits, 1
 *                        to QUELM_FAKE_LARGEST_MACHINE, as each of a
 *                        thread's sets is held in that many bits
 *   QUELM_FAKE_AFFINITY  cpu list: every thread's affinity at start
 *   QUELM_FAKE_ONLINE    cpu list text, served as the online list, or
 *                        FIRST-LAST/STEP, every STEP-th CPU of the range,
 *                        served written out as the kernel writes it; unset,
 *                        the list is missing
 *   QUELM_FAKE_CPUSET    cpu list: the CPUs the cpuset allows (default: online)
 *
 * The library opens the list with open(2) (open64 where a 32-bit build has
 * 64-bit file offsets) and reads it with read(2), which hands it out a few
 * bytes at a time, as a reader must be ready for; tests read it through
 * stdio. Those calls are defined in interposers.cpp, apart from the C
 * library's headers, whose fortified or 64-bit-offset builds define or
 * rename the same names.
 *
 * The kernel's rules, as sched_getaffinity(2) and sched_setaffinity(2) apply
 * them: a set shorter than nr_cpu_ids bits, or not a whole number of longs,
 * cannot be read (EINVAL); a set written is cut to nr_cpu_ids, zero-filled
 * if short, and narrowed to the cpuset without a word, and it is refused
 * (EINVAL) only if no online CPU is left. As since Linux 6.2, the kernel
 * also remembers the set each thread last asked for (at start, the
 * affinity it was started on).
 *
 * quelm_fake_kernel_set_cpuset(list) rewrites the cpuset, as an edit of a
 * cgroup does: each thread runs on the CPUs of its remembered set that the
 * new cpuset allows, or on the whole new cpuset if it allows none of them,
 * so a cpuset that grows back widens its threads again.
 *
 * Between the library's move and its read-back, someone outside may act:
 * quelm_fake_kernel_move_after_next_set(list) has another process move the
 * thread onto list right after the next move that succeeds, as `taskset -p`
 * does; quelm_fake_kernel_cpuset_after_next_set(list) rewrites the cpuset
 * then instead. NULL takes back an action not yet taken.
 *
 * quelm_fake_kernel_fail(call, nth) makes the nth call from now of call,
 * "sched_getaffinity" or "sched_setaffinity", fail with EPERM, as a security
 * policy may make it; an nth of 0 takes that back.
 *
 * Threads are told apart by gettid(); a thread the fake has not seen starts
 * on QUELM_FAKE_AFFINITY (narrowed to the cpuset), not on its creator's.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "cpu_list.h"
#include "interposers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

/* The tests' own code is hidden; what the fake stands in for is not. */
#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

using Cpus = std::vector<bool>;

struct Thread {
    Cpus running_on;
    Cpus asked_for;
};

/* What someone outside does right after the next move that succeeds. */
struct OutsideAction {
    enum Kind { move, cpuset } kind;
    Cpus cpus;
};

constexpr const char *online_path = "/sys/devices/system/cpu/online";

struct Machine {
    std::size_t nr_cpus = 0;
    Cpus start;
    Cpus online;
    Cpus cpuset;
    bool has_online_list = false;
    std::string online_text;
    std::map<pid_t, Thread> threads;
    std::optional<OutsideAction> outside;
    std::vector<int> online_fds;
    unsigned get_fails_in = 0;
    unsigned set_fails_in = 0;
};

[[noreturn]] void die(const char *what, const char *detail)
{
    std::fprintf(stderr, "fakekernel: %s: %s\n", what, detail);
    std::abort();
}

Cpus parse_list(const char *text, std::size_t nr_cpus, const char *what)
{
    Cpus cpus(nr_cpus);
    const bool parsed = quelm_test::for_each_cpu_range(text, [&](unsigned first, unsigned last) {
        if (last >= nr_cpus)
            die(what, "names a CPU past QUELM_FAKE_NR_CPUS");
        std::fill(cpus.begin() + first, cpus.begin() + last + 1, true);
    });
    if (!parsed)
        die(what, text);
    return cpus;
}

std::size_t nr_cpus_of(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long nr = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || nr == 0 || nr > QUELM_FAKE_LARGEST_MACHINE)
        die("QUELM_FAKE_NR_CPUS", "not a number of CPUs from 1 to QUELM_FAKE_LARGEST_MACHINE");
    return static_cast<std::size_t>(nr);
}

/* FIRST-LAST/STEP written out as the kernel writes a list: a run of CPUs as
 * a range, a CPU alone by itself. Any other text is served as it is. */
std::string online_text_of(const char *text)
{
    std::string_view rest(text);
    unsigned first = 0;
    unsigned last = 0;
    unsigned step = 0;
    const auto skip = [&rest](char c) {
        if (rest.empty() || rest.front() != c)
            return false;
        rest.remove_prefix(1);
        return true;
    };
    if (!quelm_test::detail::parse_cpu(rest, &first) || !skip('-') || !quelm_test::detail::parse_cpu(rest, &last) ||
        !skip('/'))
        return text;
    if (!quelm_test::detail::parse_cpu(rest, &step) || !rest.empty() || step == 0 || last < first)
        die("QUELM_FAKE_ONLINE", text);
    if (step == 1)
        return std::to_string(first) + "-" + std::to_string(last);
    std::string list;
    for (unsigned cpu = first;; cpu += step) {
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        if (last - cpu < step)
            break;
    }
    return list;
}

Cpus both(const Cpus &a, const Cpus &b)
{
    Cpus c(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        c[i] = a[i] && b[i];
    return c;
}

bool any(const Cpus &cpus)
{
    return std::any_of(cpus.begin(), cpus.end(), [](bool cpu) { return cpu; });
}

std::mutex lock;

Machine &machine()
{
    static Machine *m = [] {
        auto *made = new Machine;
        const char *nr = std::getenv("QUELM_FAKE_NR_CPUS");
        const char *start = std::getenv("QUELM_FAKE_AFFINITY");
        if (nr == nullptr || start == nullptr)
            die("environment", "QUELM_FAKE_NR_CPUS and QUELM_FAKE_AFFINITY are required");
        made->nr_cpus = nr_cpus_of(nr);
        made->start = parse_list(start, made->nr_cpus, "QUELM_FAKE_AFFINITY");
        const char *online = std::getenv("QUELM_FAKE_ONLINE");
        made->has_online_list = online != nullptr;
        made->online = Cpus(made->nr_cpus, true);
        if (online != nullptr) {
            const std::string list = online_text_of(online);
            made->online_text = list + "\n";
            made->online = parse_list(list.c_str(), made->nr_cpus, "QUELM_FAKE_ONLINE");
        }
        const char *cpuset = std::getenv("QUELM_FAKE_CPUSET");
        made->cpuset = cpuset != nullptr ? parse_list(cpuset, made->nr_cpus, "QUELM_FAKE_CPUSET") : made->online;
        return made;
    }();
    return *m;
}

/* The thread a pid names: 0 and the caller's tid are the caller, the pid is the main thread. */
Thread *thread_of(Machine &m, pid_t pid)
{
    pid_t tid = gettid();
    if (pid == getpid())
        tid = getpid();
    else if (pid != 0 && pid != tid)
        return nullptr;
    auto found = m.threads.find(tid);
    if (found == m.threads.end()) {
        const Cpus cpus = both(m.start, m.cpuset);
        found = m.threads.emplace(tid, Thread{any(cpus) ? cpus : m.cpuset, m.start}).first;
    }
    return &found->second;
}

/* A thread asks for cpus, by its own call or by another process's. */
void ask_for(const Machine &m, Thread &thread, const Cpus &cpus)
{
    thread.asked_for = cpus;
    thread.running_on = both(cpus, m.cpuset);
}

void set_cpuset(Machine &m, const Cpus &cpuset)
{
    m.cpuset = cpuset;
    for (auto &entry : m.threads) {
        Thread &thread = entry.second;
        const Cpus kept = both(thread.asked_for, m.cpuset);
        thread.running_on = any(kept) ? kept : m.cpuset;
    }
}

constexpr std::size_t word_bits = sizeof(unsigned long) * CHAR_BIT;

/* Counts a call off against one armed to fail; true for the call that fails. */
bool fails_now(unsigned &calls_left)
{
    if (calls_left == 0)
        return false;
    --calls_left;
    return calls_left == 0;
}

/* The action someone outside takes after the next move; NULL takes it back. */
void arm_outside_action(OutsideAction::Kind kind, const char *list)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    m.outside.reset();
    if (list != nullptr)
        m.outside = OutsideAction{kind, parse_list(list, m.nr_cpus, "outside action")};
}

/* The online list as a file; one opened by open(2) is handed out by read(2) a few bytes at a time. */
int serve_online_list(bool short_reads)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    if (!m.has_online_list) {
        errno = ENOENT;
        return -1;
    }
    const int fd = memfd_create("online", MFD_CLOEXEC);
    if (fd < 0 || write(fd, m.online_text.data(), m.online_text.size()) !=
                      static_cast<ssize_t>(m.online_text.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        die("memfd", std::strerror(errno));
    if (short_reads)
        m.online_fds.push_back(fd);
    return fd;
}

template <typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace quelm_fake {

bool takes_mode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int open_file(const char *call, const char *path, int flags, int mode)
{
    if (std::strcmp(path, online_path) == 0)
        return serve_online_list(true);
    return next<int (*)(const char *, int, ...)>(call)(path, flags, static_cast<mode_t>(mode));
}

void *open_stream(const char *call, const char *path, const char *mode)
{
    if (std::strcmp(path, online_path) != 0)
        return next<FILE *(*)(const char *, const char *)>(call)(path, mode);
    const int fd = serve_online_list(false);
    return fd < 0 ? nullptr : fdopen(fd, mode);
}

std::ptrdiff_t read_file(int fd, void *buffer, std::size_t count)
{
    constexpr std::size_t online_list_read_bytes = 7;
    {
        const std::lock_guard<std::mutex> guard(lock);
        const std::vector<int> &fds = machine().online_fds;
        if (std::find(fds.begin(), fds.end(), fd) != fds.end())
            count = std::min(count, online_list_read_bytes);
    }
    return next<ssize_t (*)(int, void *, std::size_t)>("read")(fd, buffer, count);
}

int close_file(int fd)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::vector<int> &fds = machine().online_fds;
        fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
    }
    return next<int (*)(int)>("close")(fd);
}

} // namespace quelm_fake

extern "C" {

FAKE_EXPORT int sched_getaffinity(pid_t pid, std::size_t size, cpu_set_t *set)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    if (fails_now(m.get_fails_in)) {
        errno = EPERM;
        return -1;
    }
    const Thread *thread = thread_of(m, pid);
    if (thread == nullptr) {
        errno = ESRCH;
        return -1;
    }
    if (size * CHAR_BIT < m.nr_cpus || size % sizeof(unsigned long) != 0) {
        errno = EINVAL;
        return -1;
    }
    auto *words = reinterpret_cast<unsigned long *>(set);
    std::memset(words, 0, size);
    for (std::size_t cpu = 0; cpu < m.nr_cpus; ++cpu)
        if (thread->running_on[cpu])
            words[cpu / word_bits] |= 1UL << (cpu % word_bits);
    return 0;
}

FAKE_EXPORT int sched_setaffinity(pid_t pid, std::size_t size, const cpu_set_t *set)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    if (fails_now(m.set_fails_in)) {
        errno = EPERM;
        return -1;
    }
    Thread *thread = thread_of(m, pid);
    if (thread == nullptr) {
        errno = ESRCH;
        return -1;
    }
    const auto *words = reinterpret_cast<const unsigned long *>(set);
    Cpus wanted(m.nr_cpus);
    for (std::size_t cpu = 0; cpu < m.nr_cpus && cpu < size * CHAR_BIT; ++cpu)
        wanted[cpu] = (words[cpu / word_bits] >> (cpu % word_bits) & 1) != 0;
    if (!any(both(both(wanted, m.cpuset), m.online))) {
        errno = EINVAL;
        return -1;
    }
    ask_for(m, *thread, wanted);
    if (m.outside) {
        const OutsideAction action = *m.outside;
        m.outside.reset();
        if (action.kind == OutsideAction::move)
            ask_for(m, *thread, action.cpus);
        else
            set_cpuset(m, action.cpus);
        if (!any(both(thread->running_on, m.online)))
            die("outside action", "leaves the thread no online CPU");
    }
    return 0;
}

FAKE_EXPORT void quelm_fake_kernel_set_cpuset(const char *list)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    set_cpuset(m, parse_list(list, m.nr_cpus, "cpuset"));
}

FAKE_EXPORT void quelm_fake_kernel_move_after_next_set(const char *list)
{
    arm_outside_action(OutsideAction::move, list);
}

FAKE_EXPORT void quelm_fake_kernel_cpuset_after_next_set(const char *list)
{
    arm_outside_action(OutsideAction::cpuset, list);
}

FAKE_EXPORT void quelm_fake_kernel_fail(const char *call, unsigned nth)
{
    const std::lock_guard<std::mutex> guard(lock);
    Machine &m = machine();
    if (std::strcmp(call, "sched_getaffinity") == 0)
        m.get_fails_in = nth;
    else if (std::strcmp(call, "sched_setaffinity") == 0)
        m.set_fails_in = nth;
    else
        die("quelm_fake_kernel_fail", call);
}

} // extern "C"
