/*
 * windows.h - the probe's <windows.h> on systems that are not Windows, in the
 * build tree only; installed programs include <quelm.h>, which brings the
 * same types.
 */
#ifndef QUELM_WINAPI_WINDOWS_H
#define QUELM_WINAPI_WINDOWS_H

#include "quelm/winapi.h" /* IWYU pragma: export */

#endif
