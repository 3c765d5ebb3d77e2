/*
 * floorlib.c - the least a library can do to answer the probe's calls by
 * libquelm's design, in plain C: the same system calls, in the same order,
 * with the same checks and nothing more. The start-up floor libquelm is
 * measured against.
 *
 * At load: the main thread's set, sized from the kernel, and the online list,
 * read whole. A query copies the masks. A request reads the thread's set,
 * moves the thread, and reads the set back; a move the kernel narrowed is
 * put back and refused, and one that another process overtook stands.
 * Handles count by their low 32 bits.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define STACK_SET_BYTES 128
#define MAX_SET_BYTES 8192
#define WORD_BYTES sizeof(unsigned long)

static int process_known;
static size_t set_bytes;
static unsigned long process_set[MAX_SET_BYTES / WORD_BYTES];
static uint32_t process_folded, process_low, system_mask;

static uint32_t fold(const unsigned long *words, size_t nwords)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < nwords; ++i)
        mask |= (uint32_t)words[i] | (uint32_t)((uint64_t)words[i] >> 32);
    return mask;
}

static int read_process_set(void)
{
    const pid_t main_thread = getpid();
    for (size_t bytes = STACK_SET_BYTES;; bytes *= 2) {
        if (sched_getaffinity(main_thread, bytes, (cpu_set_t *)process_set) == 0) {
            set_bytes = bytes;
            return 1;
        }
        if (errno != EINVAL || bytes >= MAX_SET_BYTES)
            return 0;
    }
}

static char *read_whole_file(const char *path, size_t *len)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    size_t size = 4096, used = 0;
    char *text = malloc(size);
    int ok = text != NULL;
    while (ok) {
        if (used == size) {
            char *grown = realloc(text, size * 2);
            if ((ok = grown != NULL)) {
                text = grown;
                size *= 2;
            }
            continue;
        }
        const ssize_t n = read(fd, text + used, size - used);
        if (n == 0)
            break;
        if (n > 0)
            used += (size_t)n;
        else
            ok = errno == EINTR;
    }
    close(fd);
    if (!ok) {
        free(text);
        return NULL;
    }
    *len = used;
    return text;
}

static int number(const char **p, const char *end, uint32_t *value)
{
    if (*p == end || **p < '0' || **p > '9')
        return 0;
    for (*value = 0; *p < end && **p >= '0' && **p <= '9'; ++*p)
        *value = *value * 10 + (uint32_t)(**p - '0');
    return 1;
}

/* A cpu list, with at most one trailing newline, folded; 0 for anything else. */
static uint32_t cpulist_folded(const char *p, const char *end)
{
    if (p != end && end[-1] == '\n')
        --end;
    uint32_t folded = 0;
    while (p != end) {
        uint32_t first, last;
        if (!number(&p, end, &first))
            return 0;
        last = first;
        if (p != end && *p == '-' && (++p, !number(&p, end, &last) || last < first))
            return 0;
        if (last - first >= 31)
            folded = UINT32_MAX;
        else
            for (uint32_t cpu = first; cpu <= last; ++cpu)
                folded |= 1u << (cpu % 32);
        if (p != end && (*p++ != ',' || p == end))
            return 0;
    }
    return folded;
}

static uint32_t online_mask(void)
{
    size_t len = 0;
    char *text = read_whole_file("/sys/devices/system/cpu/online", &len);
    if (text == NULL)
        return 0;
    const uint32_t online = cpulist_folded(text, text + len);
    free(text);
    return online;
}

__attribute__((constructor)) static void capture_masks_at_load(void)
{
    if (!read_process_set())
        return;
    process_folded = fold(process_set, set_bytes / WORD_BYTES);
    process_low = (uint32_t)process_set[0];
    system_mask = online_mask() | process_folded;
    process_known = 1;
}

static int is_handle(void *handle, uint32_t pseudo_handle)
{
    return (uint32_t)(uintptr_t)handle == pseudo_handle;
}

int GetProcessAffinityMask(void *process, uint32_t *proc, uint32_t *sys)
{
    if (!is_handle(process, UINT32_MAX) || proc == NULL || sys == NULL || !process_known)
        return 0;
    *proc = process_folded;
    *sys = system_mask;
    return 1;
}

uint32_t SetThreadAffinityMask(void *thread, uint32_t mask)
{
    const int all = mask == UINT32_MAX;
    if (!is_handle(thread, UINT32_MAX - 1) || !process_known || (!all && (mask == 0 || (mask & ~process_low) != 0)))
        return 0;

    const size_t nwords = set_bytes / WORD_BYTES;
    unsigned long previous_stack[STACK_SET_BYTES / WORD_BYTES], now_stack[STACK_SET_BYTES / WORD_BYTES];
    unsigned long *previous = set_bytes <= sizeof previous_stack ? previous_stack : __builtin_alloca(set_bytes);
    unsigned long *now = set_bytes <= sizeof now_stack ? now_stack : __builtin_alloca(set_bytes);

    if (sched_getaffinity(0, set_bytes, (cpu_set_t *)previous) != 0)
        return 0;
    if (all)
        return sched_setaffinity(0, set_bytes, (cpu_set_t *)process_set) == 0 ? fold(previous, nwords) : 0;

    memset(now, 0, set_bytes);
    now[0] = mask;
    if (sched_setaffinity(0, set_bytes, (cpu_set_t *)now) != 0)
        return 0;
    int read_back = sched_getaffinity(0, set_bytes, (cpu_set_t *)now) == 0;
    int beyond = read_back && (now[0] & ~(unsigned long)mask) != 0;
    for (size_t i = 1; read_back && !beyond && i < nwords; ++i)
        beyond = now[i] != 0;
    if (!read_back || (!beyond && now[0] != mask)) {
        sched_setaffinity(0, set_bytes, (cpu_set_t *)previous);
        return 0;
    }
    return fold(previous, nwords);
}
