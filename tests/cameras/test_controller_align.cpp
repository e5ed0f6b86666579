#include <gtest/gtest.h>

#include <cmath>

#include "cameras/test_controller_support.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerAlignPoints.h"
#include "engine/cameras/CameraControllerFollowActor.h"
#include "engine/math/Angles.h"
#include "math/MathAssertions.h"

namespace {

constexpr float kDegree = 0.017453292f;

// The camera looks at a unit at the origin from 10 away and 5 up, along -z
// (yaw pi); the point lies 90 degrees off, along -x (yaw -pi/2).
const TPoint kEye{0, 5, 10};
const TPoint kUnitTop{0, 1, 0};
const TPoint kPoint{-30, 0, 0};

class AlignPointsCamera : public ::testing::Test {
protected:
    AlignPointsCamera() { camera.lookAt(kEye, kUnitTop); }

    CFakeWorld world;
    CFakeUnit unit{4};
    CCamera camera;
};

TEST_F(AlignPointsCamera, ItTurnsAtItsSpeedAndFinishesOnceAligned)
{
    camera.pushController(new CCameraControllerFollowActor(world, &unit));
    camera.pushController(new CCameraControllerAlignPoints(&unit, kPoint, 45.0f));
    const float targetYaw = vector2angle(kPoint - kUnitTop);
    int updates = 0;
    while (camera.getControllerCount() == 2 && updates < 20) {
        const float before = camera.getYaw();
        camera.update(0.25f);
        ++updates;
        if (camera.getControllerCount() == 2 && updates <= 8) {
            EXPECT_NEAR(std::fabs(angle_difference(before, camera.getYaw())), 11.25f * kDegree, 1e-4f)
                << "update " << updates;
        }
        // The eye circles the unit at the measured height and distance.
        EXPECT_TRUE(pointsNear(camera.getTarget(), kUnitTop, 1e-4f));
        EXPECT_NEAR(camera.getDistance(), kEye.distance(kUnitTop), 1e-4f);
        EXPECT_NEAR(camera.getPosition().y, 5.0f, 1e-4f);
    }
    // 90 degrees at 45 per second take 2 seconds (8 updates); the next one
    // measures no difference left and finishes.
    EXPECT_EQ(updates, 9);
    EXPECT_NEAR(angle_difference(camera.getYaw(), targetYaw), 0.0f, 1e-4f);

    // The follow camera below carries on from the aligned view.
    camera.update(0.1f);
    EXPECT_NEAR(angle_difference(camera.getYaw(), targetYaw), 0.0f, 1e-4f);
}

TEST_F(AlignPointsCamera, TurningTheShorterWay)
{
    struct TCase {
        const char* name;
        TPoint point;
        float turn; // signed, per update of 0.1 s at 90 degrees per second
    };
    const TCase cases[] = {
        {"toward -x", TPoint(-30, 0, 0), 9 * kDegree},
        {"toward +x", TPoint(30, 0, 0), -9 * kDegree},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera.lookAt(kEye, kUnitTop);
        CCameraControllerAlignPoints align(&unit, c.point, 90.0f);
        EXPECT_FALSE(align.update(0.1f, camera));
        EXPECT_NEAR(angle_difference(PI_F, camera.getYaw()), c.turn, 1e-4f);
    }
}

TEST_F(AlignPointsCamera, WithoutASpeedItTurnsAtOnceAndFinishes)
{
    CCameraControllerAlignPoints align(&unit, kPoint, 0.0f);
    EXPECT_TRUE(align.update(0.01f, camera));
    EXPECT_NEAR(angle_difference(camera.getYaw(), vector2angle(kPoint - kUnitTop)), 0.0f, 1e-4f);
    EXPECT_TRUE(pointsNear(camera.getTarget(), kUnitTop, 1e-4f));
}

TEST_F(AlignPointsCamera, ItTurnsAroundTheUnitWhereverTheUnitGoes)
{
    CCameraControllerAlignPoints align(&unit, kPoint, 45.0f);
    align.update(0.0f, camera); // measures: target 1 above the unit, 10 out, 4 below
    unit.place(TPoint(5, 2, 5));
    align.update(0.0f, camera);
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(5, 3, 5), 1e-4f));
    EXPECT_NEAR(camera.getPosition().y, 7.0f, 1e-4f);
    EXPECT_NEAR(camera.getPosition().distancexz(TPoint(5, 0, 5)), 10.0f, 1e-4f);
}

TEST_F(AlignPointsCamera, WithoutAUnitItDoesNothingAndNeverFinishes)
{
    CCameraControllerAlignPoints align(nullptr, kPoint, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(align.update(0.5f, camera));
    EXPECT_TRUE(pointsNear(camera.getPosition(), kEye));
    EXPECT_TRUE(pointsNear(camera.getTarget(), kUnitTop));
}

} // namespace
