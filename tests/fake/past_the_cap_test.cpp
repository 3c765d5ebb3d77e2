// A machine whose CPU sets are larger than the library reads (nr_cpu_ids
// past 65536), which the fake kernel makes: the process's affinity cannot
// be read at load, so the query fails and every request is refused without
// moving the thread, errno left as the caller had it.
#include "cpu_list.h"
#include "errno_kept.h"
#include "kernel_cpus.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <ios>

namespace {

using namespace quelm_test;

TEST(PastTheCap, TheQueryFailsAndEveryRequestIsRefused)
{
    const CpuSet before = kernel_thread_cpus();
    ASSERT_GT(*before.rbegin(), 65535U) << "runs on a fake machine with a CPU past 65535, "
                                           "so that its sets are larger than the library reads";
    DWORD_PTR process = 0x5a, system = 0xa5;
    EXPECT_FALSE(get_process_masks(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, 0x5aU);
    EXPECT_EQ(system, 0xa5U);
    for (const DWORD_PTR mask : {DWORD_PTR{1}, DWORD_PTR{3}, ~DWORD_PTR{0}}) {
        EXPECT_EQ(set_thread_mask(GetCurrentThread(), mask), 0U) << std::hex << mask;
        EXPECT_EQ(kernel_thread_cpus(), before) << std::hex << mask;
    }
}

} // namespace
