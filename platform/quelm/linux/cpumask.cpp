/*
 * cpumask.cpp - folding cpu sets and parsing cpu lists.
 */
#include "cpumask.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace quelm {

namespace {

constexpr unsigned word_bits = sizeof(unsigned long) * CHAR_BIT;

/* A word of 64 bits carries two affinity masks' worth of CPUs. */
affinity_mask word_fold(unsigned long word) noexcept
{
    affinity_mask mask = 0;
    for (unsigned shift = 0; shift < word_bits; shift += affinity_mask_bits)
        mask |= static_cast<affinity_mask>(word >> shift);
    return mask;
}

/*
 * A range of 32 CPUs or more covers every bit. Shorter ones are walked by
 * count, not up to last: a range ending at CPU 4294967295 has no CPU after
 * its end for a counter to stop at.
 */
affinity_mask range_fold(std::uint32_t first, std::uint32_t last) noexcept
{
    const std::uint32_t span = last - first;
    if (span >= affinity_mask_bits - 1)
        return ~affinity_mask{0};
    affinity_mask mask = 0;
    for (std::uint32_t i = 0; i <= span; ++i)
        mask |= affinity_mask{1} << ((first + i) % affinity_mask_bits);
    return mask;
}

/* A decimal CPU number; kernels number far fewer than 2^32 CPUs. */
bool parse_cpu(const char *&p, const char *end, std::uint32_t *cpu) noexcept
{
    if (p == end || *p < '0' || *p > '9')
        return false;
    std::uint64_t value = 0;
    while (p != end && *p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > UINT32_MAX)
            return false;
        ++p;
    }
    *cpu = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

/* Folding joins, so the words are joined first and folded once. */
affinity_mask cpuset_fold(const unsigned long *words, std::size_t nwords) noexcept
{
    unsigned long joined = 0;
    for (std::size_t i = 0; i < nwords; ++i)
        joined |= words[i];
    return word_fold(joined);
}

affinity_mask cpuset_low(const unsigned long *words, std::size_t nwords) noexcept
{
    static_assert(word_bits >= affinity_mask_bits, "CPUs 0 to 31 share the first word");
    return nwords != 0 ? static_cast<affinity_mask>(words[0]) : 0;
}

void cpuset_from_mask(unsigned long *words, std::size_t nwords, affinity_mask mask) noexcept
{
    for (std::size_t i = 0; i < nwords; ++i)
        words[i] = 0;
    if (nwords != 0)
        words[0] = mask;
}

mask_fit cpuset_fit(const unsigned long *words, std::size_t nwords, affinity_mask mask) noexcept
{
    const unsigned long low = nwords != 0 ? words[0] : 0;
    if ((low & ~static_cast<unsigned long>(mask)) != 0)
        return mask_fit::beyond;
    unsigned long high = 0;
    for (std::size_t i = 1; i < nwords; ++i)
        high |= words[i];
    if (high != 0)
        return mask_fit::beyond;
    return low == mask ? mask_fit::exactly : mask_fit::strictly_within;
}

void cpuset_with_lost(unsigned long *allowed, const unsigned long *previous, const unsigned long *process,
                      std::size_t nwords) noexcept
{
    for (std::size_t i = 0; i < nwords; ++i)
        allowed[i] = previous[i] | (process[i] & ~allowed[i]);
}

bool cpulist_parse_folded(const char *text, std::size_t len, affinity_mask *mask) noexcept
{
    const char *p = text;
    const char *end = text + len;
    if (p != end && end[-1] == '\n')
        --end;

    affinity_mask folded = 0;
    while (p != end) {
        std::uint32_t first;
        if (!parse_cpu(p, end, &first))
            return false;
        std::uint32_t last = first;
        if (p != end && *p == '-') {
            ++p;
            if (!parse_cpu(p, end, &last) || last < first)
                return false;
        }
        folded |= range_fold(first, last);
        if (p != end) {
            if (*p != ',' || p + 1 == end)
                return false;
            ++p;
        }
    }
    *mask = folded;
    return true;
}

} // namespace quelm
