// Destinations as the running program's clock drives them: a followed object
// is asked for again 2 s of game time after each answer, and a followed unit
// counts as moving by how far it went in the last frame's game time.
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitDestinationTracker.h"
#include "harness/AppHarness.h"
#include "platform/Clock.h"

namespace {

int64_t destinationsInPlayFakeNow = 0;
int64_t destinationsInPlayFakeCounter()
{
    return destinationsInPlayFakeNow;
}

class CWalker : public CUnitInstance {
public:
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

// The program with the boot state on top and a clock that moves only when a
// test runs a frame.
class DestinationsInPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        destinationsInPlayFakeNow = platform::queryPerformanceCounter();
        platform::setCounterOverride(destinationsInPlayFakeCounter);
        harness.app().FrameMove();
    }
    void TearDown() override { platform::setCounterOverride(nullptr); }

    void frameOf(double seconds)
    {
        destinationsInPlayFakeNow += int64_t(seconds * double(platform::queryPerformanceFrequency()));
        harness.app().FrameMove();
    }
    const TRenderContext& context() { return harness.app().getRenderContext(); }

    CAppHarness harness;
};

} // namespace

TEST_F(DestinationsInPlay, AFollowedObjectIsAskedForAgainTwoSecondsOfGameTimeLater)
{
    CSpatialElem flag;
    CWalker walker;
    CSpatialElemDestination follow(&flag, 0.0f, 1.0f);
    for (int frame = 0; frame < 4; ++frame) {
        frameOf(0.75);
        follow.update(walker);
        EXPECT_GT(context().gameTime, 0.0f);
        EXPECT_FLOAT_EQ(follow.getDestination().expiryTime, context().gameTime + 2.0f) << frame;
    }
}

TEST_F(DestinationsInPlay, ALeaderMovesWhenItWentFasterThanAHundredthPerSecond)
{
    CWalker leader, follower;
    leader.set_yaw(2.0f);
    CUnitDestination follow(&leader, 0.5f, 100.0f);
    follow.update(follower);
    struct TCase {
        float step;
        float timeToStay;
        float yaw;
    };
    // Tenth-of-a-second frames: 0.0008 is 0.008 per second, 0.0012 is 0.012.
    const TCase cases[] = {{0.0008f, 2.0f, 0.5f}, {0.0012f, 0.5f, 2.0f}, {0.0f, 2.0f, 0.5f}};
    for (const TCase& test : cases) {
        frameOf(0.1);
        ASSERT_NEAR(context().gameStep, 0.1f, 1e-4f);
        leader.set_position(leader.get_position() + TPoint(test.step, 0.0f, 0.0f));
        follow.update(follower);
        EXPECT_EQ(follow.getDestination().time_to_stay, test.timeToStay) << test.step;
        EXPECT_FLOAT_EQ(follow.getDestination().yaw, test.yaw) << test.step;
    }
}
