// Simple particle rings: bursts written in place, expiry oldest first, and
// rings that survive a loaded game status.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/WarningRecorder.h"
#include "engine/math/SpatialElem.h"
#include "models/particles/SimpleParticleManager.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

// The `launch` helper fixes the place and a scale of 1, so those tests vary just the group name
// and the time. Members are destroyed in reverse order, so the manager goes before the cores it
// was given.
class SimpleParticles : public ::testing::Test {
protected:
    void add(const std::string& groups)
    {
        cores.push_back(coreFromText("simple", fileText(groups)));
        simple.addSystem(*cores.back());
    }
    // Throws std::out_of_range for a name without a ring, so a missing ring has to be checked
    // through getRings().count().
    const TSimpleParticleRing& ring(const std::string& name) const { return simple.getRings().at(name); }
    bool launch(const std::string& name, float now) { return simple.launchParticlesAt(name, where, 1.0f, now); }

    std::vector<std::unique_ptr<CParticleSystemCore>> cores;
    CSimpleParticleManager simple;
    CSpatialElem where;
    CWarningRecorder warnings;
};

TEST_F(SimpleParticles, EachLaunchWritesLifeVarPlusOneBillboards)
{
    // Without `life_var` a launch writes 0 + 1 = 1 billboard; with 4 it writes 4 + 1 = 5.
    add(groupText("name=\"one\" count=\"10\" life=\"1000\"") +
        groupText("name=\"five\" count=\"10\" life_var=\"4\" life=\"1000\""));
    EXPECT_TRUE(launch("one", 0.0f));
    EXPECT_EQ(ring("one").liveCount(), 1);
    EXPECT_TRUE(launch("five", 0.0f));
    EXPECT_EQ(ring("five").liveCount(), 5);
    EXPECT_FALSE(launch("none", 0.0f));
}

TEST_F(SimpleParticles, FullRingRefusesUntilItsOldestExpires)
{
    add(groupText("name=\"dust\" count=\"3\" life=\"1000\""));
    EXPECT_TRUE(launch("dust", 0.0f));
    EXPECT_TRUE(launch("dust", 0.5f));
    EXPECT_TRUE(launch("dust", 0.75f));
    EXPECT_FALSE(launch("dust", 0.8f)) << "full";
    // The ages are now 1.25, 0.75 and 0.5 s. A life of 1000 counts as one second, so just the
    // first slot is freed.
    simple.update(1.25f);
    EXPECT_EQ(ring("dust").liveCount(), 2) << "only the first is older than its life";
    EXPECT_TRUE(launch("dust", 1.3f));
    // The new burst went into the freed slot 0, so both indices stand at 1 while three billboards
    // live: equal indices don't mean an empty ring.
    EXPECT_EQ(ring("dust").writeIndex, 1) << "wrapped";
    EXPECT_EQ(ring("dust").oldestIndex, 1);
    // Once the last billboard expires, the write index returns to 0 instead of staying at 1.
    simple.update(10.0f);
    EXPECT_TRUE(ring("dust").isEmpty());
    EXPECT_EQ(ring("dust").writeIndex, 0);
}

TEST_F(SimpleParticles, ExpiryStopsAtTheFirstBillboardStillAlive)
{
    add(groupText("name=\"a\" count=\"4\" life=\"1000\""));
    launch("a", 0.0f);
    launch("a", 2.0f);
    launch("a", 0.0f);
    // Slot 0 is 1.5 s old and goes. Slot 1 was born at 2.0 and stops the scan, so slot 2 stays
    // counted although it is as old as slot 0.
    simple.update(1.5f);
    EXPECT_EQ(ring("a").oldestIndex, 1) << "the expired one behind the live one waits";
    EXPECT_EQ(ring("a").liveCount(), 2);
}

TEST_F(SimpleParticles, BurstLiesOnTheTerrainUnderTheObject)
{
    add(groupText("name=\"a\" count=\"4\"", "<size value=\"2\"/>"));
    where.set_position(TPoint(3, 0, 4));
    where.set_yaw(0.0f);
    ASSERT_TRUE(simple.launchParticlesAt("a", where, 1.5f, 7.0f));
    const TSimpleParticle& record = ring("a").billboards[0];
    EXPECT_FLOAT_EQ(record.position.y, 0.06f);
    // The group's size 2 times the launch scale 1.5.
    EXPECT_FLOAT_EQ(record.size, 3.0f);
    EXPECT_EQ(record.fadeStart, 7.0f);
    EXPECT_FLOAT_EQ(record.firstAxis.z, 1.0f) << "along the yaw";
    EXPECT_FLOAT_EQ(record.secondAxis.x, -1.0f) << "to the side";
}

TEST_F(SimpleParticles, GroupsWithoutParticlesOrWithATakenNameGetNoRing)
{
    add(groupText("name=\"empty\"") + groupText("name=\"dust\" count=\"2\""));
    add(groupText("name=\"dust\" count=\"5\""));
    EXPECT_EQ(simple.getRings().count("empty"), 0u);
    EXPECT_FALSE(launch("empty", 0.0f)) << "nothing written into an empty ring";
    EXPECT_TRUE(warnings.any("simple group 'empty' has no particles"));
    EXPECT_TRUE(warnings.any("The particle system 'dust' has been already added as simple particles"));
    // The second group's count of 5 neither replaced nor resized the first ring.
    EXPECT_EQ(ring("dust").billboards.size(), 2u);
}

TEST_F(SimpleParticles, ClearedRingsStayReadyForTheNextBurst)
{
    add(groupText("name=\"dust\" count=\"2\" life=\"1000\""));
    launch("dust", 0.0f);
    launch("dust", 0.0f);
    // Both slots are taken here, so the launch below works only if clearing frees them and keeps
    // the ring itself.
    simple.clearRings();
    EXPECT_TRUE(ring("dust").isEmpty());
    EXPECT_TRUE(launch("dust", 0.0f)) << "a loaded game status leaves the bursts working";
}

} // namespace
