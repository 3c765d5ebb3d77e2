// readback_cases.h - what a request does with the kernel's answers, one row a
// case, run by two drivers: fake/readback_test.cpp on the fake kernel, which
// makes each outcome on demand, and library/held_request_test.cpp on the real
// kernel, with the request held by a tracer between its move and its
// read-back while someone outside acts. A row names the CPUs of the fake's
// narrow-cpuset machine: the process has CPUs 0-3 and 40, the cpuset 0-7
// and 40. The tracer's cgroup has up to four CPUs below 32, the process's
// and the cpuset's alike; CPUs 0 to 3 are its CPUs, lowest first, so a row
// that names only those runs on both, and any other says why it cannot, and
// is the fake's alone.
//
// The set read back after the move: exactly the request is a success; a set
// narrower than the request is the kernel's cpuset narrowing it, so the
// thread goes back where it was and the request is refused; a set holding a
// CPU the request did not name was made by someone outside after the move
// (another process, or the cpuset's owner), so the request took effect and
// that later move is left alone. A call that fails: the request is refused.
// On every row errno is as the caller left it.
#ifndef QUELM_TEST_READBACK_CASES_H
#define QUELM_TEST_READBACK_CASES_H

#include "test_support.h"

#include <vector>

namespace quelm_test {

enum class Outside { nobody, another_process, cpuset_owner };

// Built a field at a time: ReadBack{"name"}.from("1-2").asking("0,3")...
struct ReadBack : Row {
    const char *cpuset = nullptr;  // when the request is made; nullptr: the machine's whole
    const char *before = nullptr;  // the thread's CPUs then
    const char *request = nullptr; // the processors asked for, or all_processors
    Outside outside = Outside::nobody;
    const char *acted_on = nullptr; // where another process moves the thread, or the cpuset its owner sets
    const char *failing = nullptr;  // a call of the fake's that fails, "sched_getaffinity" or "sched_setaffinity"
    unsigned nth = 0;               // which of the request's calls of that name fails
    bool refused = false;           // 0 returned, else the mask of before
    const char *after = nullptr;    // the thread's CPUs after the call
    const char *grown = nullptr;    // and once the cpuset is the machine's whole again, if checked
    const char *only_on_fake = nullptr; // why the tracer's driver cannot run the row

    ReadBack in_cpuset(const char *cpus) const { return with(&ReadBack::cpuset, cpus); }
    ReadBack from(const char *cpus) const { return with(&ReadBack::before, cpus); }
    ReadBack asking(const char *cpus) const { return with(&ReadBack::request, cpus); }
    ReadBack moved_by_another_process_to(const char *cpus) const
    {
        ReadBack row = with(&ReadBack::acted_on, cpus);
        row.outside = Outside::another_process;
        return row;
    }
    ReadBack cpuset_set_by_its_owner_to(const char *cpus) const
    {
        ReadBack row = with(&ReadBack::acted_on, cpus);
        row.outside = Outside::cpuset_owner;
        return row;
    }
    ReadBack failing_call(const char *call, unsigned which) const
    {
        ReadBack row = with(&ReadBack::failing, call);
        row.nth = which;
        return row;
    }
    ReadBack refusing() const
    {
        ReadBack row = *this;
        row.refused = true;
        return row;
    }
    ReadBack leaving(const char *cpus) const { return with(&ReadBack::after, cpus); }
    ReadBack grown_back_to(const char *cpus) const { return with(&ReadBack::grown, cpus); }
    ReadBack fake_only(const char *why) const { return with(&ReadBack::only_on_fake, why); }

