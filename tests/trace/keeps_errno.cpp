// keeps-errno: the query, then requests for the process mask, for the
// process's lowest processor below 32 and for all processors, each made with
// errno at a value that no system call gives. Prints a line a call, with its
// answer and errno after it, and exits 1 if any call changed errno: run under
// strace's fault injection, it shows whether a refusal of the kernel's
// reaches the caller's errno.
#include <quelm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int callers_errno = 4242;
bool errno_changed = false;

void says(const char *call, unsigned long mask, unsigned long answer)
{
    const int after = errno;
    std::printf("%s(%lx) answered %lx, errno %d\n", call, mask, answer, after);
    errno_changed = errno_changed || after != callers_errno;
}

} // namespace

int main()
{
    DWORD_PTR process = 0, system = 0;
    errno = callers_errno;
    const BOOL known = GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    says("GetProcessAffinityMask", 0, static_cast<unsigned long>(known));
    const DWORD_PTR lowest = process & (~process + 1);
    for (const DWORD_PTR mask : {process, lowest, ~DWORD_PTR{0}}) {
        errno = callers_errno;
        const DWORD_PTR answer = SetThreadAffinityMask(GetCurrentThread(), mask);
        says("SetThreadAffinityMask", mask, answer);
    }
    return errno_changed ? EXIT_FAILURE : EXIT_SUCCESS;
}
