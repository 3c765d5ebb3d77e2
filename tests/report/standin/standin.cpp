/*
 * standin.cpp - a scripted stand-in for the companion library, so the probe's
 * report can be checked for answers no real machine gives on demand.
 *
 * QUELM_STANDIN holds one word per call, in call order:
 *   ok:P:S    the query succeeds with process mask P and system mask S
 *   fail      the query fails and stores nothing
 *   fail:P:S  the query fails after scribbling P and S into the masks
 *   M         a request answers M; 0 is a refusal
 * Masks are hexadecimal. Each call is logged to standard output as
 *   quelm-standin: GetProcessAffinityMask <handle>
 *   quelm-standin: SetThreadAffinityMask <handle> <mask>
 * with handles as signed integers, so pseudo-handles read -1 and -2. What
 * the probe had written is flushed first, so the transcript shows each of
 * its messages in order with the calls.
 */
#ifdef _WIN32
#define WINBASEAPI /* defined here, not imported */
#include <windows.h>
#else
#include <quelm.h>
#define QUELM_EXPORT QUELM_API
#endif

#ifndef QUELM_EXPORT
#define QUELM_EXPORT
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The next word of the script, copied into word; false when none is left. */
bool next_word(char *word, std::size_t size)
{
    static std::size_t cursor;
    const char *script = std::getenv("QUELM_STANDIN"); // NOLINT(concurrency-mt-unsafe): one caller thread
    if (script == nullptr)
        return false;
    const char *p = script + cursor;
    while (*p == ' ')
        ++p;
    const std::size_t len = std::strcspn(p, " ");
    if (len == 0 || len >= size)
        return false;
    std::memcpy(word, p, len);
    word[len] = '\0';
    cursor = static_cast<std::size_t>(p + len - script);
    return true;
}

DWORD_PTR hex(const char *text)
{
    return static_cast<DWORD_PTR>(std::strtoul(text, nullptr, 16));
}

int handle_number(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

void log_call(const char *function, HANDLE handle)
{
    std::fflush(stdout);
    std::printf("quelm-standin: %s %d", function, handle_number(handle));
}

} // namespace

extern "C" {

QUELM_EXPORT BOOL WINAPI GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                                PDWORD_PTR lpSystemAffinityMask)
{
    log_call("GetProcessAffinityMask", hProcess);
    std::printf("\n");
    char word[64];
    if (!next_word(word, sizeof word)) {
        std::fputs("quelm-standin: script ran out\n", stdout);
        return FALSE;
    }
    const bool ok = std::strncmp(word, "ok:", 3) == 0;
    const char *masks = std::strchr(word, ':');
    if (masks != nullptr) {
        const char *system = std::strchr(masks + 1, ':');
        if (system != nullptr) {
            *lpProcessAffinityMask = hex(masks + 1);
            *lpSystemAffinityMask = hex(system + 1);
        }
    }
    return ok ? TRUE : FALSE;
}

#ifndef QUELM_STANDIN_WITHOUT_SET
QUELM_EXPORT DWORD_PTR WINAPI SetThreadAffinityMask(HANDLE hThread, DWORD_PTR dwThreadAffinityMask)
{
    log_call("SetThreadAffinityMask", hThread);
    std::printf(" %x\n", static_cast<unsigned>(dwThreadAffinityMask));
    char word[64];
    if (!next_word(word, sizeof word)) {
        std::fputs("quelm-standin: script ran out\n", stdout);
        return 0;
    }
    return hex(word);
}
#endif

} // extern "C"
