#pragma once
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace caltest {

// Each of the `count` floats is the same bit for bit (a NaN included), as
// what comes out of the same operations in the same order must be.
inline void expectSameBits(const float* ours, const float* theirs, int count, const std::string& what)
{
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::memcmp(&ours[i], &theirs[i], sizeof(float)), 0)
            << what << ", component " << i << ": " << ours[i] << " vs " << theirs[i];
}

} // namespace caltest
