// interposers.cpp - the file calls the fake kernel stands in for, under the C
// library's own names. No header of the C library's is read here: a build
// with _FORTIFY_SOURCE defines open and read inline in them, and one with
// 64-bit file offsets makes open and fopen the names of open64 and fopen64,
// so the four could not be defined side by side. The calls' types are the C
// library's: a FILE pointer is passed as any object pointer is.
#include "interposers.h"

#include <cstdarg>
#include <cstddef>

#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

int open_with(const char *call, const char *path, int flags, va_list args)
{
    const int mode = quelm_fake::takes_mode(flags) ? va_arg(args, int) : 0;
    return quelm_fake::open_file(call, path, flags, mode);
}

} // namespace

extern "C" {

FAKE_EXPORT int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_with("open", path, flags, args);
    va_end(args);
    return fd;
}

/* A 32-bit library built with 64-bit file offsets calls open64. */
FAKE_EXPORT int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_with("open64", path, flags, args);
    va_end(args);
    return fd;
}

FAKE_EXPORT std::ptrdiff_t read(int fd, void *buffer, std::size_t count)
{
    return quelm_fake::read_file(fd, buffer, count);
}

FAKE_EXPORT int close(int fd)
{
    return quelm_fake::close_file(fd);
}

// The compiler knows fopen as a library call, and clang-tidy asks for the
// header that declares it, which is the one this file must not read.
// NOLINTBEGIN(misc-include-cleaner)
FAKE_EXPORT void *fopen(const char *path, const char *mode)
{
    return quelm_fake::open_stream("fopen", path, mode);
}
// NOLINTEND(misc-include-cleaner)

FAKE_EXPORT void *fopen64(const char *path, const char *mode)
{
    return quelm_fake::open_stream("fopen64", path, mode);
}

} // extern "C"
