// The swordsman's weighted choice of tactic and what each tactic does.
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Random.h"
#include "game/GameFixture.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/UnarmedController.h"
#include "game/items/PropManager.h"

namespace {

using Sword = CSwordController;

// A swordsman (sword reaching 0.5 to 1.5) and its enemy on other sides, both
// of radius 0.5: the reach band runs from 1.5 to 2.5.
class SwordTacticsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The prop comes from a string, so the reach is fixed here: radii 0.5 + 0.5 plus the
        // sword's 0.5 and 1.5 give the band from 1.5 to 2.5.
        std::istringstream props("<props><one_hand name=\"sword\" min_radius=\"0.5\" max_radius=\"1.5\"/></props>");
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        unit.getStats()->shortWeaponSet = "sword";
        unit.setRadius(0.5f);
        enemy.setRadius(0.5f);
        unit.setSide(0);
        enemy.setSide(1);
        unit.set_position(TPoint(10, 0, 10));
        enemy.set_position(TPoint(10, 0, 12));
        // The set's name must already stand in the stats and the prop must be parsed, since
        // equipping looks to both for the sword.
        unit.equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
        unit.setEnemy(&enemy);
        // sword() casts without a check, so the controller's type is confirmed here before a test
        // relies on it.
        ASSERT_STREQ(sword().getTypeName(), "sword");
    }
    // Looks the controller up afresh on each call. The cast holds as long as a sword is the unit's
    // current controller; once it has handed back, use unit.getWeaponController() instead.
    CSwordController& sword() { return static_cast<CSwordController&>(*unit.getWeaponController()); }
    // Orbit is no weight of its own but splits the strafing share: strafe 10 with orbit 100 gives
    // orbiting alone, with orbit 0 strafing alone, and orbit 50 with the other three at 0 leaves
    // the sword idle.
    void setRatios(int attack, int strafe, int idle, int orbit)
    {
        CUnitStats& stats = *unit.getStats();
        stats.attackRatio = attack;
        stats.strafeRatio = strafe;
        stats.idleRatio = idle;
        stats.orbitRatio = orbit;
    }
    // The states of that many thinks.
    std::vector<int> thinkStates(int count)
    {
        std::vector<int> states;
        for (int i = 0; i < count; ++i) {
            sword().think();
            states.push_back(sword().getState());
        }
        return states;
    }

    CUnitInstance unit;
    CUnitInstance enemy;
};

// One row of weights and enemy state. The states must match exactly, so a tactic that is missing
// fails the row just as an unexpected one does.
struct TTacticCase {
    const char* name;
    int attack, strafe, idle, orbit;
    bool enemyFrozen;
    float enemyDistance;
    std::set<int> states;
};

TEST_F(SwordTacticsTest, TheRatiosTheEnemysStateAndDistanceWeighTheTactics)
{
    const TTacticCase cases[] = {
        {"no weights", 0, 0, 0, 50, false, 2.0f, {Sword::IDLE}},
        {"frozen enemy", 10, 10, 10, 50, true, 2.0f, {Sword::ATTACK}},
        {"close enemy", 10, 0, 10, 50, false, 1.4f, {Sword::ATTACK, Sword::IDLE}},
        // Unweighted, the strafe range is still the second one drawn into.
        {"close enemy, strafe range", 10, 10, 10, 0, false, 1.4f, {Sword::ATTACK, Sword::STRAFE_LEFT, Sword::STRAFE_RIGHT}},
        {"every weight", 10, 10, 10, 50, false, 2.0f, {Sword::ATTACK, Sword::IDLE, Sword::STRAFE_LEFT, Sword::STRAFE_RIGHT, Sword::ORBITING}},
        {"always orbit", 0, 10, 0, 100, false, 2.0f, {Sword::ORBITING}},
        {"never orbit", 0, 10, 0, 0, false, 2.0f, {Sword::STRAFE_LEFT, Sword::STRAFE_RIGHT}},
    };
    for (const TTacticCase& c : cases) {
        // Seeding per row keeps its draws independent of the rows before it.
        seedRandom(11);
        setRatios(c.attack, c.strafe, c.idle, c.orbit);
        // Zero is the value that marks the frozen enemy here, and 1 the one that is not.
        enemy.setFrozenTime(c.enemyFrozen ? 0.0f : 1.0f);
        // Distance runs along z from the unit at 10: 1.4 puts the enemy at 11.4, nearer than the
        // band's 1.5, while 2.0 lies inside it.
        enemy.set_position(TPoint(10, 0, 10 + c.enemyDistance));
        const std::vector<int> states = thinkStates(200);
        EXPECT_EQ(std::set<int>(states.begin(), states.end()), c.states) << c.name;
        // The generator alone is reset; the sword keeps the state its last think left. Equal
        // sequences therefore also show that a choice does not hang on the previous tactic.
        seedRandom(11);
        EXPECT_EQ(thinkStates(200), states) << c.name << ": the same seed, the same tactics";
    }
}

