// interposers.h - the fake kernel's side of the file calls it stands in for:
// the online list, and any other file as the real call (named by call) opens it.
#ifndef QUELM_FAKE_INTERPOSERS_H
#define QUELM_FAKE_INTERPOSERS_H

#include <cstddef>

namespace quelm_fake {

/* open(2) is given a mode only for these flags. */
bool takes_mode(int flags);
int open_file(const char *call, const char *path, int flags, int mode);
void *open_stream(const char *call, const char *path, const char *mode);
/* The online list a few bytes at a time: a reader that keeps only its last read sees a wrong list. */
std::ptrdiff_t read_file(int fd, void *buffer, std::size_t count);
int close_file(int fd);

} // namespace quelm_fake

#endif
