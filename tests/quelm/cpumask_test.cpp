// Folding cpu sets and parsing cpu lists, on synthetic sets larger and
// sparser than any machine here has.
#include "cpumask.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using quelm::affinity_mask;

constexpr unsigned word_bits = sizeof(unsigned long) * CHAR_BIT;

std::vector<unsigned long> cpuset_of(const std::vector<unsigned> &cpus, unsigned set_bits = 1024)
{
    std::vector<unsigned long> words(set_bits / word_bits);
    for (unsigned cpu : cpus)
        words.at(cpu / word_bits) |= 1UL << (cpu % word_bits);
    return words;
}

template <typename Case> std::string case_name(const testing::TestParamInfo<Case> &param_info)
{
    return param_info.param.name;
}

struct FoldCase {
    const char *name; // cppcheck-suppress unusedStructMember ; read by case_name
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
                    FoldCase{"past_1024", cpuset_of({5, 2050, 4095}, 4096), 0x80000024, 0x20}),
    case_name<FoldCase>);

struct ListCase {
    const char *name; // cppcheck-suppress unusedStructMember ; read by case_name
    const char *text;
    affinity_mask folded;
};

class CpulistParse : public testing::TestWithParam<ListCase> {};

TEST_P(CpulistParse, FoldsEveryRange)
{
    const ListCase &c = GetParam();
    affinity_mask mask = 0xdeadbeef;
    ASSERT_TRUE(quelm::cpulist_parse_folded(c.text, std::char_traits<char>::length(c.text), &mask));
    EXPECT_EQ(mask, c.folded);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CpulistParse,
    testing::Values(ListCase{"one", "0\n", 0x1}, ListCase{"range", "0-14\n", 0x7fff},
                    ListCase{"no_newline", "0-3", 0xf},
                    ListCase{"holes", "0-3,8,10-11\n", 0xd0f},
                    ListCase{"bit31", "31\n", 0x80000000},
                    ListCase{"folds_past_32", "32-33\n", 0x3},
                    ListCase{"straddles_32", "30-33\n", 0xc0000003},
                    ListCase{"exactly_32", "0-31\n", 0xffffffff},
                    ListCase{"past_64", "0,64,97\n", 0x3},
                    ListCase{"huge_range", "0-4095\n", 0xffffffff},
                    ListCase{"empty_set", "\n", 0}),
    case_name<ListCase>);

class CpulistMalformed : public testing::TestWithParam<const char *> {};

TEST_P(CpulistMalformed, IsRefusedAndLeavesMaskAlone)
{
    const char *text = GetParam();
    affinity_mask mask = 0xdeadbeef;
    EXPECT_FALSE(quelm::cpulist_parse_folded(text, std::char_traits<char>::length(text), &mask))
        << '"' << text << '"';
    EXPECT_EQ(mask, 0xdeadbeefU);
}

INSTANTIATE_TEST_SUITE_P(Lists, CpulistMalformed,
                         testing::Values("x\n", "1-\n", "-1\n", "3-1\n", "1,,2\n", "1,\n", ",1\n",
                                         "1 2\n", " 1\n", "1\n\n", "1-2-3\n", "0x3\n",
                                         "4294967296\n", "99999999999999999999\n"));

TEST(CpulistParse, ReadsOnlyTheGivenLength)
{
    const char text[] = "0-1,garbage";
    affinity_mask mask = 0;
    ASSERT_TRUE(quelm::cpulist_parse_folded(text, 3, &mask));
    EXPECT_EQ(mask, 0x3U);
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