TEST_F(SwordTacticsTest, AnIdleSwordsmanStandsForTenSecondsWhenOrderedToAttack)
{
    setRatios(0, 0, 0, 50);
    sword().think();
    ASSERT_EQ(sword().getState(), Sword::IDLE);
    // Cleared so that the 0.7 read below must have been set by attack().
    unit.setRemainingTimeToThink(0.0f);
    sword().attack();
    EXPECT_TRUE(unit.getDestination().enabled);
    EXPECT_FLOAT_EQ(unit.getDestination().time_to_stay, 10.0f);
    EXPECT_EQ(unit.getDestination().loc.distance(unit.get_position()), 0.0f);
    EXPECT_FLOAT_EQ(unit.getRemainingTimeToThink(), 0.7f);
}

TEST_F(SwordTacticsTest, AnOrbitingSwordNeverAttacksAndFallsBackToIdleAfterItsLastStep)
{
    setRatios(0, 10, 0, 100);
    enemy.set_position(TPoint(10, 0, 12));
    seedRandom(3);
    sword().think();
    ASSERT_EQ(sword().getState(), Sword::ORBITING);
    // Rules out an unseen enemy as the reason for canAttack() being false in the loop.
    ASSERT_TRUE(unit.canPerceive(enemy));
    int steps = 0;
    // No think runs in here: asking for the pursuit destination moves the orbit on. The cap of 10
    // ends the loop should the state never change.
    while (sword().getState() == Sword::ORBITING && steps < 10) {
        EXPECT_FALSE(sword().canAttack()) << "in reach, but circling";
        unit.set_position(sword().getPursuitDestination().loc);
        ++steps;
    }
    EXPECT_EQ(sword().getState(), Sword::IDLE);
    EXPECT_LE(steps, 5);
    EXPECT_TRUE(sword().canAttack()) << "back in the band, no longer circling";
}

// A controller under the sword that finds the enemy far when told to.
class CFarSighted : public CUnarmedController {
public:
    // Held by reference, the flag lets the test change the answer after the sword has taken
    // ownership of the controller.
    explicit CFarSighted(bool& far) : far(far) {}
    bool isEnemyFar() const override { return far; }

private:
    bool& far;
};

TEST_F(SwordTacticsTest, TheSwordHandsBackToAParentThatFindsTheEnemyFar)
{
    bool far = false;
    auto parent = std::make_unique<CFarSighted>(far);
    // Taken before the move below empties the unique_ptr.
    CWeaponController* below = parent.get();
    sword().setParent(std::move(parent));
    sword().think();
    ASSERT_EQ(sword().getParent(), below) << "the enemy is near: the sword fights on";
    far = true;
    // This think removes the sword, so the checks go through the unit: the parent is now on top
    // with nothing under it, and still knows its unit and enemy.
    sword().think();
    EXPECT_EQ(unit.getWeaponController(), below);
    EXPECT_EQ(below->getParent(), nullptr);
    EXPECT_EQ(below->getUnit(), &unit);
    EXPECT_EQ(below->getEnemy(), &enemy);
}

} // namespace
