/*
 * floorlib.c - the least a library can do to answer the probe's calls: the
 * same system calls as libquelm, in plain C, with a fixed-size CPU set and no
 * checks beyond the rules. The start-up floor libquelm is measured against.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <stdint.h>
#include <unistd.h>

static uint32_t process_mask;
static uint32_t process_low;

static uint32_t fold(const cpu_set_t *set)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < sizeof set->__bits / sizeof set->__bits[0]; ++i)
        mask |= (uint32_t)set->__bits[i] | (uint32_t)((uint64_t)set->__bits[i] >> 32);
    return mask;
}

__attribute__((constructor)) static void capture(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        process_mask = fold(&set);
        process_low = (uint32_t)set.__bits[0];
    }
}

static uint32_t number(const char **p, const char *end)
{
    uint32_t value = 0;
    while (*p < end && **p >= '0' && **p <= '9')
        value = value * 10 + (uint32_t)(*(*p)++ - '0');
    return value;
}

int GetProcessAffinityMask(void *process, uint32_t *proc, uint32_t *sys)
{
    char text[256];
    uint32_t online = 0;
    int fd = open("/sys/devices/system/cpu/online", O_RDONLY);
    ssize_t n = fd < 0 ? 0 : read(fd, text, sizeof text);
    if (fd >= 0)
        close(fd);
    const char *p = text, *end = text + (n > 0 ? n : 0);
    while (p < end && *p >= '0' && *p <= '9') {
        uint32_t first = number(&p, end), last = first;
        if (p < end && *p == '-') {
            ++p;
            last = number(&p, end);
        }
        for (uint32_t cpu = first; cpu <= last; ++cpu)
            online |= 1u << (cpu % 32);
        if (p < end && *p == ',')
            ++p;
    }
    if (process != (void *)-1 || process_mask == 0)
        return 0;
    *proc = process_mask;
    *sys = online | process_mask;
    return 1;
}

uint32_t SetThreadAffinityMask(void *thread, uint32_t mask)
{
    cpu_set_t set;
    if (thread != (void *)-2 || mask == 0 || (mask & ~process_low) != 0 ||
        sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    uint32_t previous = fold(&set);
    CPU_ZERO(&set);
    set.__bits[0] = mask;
    return sched_setaffinity(0, sizeof set, &set) == 0 ? previous : 0;
}
