// Folding cpu sets and parsing cpu lists, on synthetic sets larger and
// sparser than any machine here has.
#include "cpumask.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quelm::affinity_mask;
using quelm::mask_fit;
using quelm_test::case_name;
using quelm_test::Row;

constexpr unsigned word_bits = sizeof(unsigned long) * CHAR_BIT;

std::vector<unsigned long> cpuset_of(const std::vector<unsigned> &cpus, unsigned set_bits = 1024)
{
    std::vector<unsigned long> words(set_bits / word_bits);
    for (const unsigned cpu : cpus)
        words.at(cpu / word_bits) |= 1UL << (cpu % word_bits);
    return words;
}

struct FoldCase : Row {
    std::vector<unsigned long> set;
    affinity_mask folded;
    affinity_mask low;
};

class CpusetFold : public testing::TestWithParam<FoldCase> {};

TEST_P(CpusetFold, FoldsModulo32AndKeepsLowCpus)
{
    const FoldCase &c = GetParam();
    EXPECT_EQ(quelm::cpuset_fold(c.set.data(), c.set.size()), c.folded);
    EXPECT_EQ(quelm::cpuset_low(c.set.data(), c.set.size()), c.low);
}

// A row of a cpu list, printed as the list: one ends in a newline, which is
// shown as \n.
struct ListRow : Row {
    const char *text;
};

std::ostream &operator<<(std::ostream &os, const ListRow &row)
{
    os << '"';
    for (const char *p = row.text; *p != '\0'; ++p) {
        if (*p == '\n')
            os << "\\n";
        else
            os << *p;
    }
    return os << '"';
}

std::vector<unsigned> cpus_from(unsigned first, unsigned last)
{
    std::vector<unsigned> cpus;
    for (unsigned cpu = first; cpu <= last; ++cpu)
        cpus.push_back(cpu);
    return cpus;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CpusetFold,
    testing::Values(FoldCase{"empty", cpuset_of({}), 0, 0},
                    FoldCase{"cpu0", cpuset_of({0}), 0x1, 0x1},
                    FoldCase{"cpu31", cpuset_of({31}), 0x80000000, 0x80000000},
                    FoldCase{"fifteen", cpuset_of(cpus_from(0, 14)), 0x7fff, 0x7fff},
                    FoldCase{"cpu32_only", cpuset_of({32}), 0x1, 0},
                    FoldCase{"cpu0_and_32", cpuset_of({0, 32}), 0x1, 0x1},
                    FoldCase{"above_64", cpuset_of({33, 65, 97}), 0x2, 0},
                    FoldCase{"cpu63", cpuset_of({63}), 0x80000000, 0},
                    FoldCase{"holes", cpuset_of({1, 4, 36, 70, 1023}), 0x80000052, 0x12},
                    FoldCase{"first_40", cpuset_of(cpus_from(0, 39)), 0xffffffff, 0xffffffff},
                    FoldCase{"past_1024", cpuset_of({5, 2050, 4095}, 4096), 0x80000024, 0x20},
                    FoldCase{"last_word_of_2048", cpuset_of({0, 2047}, 2048), 0x80000001, 0x1}),
    case_name<FoldCase>);

struct ListCase : ListRow {
    affinity_mask folded;
};

// The list in a heap buffer of exactly its length, without the NUL, as the
// library reads it: AddressSanitizer then sees any byte read before or after.
std::unique_ptr<char[]> exact_copy(const char *text)
{
    const std::size_t len = std::char_traits<char>::length(text);
    auto copy = std::make_unique<char[]>(len);
    std::copy(text, text + len, copy.get());
    return copy;
}

class CpulistParse : public testing::TestWithParam<ListCase> {};

