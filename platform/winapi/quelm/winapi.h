/*
 * quelm/winapi.h - the least of the Win32 kernel interface that the probe and
 * the companion library need, for systems that are not Windows: the types of
 * the two affinity functions and the two pseudo-handles.
 *
 * Types have the widths a 32-bit Win32 process sees, on every build: an
 * affinity mask (DWORD_PTR) is 32 bits even on a 64-bit Linux, so masks fold
 * and print the same way as on the real platform. It is valid C89 and C++,
 * and it is installed under quelm/ so that it never stands in for a
 * program's own <windows.h>.
 */
#ifndef QUELM_WINAPI_H
#define QUELM_WINAPI_H

#ifdef _WIN32
#error "this stand-in is for non-Windows systems; use the platform's own <windows.h>"
#endif

/* int is 32 bits and long is pointer-sized on every Linux ABI. */
typedef void *HANDLE;
typedef int BOOL;
typedef unsigned int DWORD;
typedef unsigned int DWORD_PTR;
typedef DWORD_PTR *PDWORD_PTR;

#define TRUE 1
#define FALSE 0

/* No calling convention to name outside i686 Windows. */
#define WINAPI

/*
 * Win32's pseudo-handles: constants that stand for the caller itself, need no
 * closing, and mean the same in every process and thread.
 */
#ifdef __cplusplus
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(-1L); }
inline HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(-2L); }
#else
static __inline__ HANDLE GetCurrentProcess(void) { return (HANDLE)-1L; }
static __inline__ HANDLE GetCurrentThread(void) { return (HANDLE)-2L; }
#endif

#endif
