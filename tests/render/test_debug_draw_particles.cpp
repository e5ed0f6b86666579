/*
 * Checks the index test and the update loop for lists of particle instances, using a fake that
 * records its steps.
 */
#include "engine/render/ParticleInstances.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// An instance that records the steps it was given and answers as told.
struct CFakeParticleInstance {
    // The answer is fixed by the test, and the recorded steps show how often and with what time
    // update() was called.
    bool answer = false;
    std::vector<float> steps;
    bool update(float elapsed)
    {
        steps.push_back(elapsed);
        return answer;
    }
};

TEST(ParticleInstances, IndicesAreValidInsideTheList)
{
    CFakeParticleInstance a, b;
    const std::vector<CFakeParticleInstance*> list = {&a, &b};
    // Covers both sides of each bound and the extreme int values, where a careless conversion
    // could wrap into range.
    const struct {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {-2147483647 - 1, false}, {2147483647, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidParticleIndex(list, c.index), c.valid) << c.index;
    EXPECT_FALSE(isValidParticleIndex(std::vector<CFakeParticleInstance*>(), 0));
}

TEST(ParticleInstances, EveryInstanceIsUpdatedOnceEvenAfterOneAnsweredTrue)
{
    CFakeParticleInstance first, second, third;
    second.answer = true;
    // The null entry must be skipped, and the instance after it still updated despite the earlier
    // true.
    std::vector<CFakeParticleInstance*> list = {&first, &second, nullptr, &third};
    EXPECT_TRUE(updateParticleInstances(list, 0.25f));
    for (const CFakeParticleInstance* instance : {&first, &second, &third})
        EXPECT_EQ(instance->steps, std::vector<float>{0.25f});

    // The result is true if some instance answered true, so now it must be false.
    second.answer = false;
    EXPECT_FALSE(updateParticleInstances(list, 0.5f));
    EXPECT_EQ(third.steps.size(), 2u);
    EXPECT_FALSE(updateParticleInstances(std::vector<CFakeParticleInstance*>(), 0.5f));
}

} // namespace
