// call-loop query|request COUNT: calls one of the library's functions COUNT
// times, so that the system calls of one call can be counted from outside.
#include <quelm.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const bool query = std::strcmp(argv[1], "query") == 0;
    const long count = std::strtol(argv[2], nullptr, 10);
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    for (long i = 0; i < count; ++i) {
        const bool ok = query ? GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != FALSE
                              : SetThreadAffinityMask(GetCurrentThread(), process) != 0;
        if (!ok)
            return 1;
    }
    return 0;
}
