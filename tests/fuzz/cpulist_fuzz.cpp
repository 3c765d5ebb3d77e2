// Fuzzes the cpu list parser against a reference written for plainness, not
// speed: it must accept exactly what the reference accepts, fold it the same
// way, leave the mask alone when it refuses, and never hang.
#include "cpumask.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quelm::affinity_mask;

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> items(1);
    for (char c : text) {
        if (c == separator)
            items.emplace_back();
        else
            items.back() += c;
    }
    return items;
}

// A CPU number: decimal digits only, at most 4294967295.
std::optional<std::uint64_t> cpu_number(const std::string &digits)
{
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (significant.size() > 10)
        return std::nullopt;
    const std::uint64_t value = std::stoull(significant);
    if (value > UINT32_MAX)
        return std::nullopt;
    return value;
}

std::optional<affinity_mask> reference_parse(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty())
        return affinity_mask{0};
    affinity_mask mask = 0;
    for (const std::string &item : split(text, ',')) {
        const std::vector<std::string> ends = split(item, '-');
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = cpu_number(ends.front());
        const auto last = cpu_number(ends.back());
        if (!first || !last || *first > *last)
            return std::nullopt;
        // Any 32 consecutive CPUs land on every bit.
        if (*last - *first >= 31) {
            mask = ~affinity_mask{0};
            continue;
        }
        for (std::uint64_t cpu = *first; cpu <= *last; ++cpu)
            mask |= affinity_mask{1} << (cpu % 32);
    }
    return mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A heap copy of exactly the input's size, so that AddressSanitizer sees
    // a read of a byte before or after it, even of an empty input.
    const auto exact = std::make_unique<char[]>(size);
    std::copy(data, data + size, exact.get());
    const std::string text(exact.get(), size);
    constexpr affinity_mask untouched = 0x5eed5eed;
    affinity_mask mask = untouched;
    const bool accepted = quelm::cpulist_parse_folded(exact.get(), size, &mask);
    const std::optional<affinity_mask> expected = reference_parse(text);

    if (accepted != expected.has_value())
        std::abort();
    if (accepted && mask != *expected)
        std::abort();
    if (!accepted && mask != untouched)
        std::abort();
    return 0;
}
