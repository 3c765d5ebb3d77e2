/*
 * A C89 program of someone else's, built against an installed libquelm: the
 * Win32 types have the widths a 32-bit Win32 process sees, and both functions
 * answer through the pseudo-handles of the header's C side.
 */
#include <quelm.h>

#include <stdio.h>

/* C89 has no static assertion; an array of negative size stops the build. */
typedef char bool_is_32_bits[sizeof(BOOL) == 4 ? 1 : -1];
typedef char dword_is_32_bits[sizeof(DWORD) == 4 ? 1 : -1];
typedef char dword_is_unsigned[(DWORD)-1 > 0 ? 1 : -1];
typedef char dword_ptr_is_32_bits[sizeof(DWORD_PTR) == 4 ? 1 : -1];
typedef char dword_ptr_is_unsigned[(DWORD_PTR)-1 > 0 ? 1 : -1];
typedef char handle_is_a_pointer[sizeof(HANDLE) == sizeof(void *) ? 1 : -1];

int main(void)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    DWORD_PTR previous;

    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0 ||
        (system & process) != process) {
        puts("c89 consumer: the query failed");
        return 1;
    }
    previous = SetThreadAffinityMask(GetCurrentThread(), process);
    if (previous != process) {
        printf("c89 consumer: the request answered %lx, not %lx\n", (unsigned long)previous,
               (unsigned long)process);
        return 1;
    }
    /* Each pseudo-handle stands for its own kind of object only. */
    if (GetProcessAffinityMask(GetCurrentThread(), &process, &system) ||
        SetThreadAffinityMask(GetCurrentProcess(), process) != 0) {
        puts("c89 consumer: a pseudo-handle of the wrong kind was taken");
        return 1;
    }
    printf("c89 consumer: process %lx, system %lx\n", (unsigned long)process, (unsigned long)system);
    return 0;
}
