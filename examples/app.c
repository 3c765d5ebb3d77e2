/*
 * app.c - a first program against libquelm, as the README builds it: it
 * reads the process and system masks, then moves its thread onto every
 * processor the process may use, and says what each call answered.
 */
#include <quelm.h>

#include <stdio.h>

int main(void)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    DWORD_PTR previous;

    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        fputs("app: GetProcessAffinityMask failed\n", stderr);
        return 1;
    }
    printf("process mask %lx, system mask %lx\n", (unsigned long)process, (unsigned long)system);

    /* For a process on processors 0 to 31 alone, the mask the query gave
     * asks for every processor it may use, and any Win32 system takes it.
     * Processors 32 and up fold onto lower bits, so libquelm may refuse the
     * mask there; all bits set then asks for every processor. */
    previous = SetThreadAffinityMask(GetCurrentThread(), process);
    if (previous == 0)
        previous = SetThreadAffinityMask(GetCurrentThread(), (DWORD_PTR)-1);
    if (previous == 0) {
        fputs("app: SetThreadAffinityMask failed\n", stderr);
        return 1;
    }
    printf("thread moved onto the process mask; it was on %lx\n", (unsigned long)previous);
    return 0;
}
