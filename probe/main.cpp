/*
 * affinity-probe - asks the companion library for the affinity masks of this
 * process and of the system, then restricts its own thread to the process
 * mask, to 2 and to 3 in turn, and reports what each call answered.
 *
 * An affinity mask has one bit per processor and is printed as bare
 * lowercase hexadecimal.
 */
#include <windows.h>

#include <quelm.h>

#include <cstdio>
#include <cstdlib>

static_assert(sizeof(DWORD_PTR) == sizeof(unsigned), "a 32-bit affinity mask prints with %x");

int main()
{
    DWORD_PTR ProcAff;
    DWORD_PTR SysAff;
    DWORD_PTR ThdAff;

    std::fputs("\nGetting the process affinity mask...\n", stdout);
    if (GetProcessAffinityMask(GetCurrentProcess(), &ProcAff, &SysAff)) {
        std::printf("System Affinity = %x\nProcess affinity = %x\n\n", static_cast<unsigned>(SysAff),
                    static_cast<unsigned>(ProcAff));
    } else {
        // A failed query may leave anything in the masks; ask for, and print, zero instead.
        ProcAff = 0;
        std::fputs("GetProcessAffinityMask failed\n", stdout);
    }

    std::fputs("Setting the thread affinity mask to the process affinity mask...\n", stdout);
    ThdAff = SetThreadAffinityMask(GetCurrentThread(), ProcAff);
    if (ThdAff)
        std::printf("Previous thread affinity %x\n\n", static_cast<unsigned>(ThdAff));
    else
        std::printf("SetThreadAffinityMask(%x) failed\n\n", static_cast<unsigned>(ProcAff));

    std::fputs("Setting the thread affinity mask to 2...\n", stdout);
    ThdAff = SetThreadAffinityMask(GetCurrentThread(), 2);
    if (ThdAff)
        std::printf("Previous thread affinity %x\n\n", static_cast<unsigned>(ThdAff));
    else
        std::fputs("SetThreadAffinityMask(2) failed\n\n", stdout);

    std::fputs("Setting the thread affinity mask to 3...\n", stdout);
    ThdAff = SetThreadAffinityMask(GetCurrentThread(), 3);
    if (ThdAff)
        std::printf("Previous thread affinity %x\n\n", static_cast<unsigned>(ThdAff));
    else
        std::fputs("SetThreadAffinityMask(3) failed\n\n", stdout);

    // A report that never reached its reader must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return EXIT_FAILURE;
    return EXIT_SUCCESS;
}