TEST_P(CpulistParse, FoldsEveryRange)
{
    const ListCase &c = GetParam();
    affinity_mask mask = 0xdeadbeef;
    ASSERT_TRUE(quelm::cpulist_parse_folded(exact_copy(c.text).get(), std::char_traits<char>::length(c.text), &mask));
    EXPECT_EQ(mask, c.folded);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CpulistParse,
    testing::Values(ListCase{"one", "0\n", 0x1}, ListCase{"range", "0-14\n", 0x7fff},
                    ListCase{"no_newline", "0-3", 0xf},
                    ListCase{"holes", "0-3,8,10-11\n", 0xd0f},
                    ListCase{"range_of_one_cpu", "5-5\n", 0x20},
                    ListCase{"ranges_of_one_cpu", "0-0,31-31,33-33\n", 0x80000003},
                    ListCase{"bit31", "31\n", 0x80000000},
                    ListCase{"folds_past_32", "32-33\n", 0x3},
                    ListCase{"straddles_32", "30-33\n", 0xc0000003},
                    ListCase{"exactly_32", "0-31\n", 0xffffffff},
                    ListCase{"span_31", "0-30\n", 0x7fffffff},
                    ListCase{"span_31_above_32", "32-62\n", 0x7fffffff},
                    ListCase{"span_31_across_32", "17-47\n", 0xfffeffff},
                    ListCase{"top_cpu", "4294967295\n", 0x80000000},
                    ListCase{"range_to_top_cpu", "4294967290-4294967295\n", 0xfc000000},
                    ListCase{"wide_range_to_top_cpu", "0-4294967295\n", 0xffffffff},
                    ListCase{"past_64", "0,64,97\n", 0x3},
                    ListCase{"huge_range", "0-4095\n", 0xffffffff},
                    ListCase{"empty_set", "\n", 0}, ListCase{"empty", "", 0}),
    case_name<ListCase>);

using MalformedCase = ListRow;

class CpulistMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CpulistMalformed, IsRefusedAndLeavesMaskAlone)
{
    const char *text = GetParam().text;
    affinity_mask mask = 0xdeadbeef;
    EXPECT_FALSE(quelm::cpulist_parse_folded(exact_copy(text).get(), std::char_traits<char>::length(text), &mask))
        << '"' << text << '"';
    EXPECT_EQ(mask, 0xdeadbeefU);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CpulistMalformed,
    testing::Values(MalformedCase{"letter", "x\n"}, MalformedCase{"open_range", "1-\n"},
                    MalformedCase{"open_range_at_the_end", "1-"},
                    MalformedCase{"no_first", "-1\n"}, MalformedCase{"backwards", "3-1\n"},
                    MalformedCase{"empty_item", "1,,2\n"}, MalformedCase{"trailing_comma", "1,\n"},
                    MalformedCase{"leading_comma", ",1\n"}, MalformedCase{"space", "1 2\n"},
                    MalformedCase{"leading_space", " 1\n"}, MalformedCase{"two_newlines", "1\n\n"},
                    MalformedCase{"two_dashes", "1-2-3\n"}, MalformedCase{"hex", "0x3\n"},
                    MalformedCase{"past_top_cpu", "4294967296\n"},
                    MalformedCase{"range_past_top_cpu", "4294967290-4294967296\n"},
                    MalformedCase{"top_cpu_backwards", "4294967295-0\n"},
                    MalformedCase{"huge_number", "99999999999999999999\n"}),
    case_name<MalformedCase>);

TEST(CpulistParse, ReadsOnlyTheGivenLength)
{
    const char text[] = "0-1,garbage";
    affinity_mask mask = 0;
    ASSERT_TRUE(quelm::cpulist_parse_folded(text, 3, &mask));
    EXPECT_EQ(mask, 0x3U);
    // Cut after the dash, the range is open, whatever digit lies beyond.
    EXPECT_FALSE(quelm::cpulist_parse_folded(text, 2, &mask));
    EXPECT_EQ(mask, 0x3U);
}

// What sysfs gives with SMT off on a machine of 8192 CPUs: far longer than a
// 4 KiB page, and the CPU that sets bit 31 comes last.
TEST(CpulistParse, FoldsAListLongerThanAPage)
{
    std::string text;
    for (unsigned cpu = 0; cpu < 8192; cpu += 8)
        text += std::to_string(cpu) + ',';
    const std::string without_last = text.substr(0, text.size() - 1) + '\n';
    text += "8191\n";
    ASSERT_GT(text.size(), 4096U);

    affinity_mask mask = 0;
    ASSERT_TRUE(quelm::cpulist_parse_folded(without_last.data(), without_last.size(), &mask));
    EXPECT_EQ(mask, 0x01010101U);
    ASSERT_TRUE(quelm::cpulist_parse_folded(text.data(), text.size(), &mask));
    EXPECT_EQ(mask, 0x81010101U);
}

