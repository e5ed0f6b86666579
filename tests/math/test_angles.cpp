/*
 * Pins the angle conventions of the math library: radians, yaw 0 along +Z and growing toward +X,
 * positive pitch upward. Tables drive the wrapping and difference checks, while the conversion
 * tests turn angles into vectors and back. The random test replays one seeded sequence to tie
 * random_angle to randomNumber.
 */
#include "MathAssertions.h"

#include "engine/math/Angles.h"
#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

struct AngleCase {
    float input;
    float expected;
};

class WrapAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(WrapAngle, MovesByAtMostOneTurn)
{
    EXPECT_NEAR(wrap_angle(GetParam().input), GetParam().expected, 1e-5f);
}

// One turn is the limit of the correction: 3.5 becomes about -2.783, but 10 becomes about 3.717,
// which is still outside the usual range. Both ends, pi and -pi, are kept as they are.
INSTANTIATE_TEST_SUITE_P(Angles, WrapAngle,
                         ::testing::Values(AngleCase{3.5f, 3.5f - 2 * kPi}, AngleCase{-7.0f, -7.0f + 2 * kPi},
                                           AngleCase{10.0f, 10.0f - 2 * kPi}, // still above pi
                                           AngleCase{kPi, kPi}, AngleCase{-kPi, -kPi}, AngleCase{1.0f, 1.0f}));

// The expected value is the signed turn that leads from the first angle to the second.
struct DifferenceCase {
    float from;
    float to;
    float expected;
};

class AngleDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(AngleDifference, TakesTheShortWay)
{
    EXPECT_NEAR(angle_difference(GetParam().from, GetParam().to), GetParam().expected, 1e-5f);
}

// For 3 to -3 the plain difference is -6; adding a turn gives about 0.283, the short way across
// pi. For 0 to 20 the result is about 13.717, so far-apart inputs do not end up within half a
// turn.
INSTANTIATE_TEST_SUITE_P(Angles, AngleDifference,
                         ::testing::Values(DifferenceCase{3.0f, -3.0f, 2 * kPi - 6.0f}, // across pi, ~0.283
                                           DifferenceCase{-3.0f, 3.0f, 6.0f - 2 * kPi},
                                           DifferenceCase{0.5f, 1.5f, 1.0f}, DifferenceCase{1.5f, 0.5f, -1.0f},
                                           // Far apart, it shortens the turn by one full turn only.
                                           DifferenceCase{0.0f, 20.0f, 20.0f - 2 * kPi}));

TEST(Angles, Vector2AngleIsYawFromPlusZTowardPlusX)
{
    // A vertical vector has no horizontal direction and must give exactly 0.
    EXPECT_EQ(vector2angle(TPoint(0.0f, 5.0f, 0.0f)), 0.0f);
    EXPECT_NEAR(vector2angle(TPoint(1.0f, 0.0f, 0.0f)), kPi / 2, 1e-6f);
    EXPECT_NEAR(vector2angle(TPoint(0.0f, 0.0f, -1.0f)), kPi, 1e-6f);
    EXPECT_NEAR(vector2angle(TPoint(-2.0f, 9.0f, 0.0f)), -kPi / 2, 1e-6f);
    // The yaws lie inside -pi..pi, since a larger one would come back a full turn lower.
    for (float yaw : {-2.5f, -0.3f, 0.0f, 1.0f, 3.0f})
        EXPECT_NEAR(vector2angle(angle2vector(yaw)), yaw, 1e-5f);
}

TEST(Angles, SidesOfADirection)
{
    // Facing +Z, right is -X and left is +X. Code that assumes right is +X gets mirrored sides.
    EXPECT_TRUE(pointsNear(right_of(angle2vector(0.0f)), TPoint(-1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pointsNear(left_of(angle2vector(0.0f)), TPoint(1.0f, 0.0f, 0.0f)));
    for (float yaw : {-2.0f, 0.0f, 0.7f, 2.9f}) {
        EXPECT_TRUE(pointsNear(sideDirectionFromYaw(yaw), right_of(angle2vector(yaw)))) << yaw;
        EXPECT_TRUE(pointsNear(oppositeSideDirectionFromYaw(yaw), left_of(angle2vector(yaw)))) << yaw;
    }
}

TEST(Angles, AxisAndAnglesRoundTrip)
{
    // Starting both at 1 shows that a straight-up axis writes yaw as 0 and does not leave the old
    // value.
    float yaw = 1.0f, pitch = 1.0f;
    axis2angles(TPoint(0.0f, 1.0f, 0.0f), yaw, pitch);
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_NEAR(pitch, kPi / 2, 1e-6f);

    TPoint axis = angles2axis(2.0f, -0.4f);
    EXPECT_NEAR(axis.length(), 1.0f, 1e-6f);
    // The tripled axis shows that the input need not have unit length.
    axis2angles(axis * 3.0f, yaw, pitch);
    EXPECT_NEAR(yaw, 2.0f, 1e-5f);
    EXPECT_NEAR(pitch, -0.4f, 1e-5f);
}

TEST(Angles, RandomAngleScalesTheGamesSequence)
{
    seedRandom(77);
    float angles[64];
    for (float& angle : angles)
        angle = random_angle();
    // Seeding again replays the same numbers, which proves that an angle uses exactly one draw. An
    // additional draw inside random_angle would shift every later value of the shared sequence.
    seedRandom(77);
    for (float angle : angles) {
        int r = randomNumber();
        // The factor is about 1 / 32767, so a draw of 0 gives -pi and a draw of 32767 gives pi.
        // The comparison is exact, so reordering the arithmetic can break it.
        EXPECT_EQ(angle, (static_cast<float>(r) * 3.0518509e-05f - 0.5f) * 6.2831855f);
        EXPECT_GE(angle, -kPi);
        EXPECT_LE(angle, kPi);
    }
}

} // namespace
