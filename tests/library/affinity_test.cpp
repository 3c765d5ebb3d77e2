// The library's rules against the kernel: every accepted request is read
// back from the kernel, and every refusal must leave the affinity as it was.
// Runs on whatever CPUs the process was given, on the real kernel or on a
// machine of another shape that the fake kernel makes; cases that need a CPU
// the machine lacks are skipped.
#include "cpu_list.h"
#include "errno_kept.h"
#include "kernel_cpus.h"
#include "test_support.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <thread>
#include <vector>

namespace {

using namespace quelm_test;

// The process's affinity as it was before any test moved a thread.
const CpuSet &process_cpus()
{
    static const CpuSet cpus = kernel_thread_cpus();
    return cpus;
}

CpuSet process_cpus_below_32()
{
    return cpus_below_32(process_cpus());
}

class Affinity : public testing::Test {
  protected:
    void TearDown() override { kernel_set_thread_cpus(process_cpus()); }
};

TEST_F(Affinity, QueryGivesTheProcessMaskAndASystemMaskContainingIt)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(get_process_masks(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, fold(process_cpus()));
    EXPECT_EQ(system, fold(online_cpus()) | process);
    EXPECT_EQ(system & process, process);
}

// Other handles are rows of the Handles table below.
TEST_F(Affinity, QueryRefusesMissingPlaces)
{
    DWORD_PTR process = 0x5a, system = 0xa5;
    EXPECT_FALSE(get_process_masks(GetCurrentProcess(), nullptr, &system));
    EXPECT_FALSE(get_process_masks(GetCurrentProcess(), &process, nullptr));
    EXPECT_EQ(process, 0x5aU);
    EXPECT_EQ(system, 0xa5U);
}

// Only the low 32 bits of a handle count, as Win32 has it for handles shared
// between 32- and 64-bit code: a pseudo-handle is the same spelled through a
// 32-bit DWORD_PTR, sign-extended, or with anything in the upper half.
struct HandleCase : Row {
    std::uint64_t bits;
    bool is_process;
    bool is_thread;
};

HANDLE handle_of(std::uint64_t bits)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(bits));
}

class Handles : public Affinity, public testing::WithParamInterface<HandleCase> {};

// Win32's own values, which ported code may compare handles with.
TEST(PseudoHandles, AreMinusOneAndMinusTwo)
{
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(std::intptr_t{-1}));
    EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(std::intptr_t{-2}));
}

TEST_P(Handles, ArePseudoHandlesByTheirLow32Bits)
{
    const HandleCase &c = GetParam();
    DWORD_PTR process = 0x5a, system = 0xa5;
    EXPECT_EQ(get_process_masks(handle_of(c.bits), &process, &system), c.is_process ? 1 : 0);
    EXPECT_EQ(process, c.is_process ? fold(process_cpus()) : 0x5aU);
    EXPECT_EQ(system, c.is_process ? fold(online_cpus()) | fold(process_cpus()) : 0xa5U);

    // A request for one processor, then for all of them.
    const unsigned pinned = *process_cpus().rbegin();
    kernel_set_thread_cpus({pinned});
    CpuSet now{pinned};
    DWORD_PTR previous = fold(now);
    const CpuSet low = process_cpus_below_32();
    if (!low.empty()) {
        const DWORD_PTR lowest = DWORD_PTR{1} << *low.begin();
        EXPECT_EQ(set_thread_mask(handle_of(c.bits), lowest), c.is_thread ? previous : 0U);
        if (c.is_thread) {
            now = CpuSet{*low.begin()};
            previous = lowest;
        }
        EXPECT_EQ(kernel_thread_cpus(), now);
    }
    EXPECT_EQ(set_thread_mask(handle_of(c.bits), ~DWORD_PTR{0}), c.is_thread ? previous : 0U);
    EXPECT_EQ(kernel_thread_cpus(), c.is_thread ? process_cpus() : now);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, Handles,
    testing::Values(
        HandleCase{"current_process", reinterpret_cast<std::uintptr_t>(GetCurrentProcess()), true, false},
        HandleCase{"current_thread", reinterpret_cast<std::uintptr_t>(GetCurrentThread()), false, true},
        HandleCase{"process_as_dword_ptr", static_cast<DWORD_PTR>(-1), true, false},
        HandleCase{"thread_as_dword_ptr", static_cast<DWORD_PTR>(-2), false, true},
        HandleCase{"process_sign_extended", 0xffffffffffffffff, true, false},
        HandleCase{"thread_sign_extended", 0xfffffffffffffffe, false, true},
        HandleCase{"process_under_other_upper_bits", 0x12345678ffffffff, true, false},
        HandleCase{"thread_under_other_upper_bits", 0x12345678fffffffe, false, true},
        HandleCase{"null", 0, false, false}, HandleCase{"small", 1234, false, false},
        HandleCase{"minus_3", static_cast<DWORD_PTR>(-3), false, false},
        HandleCase{"process_in_the_upper_half", 0xffffffff00000000, false, false},
        HandleCase{"thread_in_the_upper_half", 0xfffffffe00000000, false, false},
        HandleCase{"process_without_bit_31", 0x7fffffff, false, false},
        HandleCase{"thread_without_bit_31", 0x7ffffffe, false, false},
        HandleCase{"process_without_bit_16", 0xfffeffff, false, false},
        HandleCase{"thread_without_bit_16", 0xfffefffe, false, false}),
    case_name<HandleCase>);

