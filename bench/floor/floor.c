/* floor.c - the probe's sequence and report in plain C, over libfloor. */
#include <stdint.h>
#include <stdio.h>

int GetProcessAffinityMask(void *process, uint32_t *proc, uint32_t *sys);
uint32_t SetThreadAffinityMask(void *thread, uint32_t mask);

int main(void)
{
    uint32_t ProcAff, SysAff, ThdAff;
    void *process = (void *)-1, *thread = (void *)-2;

    fputs("\nGetting the process affinity mask...\n", stdout);
    if (GetProcessAffinityMask(process, &ProcAff, &SysAff)) {
        printf("System Affinity = %x\nProcess affinity = %x\n\n", SysAff, ProcAff);
    } else {
        ProcAff = 0;
        fputs("GetProcessAffinityMask failed\n", stdout);
    }
    fputs("Setting the thread affinity mask to the process affinity mask...\n", stdout);
    if ((ThdAff = SetThreadAffinityMask(thread, ProcAff)))
        printf("Previous thread affinity %x\n\n", ThdAff);
    else
        printf("SetThreadAffinityMask(%x) failed\n\n", ProcAff);
    fputs("Setting the thread affinity mask to 2...\n", stdout);
    if ((ThdAff = SetThreadAffinityMask(thread, 2)))
        printf("Previous thread affinity %x\n\n", ThdAff);
    else
        fputs("SetThreadAffinityMask(2) failed\n\n", stdout);
    fputs("Setting the thread affinity mask to 3...\n", stdout);
    if ((ThdAff = SetThreadAffinityMask(thread, 3)))
        printf("Previous thread affinity %x\n\n", ThdAff);
    else
        fputs("SetThreadAffinityMask(3) failed\n\n", stdout);
    return fflush(stdout) != 0 || ferror(stdout);
}