TEST(CpusetFromMask, NamesCpus0To31Only)
{
    for (const unsigned set_bits : {64U, 1024U, 2048U}) {
        std::vector<unsigned long> set(set_bits / word_bits, ~0UL);
        quelm::cpuset_from_mask(set.data(), set.size(), 0x80000005);
        EXPECT_EQ(set, cpuset_of({0, 2, 31}, set_bits)) << set_bits;
        EXPECT_EQ(quelm::cpuset_fit(set.data(), set.size(), 0x80000005), mask_fit::exactly) << set_bits;
    }
}

// A set read back after a move, against the request: what the kernel gave,
// what it narrowed, and what only another writer could have made.
struct FitCase : Row {
    std::vector<unsigned long> set;
    affinity_mask mask;
    mask_fit fit;
};

class CpusetFit : public testing::TestWithParam<FitCase> {};

TEST_P(CpusetFit, TellsExactFromNarrowerFromBeyond)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(quelm::cpuset_fit(c.set.data(), c.set.size(), c.mask), c.fit);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CpusetFit,
    testing::Values(FitCase{"exactly", cpuset_of({0, 2, 31}), 0x80000005, mask_fit::exactly},
                    FitCase{"exactly_all_32", cpuset_of(cpus_from(0, 31)), 0xffffffff, mask_fit::exactly},
                    FitCase{"exactly_in_2048", cpuset_of({5}, 2048), 0x20, mask_fit::exactly},
                    FitCase{"one_missing", cpuset_of({1}), 0x3, mask_fit::strictly_within},
                    FitCase{"bit31_missing", cpuset_of({0, 2}), 0x80000005, mask_fit::strictly_within},
                    FitCase{"none_left", cpuset_of({}), 0x3, mask_fit::strictly_within},
                    FitCase{"one_more_below_32", cpuset_of({0, 2, 31}), 0x5, mask_fit::beyond},
                    FitCase{"elsewhere", cpuset_of({4}), 0x3, mask_fit::beyond},
                    FitCase{"cpu32", cpuset_of({0, 32}), 0x1, mask_fit::beyond},
                    FitCase{"cpu63", cpuset_of({0, 63}), 0x1, mask_fit::beyond},
                    FitCase{"cpu64", cpuset_of({0, 64}), 0x1, mask_fit::beyond},
                    FitCase{"one_missing_one_above_31", cpuset_of({1, 40}), 0x3, mask_fit::beyond},
                    FitCase{"all_32_and_more", cpuset_of(cpus_from(0, 32)), 0xffffffff, mask_fit::beyond},
                    FitCase{"last_word_of_2048", cpuset_of({0, 2047}, 2048), 0x1, mask_fit::beyond}),
    case_name<FitCase>);

// What a refused move asks for: where the thread was, plus the process's
// CPUs that the cpuset lacks, in every word, and no CPU of the cpuset that
// the thread was not on.
TEST(CpusetWithLost, IsThePreviousSetPlusTheProcessCpusTheCpusetLacks)
{
    struct {
        std::vector<unsigned> allowed, previous, process, asked;
    } const cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{1, 2, 3, 40}, {2}, {0, 1, 2, 3, 40, 2047}, {0, 2, 2047}},
        {{2, 3}, {5}, {0, 1, 2, 3}, {0, 1, 5}},
        {{0, 1, 2, 3}, {1}, {0, 1, 2, 3}, {1}},
        // The previous set holds CPU 1, which the cpuset lost since.
        {{0, 2, 3}, {0, 1}, {0, 1, 2, 3}, {0, 1}},
    };
    for (const auto &c : cases) {
        std::vector<unsigned long> set = cpuset_of(c.allowed, 2048);
        quelm::cpuset_with_lost(set.data(), cpuset_of(c.previous, 2048).data(), cpuset_of(c.process, 2048).data(),
                                set.size());
        EXPECT_EQ(set, cpuset_of(c.asked, 2048));
    }
}

TEST(AffinityRequest, MustNameSomeProcessorsAndOnlyTheProcessMay)
{
    EXPECT_FALSE(quelm::affinity_request_allowed(0, 0xffffffff));
    EXPECT_TRUE(quelm::affinity_request_allowed(0x2, 0x3));
    EXPECT_TRUE(quelm::affinity_request_allowed(0x3, 0x3));
    EXPECT_FALSE(quelm::affinity_request_allowed(0x3, 0x1));
    EXPECT_FALSE(quelm::affinity_request_allowed(0x80000000, 0x7fffffff));
    EXPECT_TRUE(quelm::affinity_request_allowed(0xffffffff, 0xffffffff));
}

} // namespace
