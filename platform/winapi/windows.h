/*
 * windows.h - the least of the Win32 kernel interface that the probe and the
 * companion library need, for systems that are not Windows.
 *
 * Types have the widths a 32-bit Win32 process sees, on every build: an
 * affinity mask (DWORD_PTR) is 32 bits even on a 64-bit Linux, so masks fold
 * and print the same way as on the real platform.
 */
#ifndef QUELM_WINAPI_WINDOWS_H
#define QUELM_WINAPI_WINDOWS_H

#ifdef _WIN32
#error "this stand-in is for non-Windows systems; use the platform's own <windows.h>"
#endif

#include <stdint.h>

typedef void *HANDLE;
typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef uint32_t DWORD_PTR;
typedef DWORD_PTR *PDWORD_PTR;

#define TRUE 1
#define FALSE 0

/* No calling convention to name outside i686 Windows. */
#define WINAPI

/*
 * Win32's pseudo-handles: constants that stand for the caller itself, need no
 * closing, and mean the same in every process and thread.
 */
static inline HANDLE GetCurrentProcess(void) { return (HANDLE)(intptr_t)-1; }
static inline HANDLE GetCurrentThread(void) { return (HANDLE)(intptr_t)-2; }

#endif
