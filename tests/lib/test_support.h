// test_support.h - what the tables of cases share: a row is named, and its
// name is its test's name and what a failure prints of it.
#ifndef QUELM_TEST_SUPPORT_H
#define QUELM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quelm_test {

struct Row {
    const char *name;
};

// GoogleTest prints a row through this, found through the row's base.
inline std::ostream &operator<<(std::ostream &os, const Row &row)
{
    return os << row.name;
}

template <typename Case> std::string case_name(const testing::TestParamInfo<Case> &param_info)
{
    return param_info.param.name;
}

} // namespace quelm_test

#endif