TEST_F(Affinity, RequestsWithinTheProcessMoveTheThreadAndReturnThePreviousMask)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";

    DWORD_PTR expected_previous = fold(process_cpus());
    for (const unsigned cpu : low) {
        const DWORD_PTR mask = DWORD_PTR{1} << cpu;
        EXPECT_EQ(set_thread_mask(GetCurrentThread(), mask), expected_previous) << "cpu " << cpu;
        EXPECT_EQ(kernel_thread_cpus(), CpuSet{cpu});
        expected_previous = mask;
    }

    // With all of CPUs 0 to 31, the mask is "all processors", CPUs above 31 too.
    const DWORD_PTR all_low = fold(low);
    EXPECT_EQ(set_thread_mask(GetCurrentThread(), all_low), expected_previous);
    EXPECT_EQ(kernel_thread_cpus(), all_low == ~DWORD_PTR{0} ? process_cpus() : low);
}

// Requests naming a processor of 0 to 31 that the process lacks, even where
// a CPU of the process folds onto the same bit (CPU 32 onto bit 0), and the
// empty request: refused, and the thread left where it was.
struct OutsideCase : Row {
    bool pinned;      // the thread is first moved onto the process's lowest CPU below 32
    bool with_lowest; // each request names that CPU too
};

class OutsideTheProcess : public Affinity, public testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideTheProcess, RequestsAreRefusedAndLeaveTheThreadAlone)
{
    const OutsideCase &c = GetParam();
    const CpuSet low = process_cpus_below_32();
    if ((c.pinned || c.with_lowest) && low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";
    const DWORD_PTR lowest = low.empty() ? 0 : DWORD_PTR{1} << *low.begin();
    CpuSet now = process_cpus();
    if (c.pinned) {
        ASSERT_NE(set_thread_mask(GetCurrentThread(), lowest), 0U);
        now = CpuSet{*low.begin()};
    }

    std::vector<DWORD_PTR> refused{0};
    for (unsigned cpu = 0; cpu < 32; ++cpu)
        if (low.count(cpu) == 0)
            refused.push_back((c.with_lowest ? lowest : 0) | (DWORD_PTR{1} << cpu));
    for (const DWORD_PTR mask : refused) {
        EXPECT_EQ(set_thread_mask(GetCurrentThread(), mask), 0U) << std::hex << mask;
        EXPECT_EQ(kernel_thread_cpus(), now) << std::hex << mask;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, OutsideTheProcess,
                         testing::Values(OutsideCase{"alone", false, false},
                                         OutsideCase{"alone_from_a_pinned_thread", true, false},
                                         OutsideCase{"beside_a_cpu_of_the_process", true, true}),
                         case_name<OutsideCase>);

TEST_F(Affinity, AllProcessorsMovesTheThreadOntoTheWholeProcessSet)
{
    const unsigned pinned = *process_cpus().rbegin();
    kernel_set_thread_cpus({pinned});

    EXPECT_EQ(set_thread_mask(GetCurrentThread(), ~DWORD_PTR{0}), fold({pinned}));
    EXPECT_EQ(kernel_thread_cpus(), process_cpus());
    EXPECT_EQ(set_thread_mask(GetCurrentThread(), ~DWORD_PTR{0}), fold(process_cpus()));
    EXPECT_EQ(kernel_thread_cpus(), process_cpus());
}

// Win32's contract as ported code relies on it, step by step, with what the
// kernel has checked after each: query; the process mask, answered with the
// process mask; the process mask + 1, 0 and bad handles, refused; the lowest
// CPU; all processors. The first move assumes at most 32 CPUs; where CPUs
// above 31 fold onto the process mask, the rules give a refusal instead.
TEST_F(Affinity, ConformsToTheWin32Sequence)
{
    HANDLE thread = GetCurrentThread();
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(get_process_masks(GetCurrentProcess(), &process, &system));
    ASSERT_NE(process, 0U);
    EXPECT_EQ(system & process, process);

    const CpuSet low = process_cpus_below_32();
    CpuSet kernel = process_cpus();
    DWORD_PTR previous = fold(kernel);
    if (process == ~DWORD_PTR{0}) {
        EXPECT_EQ(set_thread_mask(thread, process), previous);
    } else if (fold(low) == process) {
        EXPECT_EQ(set_thread_mask(thread, process), previous);
        kernel = low;
        previous = process;
    } else {
        EXPECT_EQ(set_thread_mask(thread, process), 0U);
    }
    EXPECT_EQ(kernel_thread_cpus(), kernel);

    for (const DWORD_PTR refused : {process + 1, DWORD_PTR{0}}) {
        EXPECT_EQ(set_thread_mask(thread, refused), 0U) << std::hex << refused;
        EXPECT_EQ(kernel_thread_cpus(), kernel);
    }
    const std::vector<HANDLE> bad_handles{GetCurrentProcess(), nullptr,
                                          reinterpret_cast<HANDLE>(std::intptr_t{-3})};
    for (HANDLE bad : bad_handles) {
        EXPECT_EQ(set_thread_mask(bad, process), 0U);
        EXPECT_EQ(kernel_thread_cpus(), kernel);
    }

    if (!low.empty()) {
        const DWORD_PTR lowest = DWORD_PTR{1} << *low.begin();
        EXPECT_EQ(set_thread_mask(thread, lowest), previous);
        kernel = CpuSet{*low.begin()};
        previous = lowest;
        EXPECT_EQ(kernel_thread_cpus(), kernel);
    }

    EXPECT_EQ(set_thread_mask(thread, ~DWORD_PTR{0}), previous);
    EXPECT_EQ(kernel_thread_cpus(), process_cpus());
}

TEST_F(Affinity, QueryKeepsTheLoadTimeMaskAfterTheThreadMoves)
{
    const CpuSet low = process_cpus_below_32();
    if (low.empty())
        GTEST_SKIP() << "the process has no CPU an affinity mask can name";
    ASSERT_NE(set_thread_mask(GetCurrentThread(), DWORD_PTR{1} << *low.rbegin()), 0U);

    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(get_process_masks(GetCurrentProcess(), &process, &system));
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
    threads.reserve(nthreads);
    for (std::size_t i = 0; i < nthreads; ++i) {
        threads.emplace_back([&, i] {
            const DWORD_PTR mask = DWORD_PTR{1} << cpus[i % cpus.size()];
            for (int round = 0; round < 100; ++round)
                previous[i] = set_thread_mask(GetCurrentThread(), mask);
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
