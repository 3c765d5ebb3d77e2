/*
 * cpumask.h - affinity arithmetic, free of system calls.
 *
 *   affinity mask  Win32's 32-bit mask: bit n for processor n.
 *   cpu set        the kernel's bitmap of any size, laid out as cpu_set_t:
 *                  words of unsigned long, CPU n at bit n % W of word n / W.
 *   cpu list       the kernel's text for a cpu set: ranges like "0-3,8,10-11".
 *   fold           CPU n of a cpu set lands on bit n mod 32 of an affinity
 *                  mask, which is how a 32-bit Win32 process sees a machine
 *                  with more than 32 processors.
 */
#ifndef QUELM_LINUX_CPUMASK_H
#define QUELM_LINUX_CPUMASK_H

#include <cstddef>
#include <cstdint>

namespace quelm {

using affinity_mask = std::uint32_t;

constexpr unsigned affinity_mask_bits = 32;

/* Win32's "every processor this process may use", as a thread request. */
constexpr affinity_mask all_processors = ~affinity_mask{0};

/* Every CPU of the set, folded. */
affinity_mask cpuset_fold(const unsigned long *words, std::size_t nwords) noexcept;

/* CPUs 0 to 31 of the set as they are: the processors an affinity mask can name. */
affinity_mask cpuset_low(const unsigned long *words, std::size_t nwords) noexcept;

/* The cpu set of CPUs 0 to 31 that mask names, and no others. */
void cpuset_from_mask(unsigned long *words, std::size_t nwords, affinity_mask mask) noexcept;

/*
 * How a set stands against the CPUs that mask names: exactly those; only
 * some of them; or holding one that mask does not name (any CPU above 31).
 */
enum class mask_fit { exactly, strictly_within, beyond };
mask_fit cpuset_fit(const unsigned long *words, std::size_t nwords, affinity_mask mask) noexcept;

/*
 * What a thread whose move was refused asks for: previous, plus every CPU of
 * process that allowed (the process set as the cpuset now allows it) lacks.
 * The result is stored over allowed.
 */
void cpuset_with_lost(unsigned long *allowed, const unsigned long *previous, const unsigned long *process,
                      std::size_t nwords) noexcept;

/*
 * Parses a cpu list of len bytes, with at most one trailing newline, and
 * stores its CPUs folded. False, with *mask untouched, for anything else.
 */
bool cpulist_parse_folded(const char *text, std::size_t len, affinity_mask *mask) noexcept;

/* A request may name only processors that the process may run on, and at least one. */
constexpr bool affinity_request_allowed(affinity_mask request, affinity_mask process_low) noexcept
{
    return request != 0 && (request & ~process_low) == 0;
}

} // namespace quelm

#endif
