// A GoogleTest program whose listing registration/expected-tests spells:
// plain cases, disabled ones, and parameterised and typed cases, which
// GoogleTest lists with their value after a "#". Built with
// LISTING_FIXTURE_DIES, it dies as it loads, before anything is listed, as a
// program does whose library aborts in its constructor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef LISTING_FIXTURE_DIES
namespace {
struct DiesAsItLoads {
    DiesAsItLoads()
    {
        std::fputs("listing_fixture: dies as it loads\n", stderr);
        std::abort();
    }
} dies_as_it_loads;
}
#endif

TEST(Plain, first) {}
TEST(Plain, second) {}
TEST(Plain, DISABLED_held) {}
TEST(DISABLED_Held, whole_suite) {}

class Even : public testing::TestWithParam<int> {};
TEST_P(Even, value)
{
    EXPECT_EQ(GetParam() % 2, 0);
}
INSTANTIATE_TEST_SUITE_P(Small, Even, testing::Values(0, 2));
INSTANTIATE_TEST_SUITE_P(Named, Even, testing::Values(4),
    [](const testing::TestParamInfo<int>& row) { return "four_" + std::to_string(row.index); });

template <typename T>
class Sized : public testing::Test {};
using SizedTypes = testing::Types<char, long>;
TYPED_TEST_SUITE(Sized, SizedTypes);
TYPED_TEST(Sized, nonzero)
{
    EXPECT_GT(sizeof(TypeParam), 0U);
}
