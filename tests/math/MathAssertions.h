/*
 * Gives the math tests tolerant comparisons for points and matrices that name the differing values
 * on failure. The tolerance is absolute and applies to one component at a time.
 */
#pragma once
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

/* Use inside EXPECT_TRUE so that the message is printed. A NaN component fails because its
   comparison is false, and so do two equal infinities, whose difference is NaN. */
inline ::testing::AssertionResult pointsNear(const TPoint& actual, const TPoint& expected, float tolerance = 1e-5f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

/* Stops at the first differing element in row order, so later differences are not reported. The
   negated comparison matters: testing for "greater than tolerance" would let NaN pass. */
inline ::testing::AssertionResult matricesNear(const TMatrix& actual, const TMatrix& expected, float tolerance = 1e-5f)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (!(std::fabs(actual.m[row][col] - expected.m[row][col]) <= tolerance))
                return ::testing::AssertionFailure() << "element (" << row << ", " << col << ") is "
                                                     << actual.m[row][col] << ", expected " << expected.m[row][col];
    return ::testing::AssertionSuccess();
}
