// Calls both functions of an installed libquelm: the process mask must be
// within the system mask, and moving the thread to the process mask must
// answer the mask the thread had, which at start is the process mask.
#include <quelm.h>

#include <cstdio>

int main()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0 ||
        (system & process) != process) {
        std::puts("query failed");
        return 1;
    }
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), process);
    if (previous != process) {
        std::printf("request answered %x, not %x\n", static_cast<unsigned>(previous),
                    static_cast<unsigned>(process));
        return 1;
    }
    std::printf("consumer: process %x, system %x\n", static_cast<unsigned>(process),
                static_cast<unsigned>(system));
    return 0;
}
