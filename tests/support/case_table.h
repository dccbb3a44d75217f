// Printing of table-driven test cases: every case struct has a `name`, which is what a failure
// and a parameterised test's name show.
#ifndef QAE_TEST_CASE_TABLE_H
#define QAE_TEST_CASE_TABLE_H

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace qae_test {

// Any case with a `name` prints as that name (found by argument-dependent lookup once a test
// file says `using qae_test::operator<<;` in the namespace of its cases).
template <typename Case> auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.name)
{
    return os << c.name;
}

// A parameterised test's name from its case: the case name with every other character as '_'.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string n = info.param.name;
    for (char& ch : n) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return n;
}

} // namespace qae_test

#endif
