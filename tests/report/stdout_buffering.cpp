// Preloaded into the probe: gives standard output the buffering that
// QUELM_TEST_STDOUT_BUFFERING names ("line" or "none") before main runs, as a
// terminal or stdbuf(1) would. Built for the probe's own machine, it works
// where the build machine's stdbuf cannot reach (another word size, an
// emulator).
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void set_stdout_buffering()
{
    const char *mode = std::getenv("QUELM_TEST_STDOUT_BUFFERING"); // NOLINT(concurrency-mt-unsafe)
    if (mode == nullptr)
        return;
    if (std::strcmp(mode, "line") == 0)
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    else if (std::strcmp(mode, "none") == 0)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
}

} // namespace
