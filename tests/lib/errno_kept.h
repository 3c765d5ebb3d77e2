// errno_kept.h - the library's two functions, called as a caller that holds
// an errno of its own calls them: errno is set to a value that no system
// call gives before each call, and a call that leaves anything else there
// fails the test, naming what it was asked. libquelm sets errno on no path.
#ifndef QUELM_TEST_ERRNO_KEPT_H
#define QUELM_TEST_ERRNO_KEPT_H

#include <quelm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ios>

namespace quelm_test {

constexpr int callers_errno = 4242;

inline BOOL get_process_masks(HANDLE process, PDWORD_PTR process_mask, PDWORD_PTR system_mask)
{
    errno = callers_errno;
    const BOOL answer = GetProcessAffinityMask(process, process_mask, system_mask);
    EXPECT_EQ(errno, callers_errno) << "GetProcessAffinityMask answered " << answer << " and set errno";
    return answer;
}

inline DWORD_PTR set_thread_mask(HANDLE thread, DWORD_PTR mask)
{
    errno = callers_errno;
    const DWORD_PTR answer = SetThreadAffinityMask(thread, mask);
    EXPECT_EQ(errno, callers_errno) << "SetThreadAffinityMask(" << std::hex << mask << ") answered " << answer
                                    << " and set errno";
    return answer;
}

} // namespace quelm_test

#endif
