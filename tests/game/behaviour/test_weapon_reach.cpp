// Where a melee fighter stands to reach its enemy: the reach band, the
// approach to its middle and the steps around the enemy.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/GameFixture.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/SwordController.h"

namespace {

// A sword whose reach the test sets, with the base computations in reach.
class CReachProbe : public CSwordController {
public:
    using CWeaponController::getApproachDestination;
    using CWeaponController::getOrbitDestination;
    using CWeaponController::isEnemyInReach;
    using CWeaponController::setReach;
};

// Two units of radius 0.5 and a sword reaching from 0.5 to 1.5: counting
// both radii, the band runs from 1.5 to 2.5 between the contact centres.
class WeaponReachTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        for (CUnitInstance* u : {&unit, &enemy})
            u->setRadius(0.5f);
        unit.set_position(TPoint(10, 0, 10));
        controller.setUnit(&unit);
        controller.setEnemy(&enemy);
        controller.setReach(0.5f, 1.5f);
    }
    // The enemy straight ahead (+z) of the unit at that distance.
    void enemyAt(float distance) { enemy.set_position(TPoint(10, 0, 10 + distance)); }

    CUnitInstance unit;
    CUnitInstance enemy;
    CReachProbe controller;
};

TEST_F(WeaponReachTest, TheEnemyIsInReachInsideTheBandOnly)
{
    const struct {
        float distance;
        bool inReach;
    } cases[] = {{1.0f, false}, {1.5f, false}, {1.6f, true}, {2.0f, true}, {2.49f, true}, {2.5f, false}, {4.0f, false}};
    for (const auto& c : cases) {
        enemyAt(c.distance);
        EXPECT_EQ(controller.isEnemyInReach(), c.inReach) << c.distance;
        EXPECT_EQ(controller.canAttack(), c.inReach) << c.distance;
    }
    controller.setEnemy(nullptr);
    EXPECT_FALSE(controller.isEnemyInReach()) << "no enemy";
}

TEST_F(WeaponReachTest, TheApproachEndsInTheMiddleOfTheBandOrWaitsForAnEnemyThatComes)
{
    const struct {
        float distance;
        // The enemy walks to a point this far ahead of the unit (< 0: it stands).
        float enemyGoesTo;
        float expectedZ;
        int expectedYawType;
    } cases[] = {
        {6.0f, -1.0f, 14.0f, TDestination::FACE_DEST_LOC},
        {6.0f, 1.0f, 10.0f, TDestination::FACE_DEST_LOC},
        {6.0f, 4.0f, 14.0f, TDestination::FACE_DEST_LOC},
        {12.0f, 1.0f, 20.0f, TDestination::FACE_DEST_LOC},
        {2.0f, -1.0f, 10.0f, TDestination::FACE_DEST_LOC},
        {1.0f, -1.0f, 9.0f, TDestination::FACE_ENEMY},
    };
    for (const auto& c : cases) {
        enemyAt(c.distance);
        TDestination coming;
        coming.enabled = c.enemyGoesTo >= 0.0f;
        coming.loc = TPoint(10, 0, 10 + c.enemyGoesTo);
        enemy.setDestination(coming);
        const TDestination d = controller.getApproachDestination();
        EXPECT_TRUE(d.enabled);
        EXPECT_NEAR(d.loc.x, 10.0f, 1e-5f) << c.distance;
        EXPECT_NEAR(d.loc.z, c.expectedZ, 1e-5f) << c.distance << " " << c.enemyGoesTo;
        EXPECT_EQ(d.yaw_type, c.expectedYawType) << c.distance;
        EXPECT_EQ(d.target, c.expectedYawType == TDestination::FACE_ENEMY ? &enemy : nullptr) << c.distance;
        EXPECT_NEAR(d.yaw, vector2angle(TPoint(0, 0, 1)), 1e-5f) << "facing the enemy's way";
    }
}

TEST_F(WeaponReachTest, OutsideTheBandTheOrbitLeadsBackToItsMiddle)
{
    const struct {
        TPoint unitAt;
        TPoint expected;
    } cases[] = {
        {TPoint(10, 0, 11.5f), TPoint(10, 0, 10)},
        {TPoint(10, 0, 12), TPoint(10, 0, 12) + angle2vector(0.0f) * 2.0f},
        {TPoint(10, 0, 20), TPoint(10, 0, 14)},
        {TPoint(16, 0, 12), TPoint(12, 0, 12)},
    };
    enemy.set_position(TPoint(10, 0, 12));
    for (const auto& c : cases) {
        unit.set_position(c.unitAt);
        const TDestination d = controller.getOrbitDestination();
        EXPECT_NEAR(d.loc.distance(c.expected), 0.0f, 1e-4f) << c.unitAt.x << " " << c.unitAt.z;
        EXPECT_EQ(d.yaw_type, TDestination::FACE_ENEMY_ORBIT);
        EXPECT_EQ(d.target, &enemy);
        EXPECT_FLOAT_EQ(d.time_to_stay, 1.0f);
        EXPECT_EQ(controller.getOrbitSteps(), 0) << "no steps drawn outside the band";
    }
}

TEST_F(WeaponReachTest, InsideTheBandTheOrbitStepsAroundTheEnemyAtItsDistance)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        seedRandom(seed);
        enemyAt(2.0f);
        unit.set_position(TPoint(10, 0, 10));
        int steps = 0;
        float firstTurn = 0.0f;
        do {
            const TPoint centre = enemy.get_position();
            const float before = vector2angle(unit.get_position() - centre);
            const TDestination d = controller.getOrbitDestination();
            ++steps;
            const float turn = angle_difference(before, vector2angle(d.loc - centre)) * 180.0f / PI_F;
            if (steps == 1)
                firstTurn = turn;
            EXPECT_GT(turn * firstTurn, 0.0f) << "seed " << seed << ": every step turns the same way";
            EXPECT_NEAR(d.loc.distancexz(centre), 2.0f, 1e-4f) << "seed " << seed;
            EXPECT_GE(std::fabs(turn), 20.0f - 1e-3f) << "seed " << seed;
            EXPECT_LE(std::fabs(turn), 45.0f + 1e-3f) << "seed " << seed;
            EXPECT_EQ(d.yaw_type, TDestination::FACE_ENEMY_ORBIT);
            EXPECT_EQ(d.target, &enemy);
            EXPECT_FLOAT_EQ(d.time_to_stay, controller.getOrbitSteps() == 0 ? 1.0f : 0.0f);
            unit.set_position(d.loc);
        } while (controller.getOrbitSteps() != 0 && steps < 10);
        EXPECT_TRUE(steps == 1 || steps == 3 || steps == 5) << "seed " << seed << ": " << steps << " steps";
    }
}

} // namespace
