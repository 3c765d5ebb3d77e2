// The read-back table (lib/readback_cases.h) on the real kernel, with each
// request held between its move and its read-back while someone outside
// acts: another process moves the thread, or the cpuset's owner edits the
// cpuset. Each request runs in a child process that this one traces: the
// child stops at the exit of its move (a syscall stop), the action is taken,
// and only then is the child let go on, untraced, to its read-back. The hold
// is that stop, which this process waits for; nothing is timed.
//
// Runs in a cpuset cgroup of its own (library/in-cpuset-cgroup), whose cpu
// file QUELM_TEST_CPUSET_FILE names; a row's CPUs 0 to 3 are the cgroup's,
// lowest first. The cgroup is the machine: its process set is its cpuset, so
// a row's set grown back is compared on the cgroup's CPUs alone.
#include "cpu_list.h"
#include "errno_kept.h"
#include "kernel_cpus.h"
#include "readback_cases.h"
#include "test_support.h"

#include <quelm.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h> // the wait-status macros, which it defines as <sys/wait.h> does
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelm_test;

const char *cpuset_file()
{
    return std::getenv("QUELM_TEST_CPUSET_FILE"); // NOLINT(concurrency-mt-unsafe)
}

bool write_all(int fd, const std::string &text)
{
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A line from the child, without its newline; nothing if it ended first.
std::optional<std::string> read_line(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return std::nullopt;
}

// The child's side: stop for the tracer, make the request, report what it
// returned, what errno then held and where the thread is; then, once told
// to, report its CPUs again.
[[noreturn]] void request_traced(int report, int go, const CpuSet &before, DWORD_PTR mask)
{
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit(3);
    kernel_set_thread_cpus(before);
    kill(getpid(), SIGSTOP);
    errno = callers_errno;
    const DWORD_PTR returned = SetThreadAffinityMask(GetCurrentThread(), mask);
    const int errno_after = errno;
    if (!write_all(report, std::to_string(returned) + " " + std::to_string(errno_after) + " " +
                               cpu_list(kernel_thread_cpus()) + "\n"))
        _exit(4);
    char byte = 0;
    if (read(go, &byte, 1) != 1)
        _exit(5);
    _exit(write_all(report, cpu_list(kernel_thread_cpus()) + "\n") ? 0 : 4);
}

// The child, its pipes, and its end: however the test ends, the child is
// told to go on by its pipe closing, killed if it is still there, and reaped.
class Child {
  public:
    Child()
    {
        if (pipe(report_) != 0 || pipe(go_) != 0)
            throw std::runtime_error("no pipe");
    }
    ~Child()
    {
        for (const int fd : {report_[0], report_[1], go_[0], go_[1]})
            if (fd >= 0)
                close(fd);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    void start(const CpuSet &before, DWORD_PTR mask)
    {
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("no fork");
        if (pid_ == 0)
            request_traced(report_[1], go_[0], before, mask);
        close_end(report_[1]);
        close_end(go_[0]);
    }
    pid_t pid() const { return pid_; }
    std::string report()
    {
        std::optional<std::string> line = read_line(report_[0]);
        if (!line)
            throw std::runtime_error("the child reported nothing");
        return *line;
    }
    void go_on()
    {
        if (!write_all(go_[1], "g"))
            throw std::runtime_error("cannot tell the child to go on");
    }
    void exited()
    {
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, 0);
        pid_ = -1;
        if (reaped <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the child failed");
    }

  private:
    static void close_end(int &fd)
    {
        close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
    int go_[2] = {-1, -1};
};

// The tracer's side: runs the child to the exit of its first move, acts if
// the kernel took the move, and lets it go on untraced; true if it acted.
template <typename Act> bool hold_first_move(pid_t child, Act act)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        throw std::runtime_error("the child did not stop for its tracer");
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long entered = -1;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0 || waitpid(child, &status, 0) != child)
            throw std::runtime_error("lost the child");
        if (WIFEXITED(status) || WIFSIGNALED(status))
            throw std::runtime_error("the request made no move");
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue;
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void *>(sizeof info), &info) <= 0)
            throw std::runtime_error("the kernel gives no syscall information");
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            entered = static_cast<long>(info.entry.nr);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered == SYS_sched_setaffinity) {
            const bool moved = info.exit.rval == 0;
            if (moved)
                act();
            if (ptrace(PTRACE_DETACH, child, nullptr, nullptr) != 0)
                throw std::runtime_error("cannot let the child go");
            return moved;
        }
    }
}

