// Where a melee fighter stands to reach its enemy: the reach band, the
// approach to its middle and the steps around the enemy.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitGrid.h"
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
        // An enemy at rest near the unit keeps its destination on its own
        // spot, and one that steps away is not coming: the unit closes in.
        {2.8f, 2.8f, 10.8f, TDestination::FACE_DEST_LOC},
        {2.6f, 2.9f, 10.6f, TDestination::FACE_DEST_LOC},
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

// With its spot of the band taken (closing in, or, pressed too close, on
// its way back), the unit steps round its enemy to the nearest free spot in
// the middle of its band: 60 degrees either way, else 120. The band's middle
// lies 2 from the enemy.
TEST_F(WeaponReachTest, WithItsSpotTakenTheUnitStepsRoundItsEnemyToAFreeSpot)
{
    CUnitGrid& grid = game->getArmyManager()->getUnitGrid();
    grid.init(TPoint(0, 0, 0), TPoint(20, 0, 20), 10);
    const float side = 2.0f * std::sin(PI_F / 3.0f);
    for (const float distance : {1.0f, 4.0f}) {
        enemyAt(distance);
        const float enemyZ = 10.0f + distance;
        const struct {
            std::vector<TPoint> taken;
            float expectedZ;
        } cases[] = {
            {{}, enemyZ - 2.0f},
            {{TPoint(10, 0, enemyZ - 2.0f)}, enemyZ - 1.0f},
            {{TPoint(10, 0, enemyZ - 2.0f), TPoint(10 + side, 0, enemyZ - 1.0f), TPoint(10 - side, 0, enemyZ - 1.0f)},
             enemyZ + 1.0f},
        };
        for (const auto& c : cases) {
            std::vector<CUnitInstance> others(c.taken.size());
            for (size_t i = 0; i < others.size(); ++i) {
                others[i].setRadius(0.5f);
                others[i].set_position(c.taken[i]);
                grid.add(others[i]);
            }
            const TDestination d = controller.getApproachDestination();
            EXPECT_NEAR(d.loc.z, c.expectedZ, 1e-4f) << distance << " away, " << c.taken.size() << " taken";
            EXPECT_NEAR(d.loc.distancexz(enemy.getContactCentre()), 2.0f, 1e-4f) << distance << " away";
            EXPECT_EQ(d.yaw_type, distance < 2.0f ? TDestination::FACE_ENEMY : TDestination::FACE_DEST_LOC);
            grid.clear();
        }
    }
}

// A mount is long and narrow, its body within reach at its flank only: a
// unit closing on one makes for the flank on its side, the band's middle
// (1.5 against a mount without a narrower body) from the mount's middle,
// even from behind it; the other flank when another stands on its own.
TEST_F(WeaponReachTest, AUnitClosingOnAMountMakesForAFreeFlankAndAwaitsOneThatCharges)
{
    class CMount : public CUnitInstance {
    public:
        bool isVehicle() const override { return true; }
        CUnitInstance* get_rider() const override { return pilot; }
        CUnitInstance* pilot = nullptr;
    } mount;
    mount.setRadius(0.5f);
    mount.set_position(TPoint(12, 0, 10));
    mount.set_yaw(vector2angle(TPoint(1, 0, 0)));
    controller.setEnemy(&mount);
    CUnitGrid& grid = game->getArmyManager()->getUnitGrid();
    grid.init(TPoint(0, 0, 0), TPoint(20, 0, 20), 10);
    CUnitInstance near;
    near.setRadius(0.5f);
    near.set_position(TPoint(12, 0, 8.5f));
    grid.add(near);
    const struct {
        TPoint from;
        float flankZ;
    } cases[] = {{TPoint(10, 0, 10.2f), 11.5f}, {TPoint(12, 0, 5), 11.5f}, {TPoint(13, 0, 11), 11.5f}};
    for (const auto& c : cases) {
        unit.set_position(c.from);
        const TDestination d = controller.getApproachDestination();
        EXPECT_NEAR(d.loc.x, 12.0f, 1e-4f) << c.from.x << " " << c.from.z;
        EXPECT_NEAR(d.loc.z, c.flankZ, 1e-4f) << c.from.x << " " << c.from.z;
    }
    // Its rider is after the unit: the unit stands and faces it.
    CUnitInstance pilot;
    pilot.setNetEnemy(&unit);
    mount.pilot = &pilot;
    unit.set_position(TPoint(12, 0, 5));
    const TDestination awaiting = controller.getApproachDestination();
    EXPECT_EQ(awaiting.loc.distance(unit.get_position()), 0.0f);
    EXPECT_EQ(awaiting.yaw_type, TDestination::FACE_ENEMY);
    grid.clear();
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
