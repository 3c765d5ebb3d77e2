// Requests on the real kernel, held between their move and their read-back
// while someone outside acts: another process moves the thread, or the
// cpuset's owner edits the cpuset. Each request runs in a child process that
// this one traces: the child stops at the exit of its move (a syscall stop),
// the action is taken, and only then does the child go on to its read-back.
// The hold is that stop, which this process waits for; nothing is timed.
//
// Runs in a cpuset cgroup of its own (quelm/in-cpuset-cgroup), whose cpu
// file QUELM_TEST_CPUSET_FILE names; a, b and c are its CPUs, lowest first.
#include "kernel_cpus.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quelm_test;

const char *cpuset_file()
{
    return std::getenv("QUELM_TEST_CPUSET_FILE"); // NOLINT(concurrency-mt-unsafe)
}

void set_cpuset(const CpuSet &cpus)
{
    std::ofstream file(cpuset_file());
    file << cpu_list(cpus) << '\n';
    file.close();
    if (!file)
        throw std::runtime_error("cannot give the cpuset " + cpu_list(cpus));
}

enum class Outside { nobody, another_process, cpuset_owner };

struct HeldCase {
    const char *name;     // cppcheck-suppress unusedStructMember ; read by the test's name
    const char *cpuset;   // when the request is made, as letters: "ab" is CPUs a and b
    const char *before;   // the thread's CPUs then
    const char *request;
    Outside outside;      // who acts while the request is held
    const char *acted_on; // the CPUs it moves the thread onto, or gives the cpuset
    bool refused;         // 0 returned, else the mask of before
    const char *after;
};

void PrintTo(const HeldCase &c, std::ostream *os)
{
    *os << c.name;
}

struct Outcome {
    DWORD_PTR returned = 0;
    CpuSet after;
};

// The child's side: stop for the tracer, make the request, report it.
[[noreturn]] void request_traced(int report, const CpuSet &before, DWORD_PTR mask)
{
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit(3);
    kernel_set_thread_cpus(before);
    kill(getpid(), SIGSTOP);
    const DWORD_PTR returned = SetThreadAffinityMask(GetCurrentThread(), mask);
    const std::string text = std::to_string(returned) + " " + cpu_list(kernel_thread_cpus());
    const bool written = write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 4);
}

// The tracer's side: runs the child to the exit of its first move, lets the
// action happen, then runs it to its end.
void hold_first_move(pid_t child, void (*act)(pid_t, const CpuSet &), const CpuSet &cpus)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        throw std::runtime_error("the child did not stop for its tracer");
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long entered = -1;
    bool acted = false;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0 || waitpid(child, &status, 0) != child)
            throw std::runtime_error("lost the child");
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue;
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void *>(sizeof info), &info) <= 0)
            throw std::runtime_error("the kernel gives no syscall information");
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            entered = static_cast<long>(info.entry.nr);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered == SYS_sched_setaffinity && !acted) {
            if (info.exit.rval != 0)
                throw std::runtime_error("the request's move failed");
            act(child, cpus);
            acted = true;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child failed");
    if (!acted)
        throw std::runtime_error("the request made no move");
}

void nothing(pid_t, const CpuSet &) {}

void move_from_outside(pid_t child, const CpuSet &cpus)
{
    kernel_set_thread_cpus(cpus, child);
}

void edit_cpuset(pid_t, const CpuSet &cpus)
{
    set_cpuset(cpus);
}

class Held : public testing::TestWithParam<HeldCase> {
  protected:
    void SetUp() override
    {
        if (cpuset_file() == nullptr)
            GTEST_SKIP() << "not in a cpuset cgroup of its own (QUELM_TEST_CPUSET_FILE)";
        letters_.assign(cpus_.begin(), cpus_.end());
    }
    void TearDown() override
    {
        if (cpuset_file() != nullptr)
            set_cpuset(cpus_);
    }

    // The CPUs that letters name; false when the cgroup lacks one of them.
    bool cpus_of(const char *letters, CpuSet *cpus) const
    {
        cpus->clear();
        for (const char *p = letters; *p != '\0'; ++p) {
            const auto index = static_cast<std::size_t>(*p - 'a');
            if (index >= letters_.size())
                return false;
            cpus->insert(letters_[index]);
        }
        return true;
    }

    const CpuSet cpus_ = kernel_thread_cpus();
    std::vector<unsigned> letters_;
};

Outcome run(const CpuSet &cpuset, const CpuSet &before, DWORD_PTR mask, void (*act)(pid_t, const CpuSet &),
            const CpuSet &acted_on)
{
    set_cpuset(cpuset);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        request_traced(pipe_ends[1], before, mask);
    }
    close(pipe_ends[1]);
    hold_first_move(child, act, acted_on);
    char text[4096] = {};
    const ssize_t n = read(pipe_ends[0], text, sizeof text - 1);
    close(pipe_ends[0]);
    if (n <= 0)
        throw std::runtime_error("the child reported nothing");
    Outcome outcome;
    std::istringstream report(std::string(text, static_cast<std::size_t>(n)));
    report >> outcome.returned;
    unsigned cpu = 0;
    while (report >> cpu) {
        outcome.after.insert(cpu);
        report.ignore(1, ',');
    }
    return outcome;
}

TEST_P(Held, ReturnsAndLeavesTheThreadAsTheReadBackTells)
{
    const HeldCase &c = GetParam();
    CpuSet cpuset, before, request, acted_on, after;
    if (!cpus_of(c.cpuset, &cpuset) || !cpus_of(c.before, &before) || !cpus_of(c.request, &request) ||
        !cpus_of(c.acted_on, &acted_on) || !cpus_of(c.after, &after))
        GTEST_SKIP() << "needs more CPUs below 32 in the cgroup than " << cpu_list(cpus_);

    void (*act)(pid_t, const CpuSet &) = c.outside == Outside::another_process ? move_from_outside
                                         : c.outside == Outside::cpuset_owner  ? edit_cpuset
                                                                                : nothing;
    const Outcome outcome = run(cpuset, before, fold(request), act, acted_on);
    EXPECT_EQ(outcome.returned, c.refused ? 0 : fold(before));
    EXPECT_EQ(outcome.after, after) << cpu_list(outcome.after);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Held,
    testing::Values(
        HeldCase{"exactly_the_request", "ab", "ab", "a", Outside::nobody, "", false, "a"},
        HeldCase{"narrowed_by_the_cpuset", "b", "b", "ab", Outside::nobody, "", true, "b"},
        HeldCase{"moved_by_another_process", "ab", "ab", "a", Outside::another_process, "b", false, "b"},
        HeldCase{"cpuset_lost_the_request_after_the_move", "ab", "ab", "a", Outside::cpuset_owner, "b", false, "b"},
        HeldCase{"cpuset_lost_part_of_the_request_after_the_move", "ab", "b", "ab", Outside::cpuset_owner, "b",
                 true, "b"},
        HeldCase{"narrowed_then_moved_by_another_process", "bc", "b", "ab", Outside::another_process, "c", false,
                 "c"}),
    [](const testing::TestParamInfo<HeldCase> &param_info) { return std::string(param_info.param.name); });

} // namespace
