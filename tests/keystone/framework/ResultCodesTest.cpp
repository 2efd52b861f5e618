// The result codes every component answers, by their numbers: the tests of each module
// compare results with these names, so a wrong number here would pass them all.
#include <gtest/gtest.h>

#include <cstdint>

#include "keystone/framework/ResultCodes.h"

namespace {

TEST(ResultCodes, AreTheNumbersCallersSee) {
    const struct {
        const char* name;
        HRESULT value;
        uint32_t expected;
    } rows[] = {
        {"S_OK", S_OK, 0},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
        {"E_POINTER", E_POINTER, 0x80004003},
        {"E_FAIL", E_FAIL, 0x80004005},
        {"E_PENDING (would block)", E_PENDING, 0x8000000A},
        {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(uint32_t(r.value), r.expected) << r.name;
        EXPECT_EQ(SUCCEEDED(r.value), r.expected == 0) << r.name;
    }
}

}  // namespace
