// Keyframe files read into tracks, tracks sampled between and beyond their
// keys, and players running their ranges: wrapping, ending, backwards.
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/Random.h"
#include "models/animated/AnimationPlayer.h"
#include "models/animated/KeyframeAnimation.h"

namespace {

// Wraps the body in the root element, so the cases spell out just its content. The result is that
// of the parser, which is also true for files whose bad keys were skipped.
bool readAnimation(CKeyframeAnimation& animation, const std::string& body)
{
    std::istringstream text("<animation>" + body + "</animation>");
    return animation.parse(text, "test");
}

void expectNear(const TPoint& actual, const TPoint& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Records what a player reports and places nothing.
class CRecordingListener : public CAnimationListener {
public:
    void onAnimationEnd(int flag) override { ends.push_back(flag); }
    // Keeps the two times as the player gives them, so a test can see a target beyond the range's
    // end.
    void onTimeAdvanced(float from, float to) override { advances.emplace_back(from, to); }
    const TMatrix& getTransformMatrix() const override { return matrix; }
    TPoint getBasePosition() const override { return TPoint(); }
    float getUniformScale() const override { return 1.0f; }

    std::vector<int> ends;
    std::vector<std::pair<float, float>> advances;
    // A member, because getTransformMatrix returns a reference that must outlive the call.
    TMatrix matrix = TMatrix::identity();
};

// A player over an animation of the given length, without parts.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last key sets the animation's length, so the range ends given as -1 in the tests
        // resolve to 4.
        ASSERT_TRUE(readAnimation(animation, "<object id=\"p\"><key time=\"0\"/><key time=\"" + std::to_string(length) +
                                                 "\"/></object>"));
        player.setAnimation(&animation);
    }

    float length = 4.0f;
    // Declared before the player that is given its address, and so destroyed after it.
    CKeyframeAnimation animation;
    CMeshAnimationPlayer player{nullptr, nullptr};
    CRecordingListener listener;
};

} // namespace

