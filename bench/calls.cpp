// calls.cpp - nanoseconds per call of the library's two functions beside the
// kernel calls they stand for, measured in one run. Each round times every
// loop once, in turn, so that a noisy machine slows them alike; the medians
// over the rounds are printed, one line a loop: name, then ns per call.
#include <quelm.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

volatile DWORD_PTR sink;

double ns_per_call(long calls, void (*loop)(long))
{
    const auto start = std::chrono::steady_clock::now();
    loop(calls);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

DWORD_PTR process_mask;
cpu_set_t thread_set;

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
        sink = SetThreadAffinityMask(GetCurrentThread(), process_mask);
}

void raw_get(long calls)
{
    cpu_set_t set;
    for (long i = 0; i < calls; ++i) {
        sched_getaffinity(0, sizeof set, &set);
        sink = set.__bits[0];
    }
}

void raw_pair(long calls)
{
    cpu_set_t set;
    for (long i = 0; i < calls; ++i) {
        sched_getaffinity(0, sizeof set, &set);
        sched_setaffinity(0, sizeof thread_set, &thread_set);
        sink = set.__bits[0];
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    const long calls = argc > 2 ? std::atol(argv[2]) : 20000;

    DWORD_PTR system;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system) ||
        SetThreadAffinityMask(GetCurrentThread(), process_mask) == 0 ||
        sched_getaffinity(0, sizeof thread_set, &thread_set) != 0) {
        std::fputs("calls: the process mask cannot be set here\n", stderr);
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
                            {"sched_getaffinity+sched_setaffinity", raw_pair, calls, {}}};
    for (Loop &loop : loops)
        loop.run(loop.calls / 10);
    for (int round = 0; round < rounds; ++round)
        for (Loop &loop : loops)
            loop.ns.push_back(ns_per_call(loop.calls, loop.run));
    for (Loop &loop : loops) {
        std::nth_element(loop.ns.begin(), loop.ns.begin() + loop.ns.size() / 2, loop.ns.end());
        std::printf("%s %.3f\n", loop.name, loop.ns[loop.ns.size() / 2]);
    }
    return 0;
}