  private:
    ReadBack with(const char *ReadBack::*field, const char *value) const
    {
        ReadBack row = *this;
        row.*field = value;
        return row;
    }
};

constexpr const char *all_processors = "all";

// Why a row runs on the fake alone.
constexpr const char *cpu_above_31 = "names CPU 40, and the cgroup has no CPU above 31";
constexpr const char *cpus_outside_the_process = "names CPUs 4 to 7, and the cgroup has no CPU outside the process";
constexpr const char *no_failing_calls = "the real kernel fails no call on demand";

inline std::vector<ReadBack> readback_rows()
{
    return {
        ReadBack{"exactly_the_request"}.from("0-3,40").asking("1-2").leaving("1-2").fake_only(cpu_above_31),
        ReadBack{"exactly_from_two_cpus"}.in_cpuset("0-1").from("0-1").asking("0").leaving("0"),
        ReadBack{"exactly_from_one_cpu"}.from("3").asking("0,3").leaving("0,3"),
        // The cpuset lost CPU 0: the kernel gives only the rest of the
        // request, and the thread goes back, its lost CPU remembered.
        ReadBack{"narrowed_from_the_process_set"}
            .in_cpuset("1-7,40").from("1-3,40").asking("0-1").refusing().leaving("1-3,40").grown_back_to("0-3,40")
            .fake_only(cpu_above_31),
        ReadBack{"narrowed_from_a_pinned_thread"}
            .in_cpuset("1-7,40").from("1-2").asking("0,3").refusing().leaving("1-2").grown_back_to("0-2")
            .fake_only(cpu_above_31),
        ReadBack{"narrowed_from_cpu_40"}.in_cpuset("1-7,40").from("40").asking("0-3").refusing().leaving("40")
            .fake_only(cpu_above_31),
        ReadBack{"narrowed_by_the_cpuset"}
            .in_cpuset("1").from("1").asking("0-1").refusing().leaving("1").grown_back_to("0-3,40"),
        ReadBack{"moved_by_another_process"}
            .in_cpuset("0-1").from("0-1").asking("0").moved_by_another_process_to("1").leaving("1"),
        // Another process's move onto some of the request cannot be told from
        // a narrowing, and is undone as one.
        ReadBack{"moved_within_the_request"}
            .from("0").asking("1-2").moved_by_another_process_to("1").refusing().leaving("0"),
        ReadBack{"moved_elsewhere"}.from("0").asking("1").moved_by_another_process_to("2").leaving("2"),
        ReadBack{"moved_onto_the_request_and_more"}
            .from("0").asking("1").moved_by_another_process_to("1-2").leaving("1-2"),
        ReadBack{"moved_onto_cpu_40"}.from("0-1").asking("1").moved_by_another_process_to("40").leaving("40")
            .fake_only(cpu_above_31),
        ReadBack{"moved_outside_the_process"}
            .from("0").asking("1").moved_by_another_process_to("5-7").leaving("5-7")
            .fake_only(cpus_outside_the_process),
        // The narrowing leaves no trace once another process has moved the
        // thread: it stands, where that process put it.
        ReadBack{"moved_after_a_narrowing"}
            .in_cpuset("1-7,40").from("1-2").asking("0,2").moved_by_another_process_to("3").leaving("3")
            .fake_only(cpu_above_31),
        ReadBack{"narrowed_then_moved_by_another_process"}
            .in_cpuset("1-2").from("1").asking("0-1").moved_by_another_process_to("2").leaving("2"),
        // The cpuset's owner, after the move: left none of the request, so
        // the kernel gave the thread the whole cpuset, and that stands; left
        // part of it, which reads back as a narrowing.
        ReadBack{"cpuset_lost_the_request_after_the_move"}
            .in_cpuset("0-1").from("0-1").asking("0").cpuset_set_by_its_owner_to("1").leaving("1"),
        ReadBack{"cpuset_lost_the_request_after_the_move_keeping_cpus_outside_the_process"}
            .from("0").asking("1-2").cpuset_set_by_its_owner_to("3-7,40").leaving("3-7,40")
            .fake_only(cpus_outside_the_process),
        ReadBack{"cpuset_lost_part_of_the_request_after_the_move"}
            .in_cpuset("0-1").from("1").asking("0-1").cpuset_set_by_its_owner_to("1").refusing().leaving("1"),
        ReadBack{"cpuset_lost_part_of_the_request_after_the_move_keeping_cpus_outside_the_process"}
            .from("3").asking("1-2").cpuset_set_by_its_owner_to("0,2-7,40").refusing().leaving("3")
            .fake_only(cpus_outside_the_process),
        // The thread's previous set holds CPU 1, which the cpuset lost only
        // after the move: put back, the thread still remembers it.
        ReadBack{"cpuset_lost_a_cpu_of_the_previous_set_after_the_move"}
            .from("0-1").asking("1-2").cpuset_set_by_its_owner_to("0,2").refusing().leaving("0")
            .grown_back_to("0-1,3,40"),
        // The cpuset holds none of the request: the kernel refuses the move.
        ReadBack{"move_refused_by_the_cpuset"}.in_cpuset("1").from("1").asking("0").refusing().leaving("1"),
        // A call that fails leaves the thread where it was.
        ReadBack{"previous_set_unreadable"}
            .from("1").asking("0,2").failing_call("sched_getaffinity", 1).refusing().leaving("1")
            .fake_only(no_failing_calls),
        ReadBack{"move_refused"}
            .from("1").asking("0,2").failing_call("sched_setaffinity", 1).refusing().leaving("1")
            .fake_only(no_failing_calls),
        ReadBack{"read_back_unreadable"}
            .from("1").asking("0,2").failing_call("sched_getaffinity", 2).refusing().leaving("1")
            .fake_only(no_failing_calls),
        ReadBack{"all_processors_previous_set_unreadable"}
            .from("1").asking(all_processors).failing_call("sched_getaffinity", 1).refusing().leaving("1")
            .fake_only(no_failing_calls),
        ReadBack{"all_processors_move_refused"}
            .from("1").asking(all_processors).failing_call("sched_setaffinity", 1).refusing().leaving("1")
            .fake_only(no_failing_calls),
        // Narrowed to CPU 3, the thread is put back on its previous set
        // alone, which is all the kernel then remembers, when the put-back's
        // own move onto the process set or its read of the set fails; when
        // its last move fails, the thread stays on the process set, cut to
        // the cpuset.
        ReadBack{"put_back_move_onto_the_process_refused"}
            .in_cpuset("1-7,40").from("1-2").asking("0,3").failing_call("sched_setaffinity", 2).refusing()
            .leaving("1-2").grown_back_to("1-2").fake_only(no_failing_calls),
        ReadBack{"put_back_read_unreadable"}
            .in_cpuset("1-7,40").from("1-2").asking("0,3").failing_call("sched_getaffinity", 3).refusing()
            .leaving("1-2").grown_back_to("1-2").fake_only(no_failing_calls),
        ReadBack{"put_back_last_move_refused"}
            .in_cpuset("1-7,40").from("1-2").asking("0,3").failing_call("sched_setaffinity", 3).refusing()
            .leaving("1-3,40").grown_back_to("0-3,40").fake_only(no_failing_calls),
    };
}

} // namespace quelm_test

#endif
