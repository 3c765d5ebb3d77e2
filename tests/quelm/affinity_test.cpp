// The library's rules against the real kernel: every accepted request is read
// back from the kernel, and every refusal must leave the affinity as it was.
// Runs on whatever CPUs the process was given; cases that need a CPU outside
// the process are skipped when there is none.
#include <quelm.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using CpuSet = std::set<unsigned>;

CpuSet kernel_thread_cpus()
{
    for (int ncpus = CPU_SETSIZE;; ncpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(ncpus);
        const std::size_t size = CPU_ALLOC_SIZE(ncpus);
        if (sched_getaffinity(0, size, set) == 0) {
            CpuSet cpus;
            for (int cpu = 0; cpu < ncpus; ++cpu)
                if (CPU_ISSET_S(cpu, size, set))
                    cpus.insert(static_cast<unsigned>(cpu));
            CPU_FREE(set);
            return cpus;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            throw std::runtime_error("sched_getaffinity failed");
    }
}

void kernel_set_thread_cpus(const CpuSet &cpus)
{
    const int ncpus = static_cast<int>(*cpus.rbegin()) + 1;
    cpu_set_t *set = CPU_ALLOC(ncpus);
    const std::size_t size = CPU_ALLOC_SIZE(ncpus);
    CPU_ZERO_S(size, set);
    for (unsigned cpu : cpus)
        CPU_SET_S(cpu, size, set);
    const int rc = sched_setaffinity(0, size, set);
    CPU_FREE(set);
    if (rc != 0)
        throw std::runtime_error("sched_setaffinity failed");
}

DWORD_PTR fold(const CpuSet &cpus)
{
    return std::accumulate(cpus.begin(), cpus.end(), DWORD_PTR{0},
                           [](DWORD_PTR mask, unsigned cpu) { return mask | (DWORD_PTR{1} << (cpu % 32)); });
}

// The kernel's online list, read here by other means than the library's.
CpuSet online_cpus()
{
    std::ifstream file("/sys/devices/system/cpu/online");
    std::string range;
    CpuSet cpus;
    while (std::getline(file, range, ',')) {
        const auto dash = range.find('-');
        const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
        const unsigned last =
            dash == std::string::npos ? first : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
        for (unsigned cpu = first; cpu <= last; ++cpu)
            cpus.insert(cpu);
    }
    return cpus;
}

// The process's affinity as it was before any test moved a thread.
const CpuSet &process_cpus()
{
    static const CpuSet cpus = kernel_thread_cpus();
    return cpus;
}

CpuSet process_cpus_below_32()
{
    CpuSet low;
    for (unsigned cpu : process_cpus())
        if (cpu < 32)
            low.insert(cpu);
    return low;
}

class Affinity : public testing::Test {
  protected:
    void TearDown() override { kernel_set_thread_cpus(process_cpus()); }
};

TEST_F(Affinity, QueryGivesTheProcessMaskAndASystemMaskContainingIt)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, fold(process_cpus()));
    EXPECT_EQ(system, fold(online_cpus()) | process);
    EXPECT_EQ(system & process, process);
}

TEST_F(Affinity, QueryRefusesOtherHandlesAndMissingPlaces)
{
    DWORD_PTR process = 0x5a, system = 0xa5;
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentThread(), &process, &system));
    EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
    EXPECT_FALSE(GetProcessAffinityMask(reinterpret_cast<HANDLE>(std::intptr_t{1234}), &process, &system));
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), &process, nullptr));
    EXPECT_EQ(process, 0x5aU);
    EXPECT_EQ(system, 0xa5U);
}

TEST_F(Affinity, RequestsWithinTheProcessMoveTheThreadAndReturnThePreviousMask)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";

    DWORD_PTR expected_previous = fold(process_cpus());
    for (unsigned cpu : low) {
        const DWORD_PTR mask = DWORD_PTR{1} << cpu;
        EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), mask), expected_previous) << "cpu " << cpu;
        EXPECT_EQ(kernel_thread_cpus(), CpuSet{cpu});
        expected_previous = mask;
    }

    const DWORD_PTR all_low = fold(low);
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), all_low), expected_previous);
    EXPECT_EQ(kernel_thread_cpus(), low);
}

TEST_F(Affinity, RefusedRequestsLeaveTheThreadAlone)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";
    const DWORD_PTR start = DWORD_PTR{1} << *low.begin();
    ASSERT_NE(SetThreadAffinityMask(GetCurrentThread(), start), 0U);

    std::vector<DWORD_PTR> refused{0};
    for (unsigned cpu = 0; cpu < 32; ++cpu)
        if (low.count(cpu) == 0)
            refused.push_back(start | (DWORD_PTR{1} << cpu));

    for (DWORD_PTR mask : refused) {
        EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), mask), 0U) << std::hex << mask;
        EXPECT_EQ(kernel_thread_cpus(), CpuSet{*low.begin()});
    }
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentProcess(), start), 0U);
    EXPECT_EQ(SetThreadAffinityMask(nullptr, start), 0U);
    EXPECT_EQ(kernel_thread_cpus(), CpuSet{*low.begin()});
}

TEST_F(Affinity, QueryKeepsTheLoadTimeMaskAfterTheThreadMoves)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";
    ASSERT_NE(SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << *low.rbegin()), 0U);

    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, fold(process_cpus()));
}

TEST_F(Affinity, EachThreadMovesOnlyItself)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";

    const std::vector<unsigned> cpus(low.begin(), low.end());
    const std::size_t nthreads = 8;
    std::vector<DWORD_PTR> previous(nthreads);
    std::vector<CpuSet> after(nthreads);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < nthreads; ++i) {
        threads.emplace_back([&, i] {
            const DWORD_PTR mask = DWORD_PTR{1} << cpus[i % cpus.size()];
            for (int round = 0; round < 100; ++round)
                previous[i] = SetThreadAffinityMask(GetCurrentThread(), mask);
            after[i] = kernel_thread_cpus();
        });
    }
    for (auto &thread : threads)
        thread.join();

    for (std::size_t i = 0; i < nthreads; ++i) {
        const unsigned cpu = cpus[i % cpus.size()];
        EXPECT_EQ(previous[i], DWORD_PTR{1} << cpu) << "thread " << i;
        EXPECT_EQ(after[i], CpuSet{cpu}) << "thread " << i;
    }
    EXPECT_EQ(kernel_thread_cpus(), process_cpus());
}

} // namespace

int main(int argc, char **argv)
{
    process_cpus(); // before any test moves the main thread
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
