/*
 * quelm.h - the companion library's two processor-affinity functions, with
 * the Win32 signatures and rules as a 32-bit process sees them.
 *
 *   GetProcessAffinityMask(process, &process_mask, &system_mask)
 *       TRUE and both masks stored, or FALSE and nothing promised.
 *   SetThreadAffinityMask(thread, mask)
 *       the thread's previous mask (nonzero), or 0 when the request is
 *       refused. A refused request leaves the thread where it was, but
 *       for two cases: one refused after the kernel had moved the thread
 *       leaves a trace in the set the kernel remembers for it (Linux 6.2
 *       and later), and when the kernel refuses to put the thread back, it
 *       stays where the kernel put it. libquelm(3) gives the whole contract.
 *
 * On Windows the platform's <windows.h> already declares both, with the
 * import attribute; the DLL exports them under these undecorated names.
 * Elsewhere the Win32 types come from <quelm/winapi.h>, never from a file
 * named windows.h, which a ported program may have of its own.
 */
#ifndef QUELM_H
#define QUELM_H

#ifdef _WIN32
#include <windows.h> /* IWYU pragma: export */
#else
#include <quelm/winapi.h> /* IWYU pragma: export */

#define QUELM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

QUELM_API BOOL GetProcessAffinityMask(HANDLE hProcess,
                                      PDWORD_PTR lpProcessAffinityMask,
                                      PDWORD_PTR lpSystemAffinityMask);

QUELM_API DWORD_PTR SetThreadAffinityMask(HANDLE hThread,
                                          DWORD_PTR dwThreadAffinityMask);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */

#endif
