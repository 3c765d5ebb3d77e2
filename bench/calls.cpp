// calls.cpp - nanoseconds per call of the library's two functions beside the
// kernel calls they stand for, measured in one run. Each round times every
// loop once, in turn, so that a noisy machine slows them alike; the medians
// over the rounds are printed, one line a loop: name, then ns per call.
//
// The requests alternate between two masks, the lowest CPU of the process
// alone and the two lowest: the thread, kept on the lowest, changes its set
// on every call without ever migrating, so what is timed is the calls, not
// the scheduler. The raw loops use the set size the library uses, the
// kernel's own from 128 bytes up.
#include <quelm.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t max_set_bytes = 8192;
constexpr std::size_t word_bits = sizeof(unsigned long) * 8;

volatile DWORD_PTR sink;

double ns_per_call(long calls, void (*loop)(long))
{
    const auto start = std::chrono::steady_clock::now();
    loop(calls);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

std::size_t set_bytes;
DWORD_PTR masks[2];
unsigned long raw_sets[2][max_set_bytes / sizeof(unsigned long)];
unsigned long scratch[max_set_bytes / sizeof(unsigned long)];

cpu_set_t *as_set(unsigned long *words)
{
    return reinterpret_cast<cpu_set_t *>(words);
}

void query(long calls)
{
    DWORD_PTR process, system;
    for (long i = 0; i < calls; ++i) {
        GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
        sink = process ^ system;
    }
}

void request(long calls)
{
    for (long i = 0; i < calls; ++i)
        sink = SetThreadAffinityMask(GetCurrentThread(), masks[i & 1]);
}

void raw_get(long calls)
{
    for (long i = 0; i < calls; ++i) {
        sched_getaffinity(0, set_bytes, as_set(scratch));
        sink = static_cast<DWORD_PTR>(scratch[0]);
    }
}

void raw_pair(long calls)
{
    for (long i = 0; i < calls; ++i) {
        sched_getaffinity(0, set_bytes, as_set(scratch));
        sched_setaffinity(0, set_bytes, as_set(raw_sets[i & 1]));
        sink = static_cast<DWORD_PTR>(scratch[0]);
    }
}

void raw_triple(long calls)
{
    for (long i = 0; i < calls; ++i) {
        sched_getaffinity(0, set_bytes, as_set(scratch));
        sched_setaffinity(0, set_bytes, as_set(raw_sets[i & 1]));
        sched_getaffinity(0, set_bytes, as_set(scratch));
        sink = static_cast<DWORD_PTR>(scratch[0]);
    }
}

bool find_set_size()
{
    for (set_bytes = 128; set_bytes <= max_set_bytes; set_bytes *= 2) {
        if (sched_getaffinity(0, set_bytes, as_set(scratch)) == 0)
            return true;
        if (errno != EINVAL)
            return false;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    const long calls = argc > 2 ? std::atol(argv[2]) : 20000;

    DWORD_PTR process_mask, system;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system) || process_mask == 0 ||
        !find_set_size()) {
        std::fputs("calls: the process mask cannot be read here\n", stderr);
        return 1;
    }
    const DWORD_PTR lowest = process_mask & (~process_mask + 1);
    const DWORD_PTR rest = process_mask & ~lowest;
    masks[0] = lowest;
    masks[1] = lowest | (rest & (~rest + 1));
    for (int i = 0; i < 2; ++i)
        for (unsigned cpu = 0; cpu < 32; ++cpu)
            if ((masks[i] >> cpu & 1) != 0)
                raw_sets[i][cpu / word_bits] |= 1UL << (cpu % word_bits);
    if (SetThreadAffinityMask(GetCurrentThread(), masks[0]) == 0) {
        std::fputs("calls: the thread cannot be moved here\n", stderr);
        return 1;
    }

    // The query makes no system call, so it runs many more times to take as long.
    struct Loop {
        const char *name;
        void (*run)(long);
        long calls;
        std::vector<double> ns;
    };
    std::vector<Loop> loops{{"GetProcessAffinityMask", query, calls * 100, {}},
                            {"sched_getaffinity", raw_get, calls, {}},
                            {"SetThreadAffinityMask", request, calls, {}},
                            {"get+set+get", raw_triple, calls, {}},
                            {"get+set", raw_pair, calls, {}}};
    for (Loop &loop : loops)
        loop.run(loop.calls / 10);
    for (int round = 0; round < rounds; ++round)
        for (Loop &loop : loops)
            loop.ns.push_back(ns_per_call(loop.calls, loop.run));
    std::printf("set_bytes %zu\nmasks %x,%x\n", set_bytes, masks[0], masks[1]);
    for (Loop &loop : loops) {
        std::nth_element(loop.ns.begin(), loop.ns.begin() + loop.ns.size() / 2, loop.ns.end());
        std::printf("%s %.3f\n", loop.name, loop.ns[loop.ns.size() / 2]);
    }
    return 0;
}
