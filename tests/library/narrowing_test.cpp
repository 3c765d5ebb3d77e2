// A cpuset that shrinks after the library was loaded: the kernel quietly
// narrows a request that names a lost CPU, and the library must refuse it
// and leave the thread where the kernel had it; once the cpuset grows back,
// the thread widens as one that never called does. The cpuset is shrunk through
// the fake kernel when it is preloaded, or else by writing the cgroup file
// that QUELM_TEST_CPUSET_FILE names (as library/in-cpuset-cgroup sets up);
// with neither, each test fails at once.
#include "cpu_list.h"
#include "errno_kept.h"
#include "kernel_cpus.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <ios>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace quelm_test;

DWORD_PTR bit(unsigned cpu)
{
    return DWORD_PTR{1} << cpu;
}

// A thread that makes no call, for comparing with: it reads its CPUs when
// told to, and says what they were. However its test ends, it is told to
// before it is joined.
class Witness {
  public:
    Witness() : thread_([this] { run(); }) { wait_for(1); }
    ~Witness()
    {
        step(2);
        thread_.join();
    }
    Witness(const Witness &) = delete;
    Witness &operator=(const Witness &) = delete;
    CpuSet cpus_now()
    {
        step(2);
        wait_for(3);
        return cpus_;
    }

  private:
    void run()
    {
        kernel_thread_cpus();
        step(1);
        wait_for(2);
        cpus_ = kernel_thread_cpus();
        step(3);
    }
    void step(int n)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stage_ = std::max(stage_, n);
        changed_.notify_all();
    }
    void wait_for(int n)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stage_ >= n; });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    int stage_ = 0;
    CpuSet cpus_;
    std::thread thread_;
};

// The kernel (since 6.2) remembers the set each thread asked for and widens
// the thread to it again when its cpuset grows back. A refused request must
// not leave the thread narrower then than a thread that never called.
TEST(ShrunkenCpuset, ARefusedRequestWidensAgainAsOneThatNeverCalled)
{
    const CpuSet process = kernel_thread_cpus();
    const CpuSet low = cpus_below_32(process);
    if (low.size() < 2)
        GTEST_SKIP() << "needs a process with two CPUs below 32, has " << cpu_list(process);
    const unsigned lost = *low.begin();
    const unsigned kept = *std::next(low.begin());
    Witness witness;

    CpuSet remaining = process;
    remaining.erase(lost);
    set_cpuset(remaining);
    const CpuSet narrowed = kernel_thread_cpus();
    EXPECT_EQ(set_thread_mask(GetCurrentThread(), bit(lost) | bit(kept)), 0U);
    EXPECT_EQ(kernel_thread_cpus(), narrowed);

    set_cpuset(process);
    const CpuSet grown = kernel_thread_cpus();
    EXPECT_EQ(grown.count(lost), 1U) << "the thread stayed on " << cpu_list(grown);
    EXPECT_EQ(grown, witness.cpus_now());
}

TEST(ShrunkenCpuset, RequestsNamingALostCpuAreRefusedAndTheRestHold)
{
    const CpuSet process = kernel_thread_cpus();
    const CpuSet low = cpus_below_32(process);
    if (low.size() < 2)
        GTEST_SKIP() << "needs a process with two CPUs below 32, has " << cpu_list(process);
    HANDLE thread = GetCurrentThread();
    DWORD_PTR process_mask = 0, system_mask = 0;
    ASSERT_TRUE(get_process_masks(GetCurrentProcess(), &process_mask, &system_mask));

    const unsigned lost = *low.begin();
    const unsigned kept = *std::next(low.begin());
    CpuSet remaining = process;
    remaining.erase(lost);
    set_cpuset(remaining);
    const CpuSet narrowed = kernel_thread_cpus();
    ASSERT_EQ(narrowed.count(lost), 0U) << "the kernel kept " << lost << " after the cpuset lost it";

    for (const DWORD_PTR mask : {bit(lost) | bit(kept), bit(lost), fold(low)}) {
        EXPECT_EQ(set_thread_mask(thread, mask), 0U) << std::hex << mask;
        EXPECT_EQ(kernel_thread_cpus(), narrowed) << std::hex << mask;
    }

    EXPECT_EQ(set_thread_mask(thread, bit(kept)), fold(narrowed));
    EXPECT_EQ(kernel_thread_cpus(), CpuSet{kept});

    // Pinned away from the process set, a thread whose request was narrowed
    // goes back onto its own set. (With three CPUs or more, the process set
    // cut to the cpuset is another set.)
    for (const DWORD_PTR mask : {bit(lost) | bit(kept), fold(low)}) {
        EXPECT_EQ(set_thread_mask(thread, mask), 0U) << std::hex << mask;
        EXPECT_EQ(kernel_thread_cpus(), CpuSet{kept}) << std::hex << mask;
    }

    // Every processor the process may use is now what remains of it.
    EXPECT_EQ(set_thread_mask(thread, ~DWORD_PTR{0}), bit(kept));
    EXPECT_EQ(kernel_thread_cpus(), remaining);

    DWORD_PTR process_after = 0, system_after = 0;
    ASSERT_TRUE(get_process_masks(GetCurrentProcess(), &process_after, &system_after));
    EXPECT_EQ(process_after, process_mask);
    EXPECT_EQ(system_after, system_mask);
}

} // namespace
