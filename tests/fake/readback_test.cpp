// What a request does with the kernel's answers. The set read back after the
// move: exactly the request is a success; a set narrower than the request is
// the kernel's cpuset narrowing it, so the thread goes back where it was and
// the request is refused; a set holding a CPU the request did not name was
// made by someone outside after our move (another process, or the cpuset's
// owner), so the request took effect and that later move is left alone. A
// call that fails: the request is refused and the thread left where it was.
// The fake kernel makes each happen on demand, on its narrow-cpuset machine
// (process CPUs 0-3 and 40, cpuset 0-7 and 40).
#include "kernel_cpus.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using namespace quelm_test;

template <typename Fn> Fn fake_kernel(const char *name)
{
    auto *fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    if (fn == nullptr)
        throw std::runtime_error(std::string("no fake kernel: ") + name + " is missing");
    return fn;
}

void set_cpuset(const char *list)
{
    fake_kernel<void (*)(const char *)>("quelm_fake_kernel_set_cpuset")(list);
}

void move_after_next_set(const char *list)
{
    fake_kernel<void (*)(const char *)>("quelm_fake_kernel_move_after_next_set")(list);
}

void cpuset_after_next_set(const char *list)
{
    fake_kernel<void (*)(const char *)>("quelm_fake_kernel_cpuset_after_next_set")(list);
}

void fail(const char *call, unsigned nth)
{
    fake_kernel<void (*)(const char *, unsigned)>("quelm_fake_kernel_fail")(call, nth);
}

const CpuSet process{0, 1, 2, 3, 40};
const char *const machine_cpuset = "0-7,40";

struct ReadbackCase {
    const char *name; // cppcheck-suppress unusedStructMember ; read by the test's name
    CpuSet before;         // the thread's CPUs when it asks
    const char *cpuset;    // the cpuset by then, or nullptr for the machine's
    const char *moved_to;  // where another process moves the thread after our move, or nullptr
    DWORD_PTR request;
    bool refused;          // 0 returned, else the mask of before
    CpuSet after;
    const char *cpuset_after_move = nullptr; // the cpuset its owner sets after our move
};

void PrintTo(const ReadbackCase &c, std::ostream *os)
{
    *os << c.name;
}

class OnNarrowCpuset : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel_thread_cpus(), process) << "runs on the fake kernel's narrow-cpuset machine";
    }
    void TearDown() override
    {
        move_after_next_set(nullptr);
        cpuset_after_next_set(nullptr);
        fail("sched_getaffinity", 0);
        fail("sched_setaffinity", 0);
        set_cpuset(machine_cpuset);
        kernel_set_thread_cpus(process);
    }
};

class Readback : public OnNarrowCpuset, public testing::WithParamInterface<ReadbackCase> {};

TEST_P(Readback, ReturnsAndLeavesTheThreadAsTheReadSetTells)
{
    const ReadbackCase &c = GetParam();
    if (c.cpuset != nullptr)
        set_cpuset(c.cpuset);
    kernel_set_thread_cpus(c.before);
    ASSERT_EQ(kernel_thread_cpus(), c.before);
    if (c.moved_to != nullptr)
        move_after_next_set(c.moved_to);
    if (c.cpuset_after_move != nullptr)
        cpuset_after_next_set(c.cpuset_after_move);

    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), c.request), c.refused ? 0 : fold(c.before));
    EXPECT_EQ(kernel_thread_cpus(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Readback,
    testing::Values(
        ReadbackCase{"exactly_the_request", process, nullptr, nullptr, 0x6, false, {1, 2}},
        ReadbackCase{"exactly_from_one_cpu", {3}, nullptr, nullptr, 0x9, false, {0, 3}},
        // The cpuset lost CPU 0: the kernel gives only the rest of the request.
        ReadbackCase{"narrowed_from_the_process_set", {1, 2, 3, 40}, "1-7,40", nullptr, 0x3, true, {1, 2, 3, 40}},
        ReadbackCase{"narrowed_from_a_pinned_thread", {1, 2}, "1-7,40", nullptr, 0x9, true, {1, 2}},
        ReadbackCase{"narrowed_from_cpu_40", {40}, "1-7,40", nullptr, 0xf, true, {40}},
        // Another process's move onto some of the request cannot be told from
        // a narrowing, and is undone as one.
        ReadbackCase{"moved_within_the_request", {0}, nullptr, "1", 0x6, true, {0}},
        ReadbackCase{"moved_elsewhere", {0}, nullptr, "2", 0x2, false, {2}},
        ReadbackCase{"moved_onto_the_request_and_more", {0}, nullptr, "1-2", 0x2, false, {1, 2}},
        ReadbackCase{"moved_onto_cpu_40", {0, 1}, nullptr, "40", 0x2, false, {40}},
        ReadbackCase{"moved_outside_the_process", {0}, nullptr, "5-7", 0x2, false, {5, 6, 7}},
        // The narrowing of CPU 0 leaves no trace once another process has
        // moved the thread: it stands, where that process put it.
        ReadbackCase{"moved_after_a_narrowing", {1, 2}, "1-7,40", "3", 0x5, false, {3}},
        // The cpuset's owner, after our move: left none of the request, so
        // the kernel gave the thread the whole cpuset, and that stands; left
        // part of it, which reads back as a narrowing.
        ReadbackCase{"cpuset_lost_the_request_after_the_move", {0}, nullptr, nullptr, 0x6, false,
                     {3, 4, 5, 6, 7, 40}, "3-7,40"},
        ReadbackCase{"cpuset_lost_part_of_the_request_after_the_move", {3}, nullptr, nullptr, 0x6, true, {3},
                     "0,2-7,40"}),
    [](const testing::TestParamInfo<ReadbackCase> &param_info) { return std::string(param_info.param.name); });

struct FailedCallCase {
    const char *name; // cppcheck-suppress unusedStructMember ; read by the test's name
    const char *call;
    unsigned nth; // of the request's calls of that name
    DWORD_PTR request;
};

void PrintTo(const FailedCallCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedCall : public OnNarrowCpuset, public testing::WithParamInterface<FailedCallCase> {};

TEST_P(FailedCall, RefusesTheRequestAndLeavesTheThreadWhereItWas)
{
    const FailedCallCase &c = GetParam();
    const CpuSet before{1};
    kernel_set_thread_cpus(before);
    fail(c.call, c.nth);

    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), c.request), 0U);
    EXPECT_EQ(kernel_thread_cpus(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailedCall,
    testing::Values(FailedCallCase{"previous_set_unreadable", "sched_getaffinity", 1, 0x5},
                    FailedCallCase{"move_refused", "sched_setaffinity", 1, 0x5},
                    FailedCallCase{"read_back_unreadable", "sched_getaffinity", 2, 0x5},
                    FailedCallCase{"all_processors_previous_set_unreadable", "sched_getaffinity", 1, ~DWORD_PTR{0}},
                    FailedCallCase{"all_processors_move_refused", "sched_setaffinity", 1, ~DWORD_PTR{0}}),
    [](const testing::TestParamInfo<FailedCallCase> &param_info) { return std::string(param_info.param.name); });

} // namespace
