// cpu_list.h - the kernel's text for a set of CPUs ("0-3,8,10-11", with at
// most one trailing newline), read and written on the test side: by the fake
// kernel and by the helpers that check the real one. The fuzzer keeps a
// reference of its own, to be compared with the library's parser.
#ifndef QUELM_TEST_CPU_LIST_H
#define QUELM_TEST_CPU_LIST_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quelm_test {

using CpuSet = std::set<unsigned>;

namespace detail {

inline bool parse_cpu(std::string_view &text, unsigned *cpu)
{
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        if (value > UINT32_MAX)
            return false;
        ++digits;
    }
    text.remove_prefix(digits);
    *cpu = static_cast<unsigned>(value);
    return digits != 0;
}

} // namespace detail

// Calls add(first, last) for each range of the list, in its order; false as
// soon as the text is not a cpu list (ranges read until then were added).
template <typename Add> bool for_each_cpu_range(std::string_view text, Add add)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    while (!text.empty()) {
        unsigned first = 0;
        unsigned last = 0;
        if (!detail::parse_cpu(text, &first))
            return false;
        last = first;
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            if (!detail::parse_cpu(text, &last) || last < first)
                return false;
        }
        add(first, last);
        if (!text.empty()) {
            if (text.front() != ',' || text.size() == 1)
                return false;
            text.remove_prefix(1);
        }
    }
    return true;
}

// The CPUs of a list, or nothing for text that is not one.
inline std::optional<CpuSet> parse_cpu_list(std::string_view text)
{
    CpuSet cpus;
    const bool parsed = for_each_cpu_range(text, [&](unsigned first, unsigned last) {
        for (unsigned cpu = first;; ++cpu) {
            cpus.insert(cpu);
            if (cpu == last)
                break;
        }
    });
    if (!parsed)
        return std::nullopt;
    return cpus;
}

// The kernel's text for a set, one CPU an item: "0,3,5".
inline std::string cpu_list(const CpuSet &cpus)
{
    std::string list;
    for (const unsigned cpu : cpus)
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
    return list;
}

} // namespace quelm_test

#endif