TEST(KeyframeTrack, SamplesBetweenAndBeyondItsKeys)
{
    CKeyframeAnimation animation;
    ASSERT_TRUE(readAnimation(animation, "<object id=\"arm\">"
                                         "<key time=\"0\" position=\"0 0 0\" scale=\"1 1 1\"/>"
                                         "<key time=\"1\" position=\"10 0 0\" scale=\"3 1 1\"/>"
                                         "</object>"));
    ASSERT_EQ(animation.getTracks().size(), 1u);
    const TKeyframeTrack& track = animation.getTracks()[0];
    EXPECT_EQ(track.objectId, "arm");
    // Closing an object adds a copy of the end poses at minus and plus kGuardTime, so times
    // outside the real keys still fall between two keys.
    ASSERT_EQ(track.keys.size(), 4u) << "two keys and two guard keys";
    EXPECT_EQ(track.keys.front().time, -TKeyframeTrack::kGuardTime);
    EXPECT_EQ(track.keys.back().time, TKeyframeTrack::kGuardTime);
    // The guard keys do not count towards the length, which stays at the last real key.
    EXPECT_EQ(animation.getLength(), 1.0f);
    // At 0.25 the position is 0 + 0.25 * 10 = 2.5 and the scale 1 + 0.25 * 2 = 1.5. At -5 and 7
    // the nearest real key's pose holds instead of being extrapolated.
    const struct {
        float time;
        float x;
        float scaleX;
    } cases[] = {{0.25f, 2.5f, 1.5f}, {-5.0f, 0.0f, 1.0f}, {7.0f, 10.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 10.0f, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TPoint position, scale;
        TMatrix rotation;
        track.sample(c.time, position, rotation, scale);
        expectNear(position, TPoint(c.x, 0, 0));
        expectNear(scale, TPoint(c.scaleX, 1, 1));
    }
}

TEST(KeyframeTrack, OneKeyHoldsItsPoseAtEveryTime)
{
    CKeyframeAnimation animation;
    ASSERT_TRUE(readAnimation(animation, "<object id=\"a\"><key time=\"2\" position=\"1 2 3\" scale=\"2 2 2\"/></object>"));
    // The single key and its guards share one pose, so interpolating between them gives that pose
    // again, before the key as well as after it.
    for (float time : {-100.0f, 0.0f, 2.0f, 3.5f, 1e9f}) {
        TPoint position, scale;
        TMatrix rotation;
        animation.getTracks()[0].sample(time, position, rotation, scale);
        expectNear(position, TPoint(1, 2, 3));
        expectNear(scale, TPoint(2, 2, 2));
    }
}

TEST(KeyframeTrack, RotationsAreReadInDegreesAndInterpolatedAngleByAngle)
{
    CKeyframeAnimation animation;
    ASSERT_TRUE(readAnimation(animation, "<object id=\"a\"><key time=\"0\" rotation=\"0 90 0\"/>"
                                         "<key time=\"2\" rotation=\"0 270 0\"/></object>"));
    const TKeyframeTrack& track = animation.getTracks()[0];
    // Index 1 is the first real key, as index 0 is the guard. The 90 degrees of the file are
    // stored as 1.5708 radians.
    EXPECT_NEAR(track.keys[1].rotation.y, 1.5708f, 1e-4f);
    // Halfway between 90 and 270 degrees is 180 (no shortest path through 0):
    // the x axis turns to -x.
    TPoint position, scale;
    TMatrix rotation;
    track.sample(1.0f, position, rotation, scale);
    expectNear(rotation.transformNormal(TPoint(1, 0, 0)), TPoint(-1, 0, 0));
}

TEST(KeyframeAnimation, WithoutABoxElementTheBoxStaysEmpty)
{
    CKeyframeAnimation plain, boxed;
    ASSERT_TRUE(readAnimation(plain, ""));
    // The empty box is inside out, its minimum above its maximum, which tells it apart from a real
    // box of size zero.
    EXPECT_EQ(plain.getBox().min.x, 10000.0f);
    EXPECT_EQ(plain.getBox().max.y, -10000.0f);
    EXPECT_EQ(plain.getLength(), 0.0f);
    ASSERT_TRUE(readAnimation(boxed, "<box min_loc=\"-1 0 -2\" max_loc=\"1 5 2\"/>"));
    expectNear(boxed.getBox().min, TPoint(-1, 0, -2));
    expectNear(boxed.getBox().max, TPoint(1, 5, 2));
}

TEST(KeyframeAnimation, BadKeysAreReportedAndSkipped)
{
    // The keysLeft column leaves out the guards. In the second row the key at 1 is dropped for
    // following the one at 2, while 3 is still in order, so two remain. A bad position or rotation
    // costs the whole key, even where its time is good.
    const struct {
        const char* body;
        const char* warning;
        size_t keysLeft;
    } cases[] = {
        {"<key time=\"1\"/><object id=\"a\"><key time=\"0\"/></object>", "outside any object", 1},
        {"<object id=\"a\"><key time=\"2\"/><key time=\"1\"/><key time=\"3\"/></object>", "comes after", 2},
        {"<object id=\"a\"><key time=\"nan\"/><key time=\"1\"/></object>", "out of range", 1},
        {"<object id=\"a\"><key time=\"1e30\"/><key time=\"1\"/></object>", "out of range", 1},
        {"<object id=\"a\"><key time=\"0\" position=\"1e20 0 0\"/><key time=\"1\"/></object>", "out of range", 1},
        {"<object id=\"a\"><key time=\"0\" rotation=\"0 inf 0\"/><key time=\"1\"/></object>", "out of range", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CWarningRecorder warnings;
        CKeyframeAnimation animation;
        // A bad key costs a warning but does not fail the file.
        ASSERT_TRUE(readAnimation(animation, c.body));
        EXPECT_TRUE(warnings.any(c.warning));
        // One track in every row: the stray key of the first one makes no track of its own.
        ASSERT_EQ(animation.getTracks().size(), 1u);
        EXPECT_EQ(animation.getTracks()[0].keys.size(), c.keysLeft + 2);
        // A rejected time such as 1e30 must not get into the length either.
        EXPECT_LT(animation.getLength(), 1e6f);
    }
}

TEST(KeyframeAnimation, OnlyClosedTracksWithKeysAreSampled)
{
    // There is one flag per track expected, in file order. An object without keys still makes a
    // track, one that is not sampled, and an object nested in another gets a track of its own
    // without taking the outer one's key.
    const struct {
        std::string document;
        std::vector<bool> sampled;
    } cases[] = {
        {"<animation><object id=\"empty\"></object></animation>", {false}},
        // A broken file leaves its last object open, without guard keys.
        {"<animation><object id=\"a\"><key time=\"0\"/><key time=\"1\"/><", {false}},
        {"<animation><object id=\"a\"><key time=\"0\"/><object id=\"b\"><key time=\"1\"/></object></object>"
         "</animation>",
         {true, true}},
        // A root inside an object starts the tracks afresh.
        {"<animation><object id=\"a\"><key time=\"0\"/><animation/></object><object id=\"b\"><key time=\"1\"/>"
         "</object></animation>",
         {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        CKeyframeAnimation animation;
        std::istringstream text(c.document);
        // The result is ignored because one of the documents is broken on purpose; what counts is
        // the tracks left behind.
        animation.parse(text, "test");
        ASSERT_EQ(animation.getTracks().size(), c.sampled.size());
        for (size_t i = 0; i < c.sampled.size(); ++i) {
            const TKeyframeTrack& track = animation.getTracks()[i];
            EXPECT_EQ(track.isSampled(), c.sampled[i]) << i;
            if (track.isSampled()) {
                // One real key and two guards.
                EXPECT_EQ(track.keys.size(), 3u);
            }
        }
    }
}

TEST_F(PlayerTest, ALoopingRangeWrapsToItsStartAndDropsTheOvershoot)
{
    // The arguments are speed, start, end, looping and random start.
    player.configure(1.0f, 0.0f, 2.0f, true, false);
    player.setTime(1.9f);
    // 1.9 + 0.3 = 2.2 passes the end at 2, so the time becomes 0 and not 0.2. The listener still
    // hears the step as 1.9 to 2.2, and a wrap is not reported as an end.
    player.advance(0.3f, listener);
    EXPECT_EQ(player.getTime(), 0.0f);
    ASSERT_EQ(listener.advances.size(), 1u);
    EXPECT_FLOAT_EQ(listener.advances[0].first, 1.9f);
    EXPECT_FLOAT_EQ(listener.advances[0].second, 2.2f);
    EXPECT_TRUE(listener.ends.empty());
}

TEST_F(PlayerTest, ABackwardsRangeEndsOnceAndThenStandsStill)
{
    // A start above the end makes the player run backwards: speed 1 becomes velocity -1, beginning
    // at 3.
    player.configure(1.0f, 3.0f, 1.0f, false, false);
    EXPECT_EQ(player.getVelocity(), -1.0f);
    EXPECT_EQ(player.getTime(), 3.0f);
    player.advance(1.5f, listener);
    EXPECT_EQ(player.getTime(), 1.5f);
    // 1.5 - 1.5 = 0 lies beyond the end at 1, so the time is held at 1 and the velocity drops to
    // zero. That zero is what keeps the next step from moving or reporting anything.
    player.advance(1.5f, listener);
    EXPECT_EQ(player.getTime(), 1.0f);
    EXPECT_EQ(player.getVelocity(), 0.0f);
    EXPECT_EQ(listener.ends, std::vector<int>{0});
    player.advance(1.0f, listener);
    EXPECT_EQ(player.getTime(), 1.0f);
    EXPECT_EQ(listener.ends.size(), 1u) << "the end is heard once";
    EXPECT_EQ(listener.advances.size(), 2u);
}

TEST_F(PlayerTest, RangeEndsOfMinusOneMeanTheLength)
{
    // With a length of 4, the range -1 to 0 runs from 4 down to 0 and so gets velocity -2. Equal
    // ends, as in -1 to -1, count as forwards and keep +2.
    const struct {
        float start, end;
        float resolvedStart, resolvedEnd, velocity;
    } cases[] = {{0, -1, 0, 4, 2}, {-1, 0, 4, 0, -2}, {-1, -1, 4, 4, 2}, {1, 3, 1, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        player.configure(2.0f, c.start, c.end, false, false);
        EXPECT_EQ(player.getStart(), c.resolvedStart);
        EXPECT_EQ(player.getEnd(), c.resolvedEnd);
        EXPECT_EQ(player.getVelocity(), c.velocity);
        EXPECT_EQ(player.getTime(), c.resolvedStart);
    }
}

TEST_F(PlayerTest, AFirstStartIsRandomOnlyWhenAsked)
{
    seedRandom(7);
    // Repeats the player's own draw: one random number, scaled, times the range's length of 4.
    // Seeding again with 7 gives the player the same number, provided nothing else draws in
    // between.
    const float draw = float(randomNumber()) * 3.05185e-05f * 4.0f;
    seedRandom(7);
    player.configure(1.0f, 0.0f, 4.0f, true, true);
    player.randomizeStart();
    EXPECT_FLOAT_EQ(player.getTime(), draw);
    // The range starts at 1 here, so a start left alone can be told from a time reset to 0.
    player.configure(1.0f, 1.0f, 4.0f, true, false);
    player.randomizeStart();
    EXPECT_EQ(player.getTime(), 1.0f);
}

TEST_F(PlayerTest, AStepOfZeroOrAStillPlayerReportsNothing)
{
    player.configure(0.0f, 0.0f, 4.0f, false, false);
    player.advance(1.0f, listener);
    // The first step had time but no speed; this one has speed but a step of zero. Both use the
    // same listener, so the checks below cover the two cases together.
    player.configure(1.0f, 0.0f, 4.0f, false, false);
    player.advance(0.0f, listener);
    EXPECT_TRUE(listener.advances.empty());
    EXPECT_TRUE(listener.ends.empty());
}