class Held : public testing::TestWithParam<ReadBack> {
  protected:
    void SetUp() override
    {
        if (cpuset_file() == nullptr)
            GTEST_SKIP() << "not in a cpuset cgroup of its own (QUELM_TEST_CPUSET_FILE)";
        const CpuSet low = cpus_below_32(cpus_);
        low_.assign(low.begin(), low.end());
    }
    void TearDown() override
    {
        if (cpuset_file() != nullptr)
            set_cpuset(cpus_);
    }

    // The cgroup's CPUs that a row's list names; false when it lacks one.
    bool cpus_of(const char *list, CpuSet *cpus) const
    {
        const std::optional<CpuSet> row = parse_cpu_list(list);
        if (!row)
            throw std::invalid_argument(std::string("not a cpu list: ") + list);
        cpus->clear();
        for (const unsigned cpu : *row) {
            if (cpu > 3)
                ADD_FAILURE() << "a row for both drivers names CPU " << cpu << ", not one of 0 to 3";
            if (cpu >= low_.size())
                return false;
            cpus->insert(low_[cpu]);
        }
        return true;
    }
    // The cgroup's CPUs of those a list names, the rest left out.
    CpuSet cpus_within(const char *list) const
    {
        CpuSet cpus;
        for (const unsigned cpu : parse_cpu_list(list).value_or(CpuSet{}))
            if (cpu < low_.size())
                cpus.insert(low_[cpu]);
        return cpus;
    }

    const CpuSet cpus_ = kernel_thread_cpus();
    std::vector<unsigned> low_;
};

TEST_P(Held, ReturnsAndLeavesTheThreadAsTheReadBackTells)
{
    const ReadBack &c = GetParam();
    ASSERT_TRUE(c.before != nullptr && c.request != nullptr && c.after != nullptr) << "an incomplete row";
    CpuSet cpuset = cpus_, before, request, acted_on, after;
    const bool all = std::string_view(c.request) == all_processors;
    if ((c.cpuset != nullptr && !cpus_of(c.cpuset, &cpuset)) || !cpus_of(c.before, &before) ||
        (!all && !cpus_of(c.request, &request)) || (c.acted_on != nullptr && !cpus_of(c.acted_on, &acted_on)) ||
        !cpus_of(c.after, &after))
        GTEST_SKIP() << "needs more CPUs below 32 in the cgroup than " << cpu_list(cpus_);

    set_cpuset(cpuset);
    Child child;
    child.start(before, all ? ~DWORD_PTR{0} : fold(request));
    const bool acted = hold_first_move(child.pid(), [&] {
        if (c.outside == Outside::another_process)
            kernel_set_thread_cpus(acted_on, child.pid());
        else if (c.outside == Outside::cpuset_owner)
            set_cpuset(acted_on);
    });
    if (c.outside != Outside::nobody) {
        EXPECT_TRUE(acted) << "the kernel refused the request's move, so no one outside acted after it";
    }
    std::istringstream report(child.report());
    DWORD_PTR returned = 0;
    int errno_after = 0;
    std::string list;
    report >> returned >> errno_after >> list;
    EXPECT_EQ(returned, c.refused ? 0 : fold(before));
    EXPECT_EQ(errno_after, callers_errno) << "the request set errno";
    EXPECT_EQ(parse_cpu_list(list), after) << list;

    set_cpuset(cpus_);
    child.go_on();
    const std::string grown = child.report();
    child.exited();
    if (c.grown != nullptr) {
        EXPECT_EQ(parse_cpu_list(grown), cpus_within(c.grown)) << "once the cpuset grew back: " << grown;
    }
}

// The rows that a real kernel can make; the fake's driver alone runs the rest.
std::vector<ReadBack> real_kernel_rows()
{
    std::vector<ReadBack> rows = readback_rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const ReadBack &row) { return row.only_on_fake != nullptr; }),
               rows.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Outcomes, Held, testing::ValuesIn(real_kernel_rows()), case_name<ReadBack>);

} // namespace
