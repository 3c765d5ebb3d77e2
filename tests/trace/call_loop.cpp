// call-loop query|request COUNT: calls one of the library's functions COUNT
// times, so that the system calls of one call can be counted from outside.
// A sched_yield(2) on each side of the loop marks it in a trace, apart from
// what start-up and exit cost, which a sanitizer's runtime varies.
#include <quelm.h>

#include <cstdlib>
#include <cstring>

#include <sched.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const bool query = std::strcmp(argv[1], "query") == 0;
    const long count = std::strtol(argv[2], nullptr, 10);
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    sched_yield();
    for (long i = 0; i < count; ++i) {
        const bool ok = query ? GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != FALSE
                              : SetThreadAffinityMask(GetCurrentThread(), process) != 0;
        if (!ok)
            return 1;
    }
    sched_yield();
    return 0;
}
