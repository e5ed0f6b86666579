/*
 * Checks the seeded generator for its known sequence, repeatability and range; the generator's
 * state is shared between calls, so each test seeds it first.
 */
#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<int> draw(int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(randomNumber());
    return values;
}

TEST(Random, SeedOneGivesTheClassicSequence)
{
    seedRandom(1);
    // These are the first values that rand gives in the Microsoft C runtime after srand(1).
    EXPECT_EQ(draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Random, ReseedingRepeatsTheSequence)
{
    seedRandom(12345);
    std::vector<int> first = draw(100);
    seedRandom(12345);
    EXPECT_EQ(draw(100), first);
    seedRandom(12346);
    EXPECT_NE(draw(100), first);
}

TEST(Random, ValuesCoverTheFifteenBitRange)
{
    seedRandom(3);
    int lowest = RANDOM_MAX, highest = 0;
    // About 61 of the 200000 draws are expected among the ten lowest of 32768 values, and the
    // fixed seed keeps the outcome the same on every run.
    for (int value : draw(200000)) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RANDOM_MAX);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, RANDOM_MAX - 10);
}

} // namespace
