// The read-back table (lib/readback_cases.h) on the fake kernel, which makes
// each outcome on demand, on its narrow-cpuset machine: it narrows the move
// to the cpuset, has someone outside act right after the move, or fails a
// call. The machine's CPUs are those the fake was given (fake/machines' row),
// read from the fake's own variables.
#include "cpu_list.h"
#include "errno_kept.h"
#include "kernel_cpus.h"
#include "readback_cases.h"
#include "test_support.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace quelm_test;

template <typename Fn> Fn fake_kernel(const char *name)
{
    auto *fn = fake_kernel_call<Fn>(name);
    if (fn == nullptr)
        throw std::runtime_error(std::string("no fake kernel: ") + name + " is missing");
    return fn;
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

CpuSet cpus(const char *list)
{
    const std::optional<CpuSet> parsed = parse_cpu_list(list);
    if (!parsed)
        throw std::invalid_argument(std::string("not a cpu list: ") + list);
    return *parsed;
}

// What the fake kernel reads to make its machine (fakekernel.cpp).
const char *machine(const char *variable)
{
    const char *value = std::getenv(variable); // NOLINT(concurrency-mt-unsafe): no thread sets the environment
    if (value == nullptr)
        throw std::runtime_error(std::string(variable) + " is unset: runs on the fake kernel (fake/on-fake-kernel)");
    return value;
}

class Readback : public testing::TestWithParam<ReadBack> {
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

    const CpuSet process = cpus(machine("QUELM_FAKE_AFFINITY"));
    const CpuSet machine_cpuset = cpus(machine("QUELM_FAKE_CPUSET"));
};

TEST_P(Readback, ReturnsAndLeavesTheThreadAsTheReadSetTells)
{
    const ReadBack &c = GetParam();
    ASSERT_TRUE(c.before != nullptr && c.request != nullptr && c.after != nullptr) << "an incomplete row";
    set_cpuset(c.cpuset != nullptr ? cpus(c.cpuset) : machine_cpuset);
    kernel_set_thread_cpus(cpus(c.before));
    ASSERT_EQ(kernel_thread_cpus(), cpus(c.before));
    if (c.outside == Outside::another_process)
        move_after_next_set(c.acted_on);
    else if (c.outside == Outside::cpuset_owner)
        cpuset_after_next_set(c.acted_on);
    if (c.failing != nullptr)
        fail(c.failing, c.nth);

    const DWORD_PTR request = std::string_view(c.request) == all_processors ? ~DWORD_PTR{0} : fold(cpus(c.request));
    EXPECT_EQ(set_thread_mask(GetCurrentThread(), request), c.refused ? 0 : fold(cpus(c.before)));
    EXPECT_EQ(kernel_thread_cpus(), cpus(c.after));
    if (c.grown != nullptr) {
        set_cpuset(machine_cpuset);
        EXPECT_EQ(kernel_thread_cpus(), cpus(c.grown)) << "once the cpuset grew back";
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, Readback, testing::ValuesIn(readback_rows()), case_name<ReadBack>);

} // namespace
