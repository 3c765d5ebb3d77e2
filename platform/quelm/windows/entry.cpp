/*
 * entry.cpp - QUELM.dll's entry point. The DLL's exports are forwarders that
 * the loader resolves to KERNEL32, so it needs no C runtime and does nothing
 * when it is attached to a process or thread.
 */
#include <windows.h>

extern "C" BOOL WINAPI QuelmDllEntry(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
