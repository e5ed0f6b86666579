// What a weapon controller does when its enemy hides from its enemies, and
// where a striking fighter stands.
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/behaviour/UnitDirector.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnarmedController.h"

namespace {

// A unit that notes the directors it is given.
class CDirectedUnit : public CUnitInstance {
public:
    // Only notes the request and never calls the base class, so a test reads exactly which
    // directors were asked for, in order.
    void installDirector(int directorKind) override { directors.push_back(directorKind); }
    std::vector<int> directors;
};

class EnemyLostTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        unit.setSide(0);
        enemy.setSide(1);
        unit.set_position(TPoint(3, 0, 4));
        // It weighs 1 on its enemy's attackers or observers.
        unit.getStats()->maxAttackerSlots = 1;
        // The controller goes on before setEnemy, because the assertion below needs the enemy to
        // have reached it through the unit.
        unit.pushWeaponController(std::make_unique<CUnarmedController>());
        unit.setEnemy(&enemy);
        ASSERT_EQ(unit.getWeaponController()->getEnemy(), &enemy);
    }

    CDirectedUnit unit;
    CUnitInstance enemy;
};

TEST_F(EnemyLostTest, AnObserverGoesBackToIdlingAndEveryUnitLetsTheEnemyGo)
{
    for (bool observer : {false, true}) {
        // Drops whatever setup or the previous pass recorded, so the later comparison sees only
        // what onEnemyLost installs.
        unit.directors.clear();
        // The first pass ends with the enemy let go, so the second has to engage it again before
        // switching to observer.
        unit.setEnemy(&enemy);
        unit.setObserver(observer);
        ASSERT_EQ(observer ? enemy.getObserversCount() : enemy.getAttackersCount(), 1) << observer;
        unit.getWeaponController()->onEnemyLost();
        // An observer gets exactly one director, IDLE; an attacker gets none.
        EXPECT_EQ(unit.directors, observer ? std::vector<int>{CUnitDirector::IDLE} : std::vector<int>{}) << observer;
        EXPECT_EQ(unit.getEnemy(), nullptr) << observer;
        EXPECT_EQ(unit.getWeaponController()->getEnemy(), nullptr) << observer;
        EXPECT_EQ(enemy.getAttackersCount() + enemy.getObserversCount(), 0) << observer;
    }
}

TEST_F(EnemyLostTest, AStrikingFighterHoldsItsPlaceFacingItsEnemy)
{
    TDestination current;
    // Starts about 7.8 away from the unit at (3, 0, 4), so a location left unfilled would fail the
    // zero distance check.
    current.loc = TPoint(9, 0, 9);
    unit.getWeaponController()->fillCurrentDestination(current);
    EXPECT_TRUE(current.enabled);
    EXPECT_EQ(current.loc.distance(unit.get_position()), 0.0f);
    EXPECT_EQ(current.yaw_type, TDestination::FACE_ENEMY);
    EXPECT_EQ(current.target, &enemy);
}

} // namespace
