// The chain of weapon controllers: replacing, switching and popping, and
// what the unit's status keeps of it.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/XMLAttributes.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/BowController.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/SwordSpecialAttackController.h"
#include "game/items/PropManager.h"

namespace {

// Exercises a unit's stack of weapon controllers, in which the unit points at the head and a
// controller may keep the one it covered as its parent. The fixture registers a unit and its enemy
// under ids 1 and 2, and swordOverBow() builds the two-deep stack that several tests start from.
// The tests then switch, replace or pop the head and read the result through chain(), which walks
// from the head down the parents. The last two go through the saved form instead, cutting up what
// writeStatus() prints and feeding attributes to readWeaponControllerStatus().
const char kWeaponChainProps[] = "<props><one_hand name=\"sword\" min_radius=\"0.5\" max_radius=\"1.5\"/>"
                      "<long_distance name=\"bow\" projectile=\"arrow\"/><projectile name=\"arrow\"/></props>";

// A swordsman whose long weapon set is a bow, and its enemy, both in the army
// manager's table.
class WeaponChainTest : public GameFixture {
protected:
    // The net ids match the table slots, 1 for the unit and 2 for the enemy, so an id in a saved
    // status can be turned back into the same unit. The two stand on different sides before the
    // enemy is set, and the final assertion stops the test early if the unit did not take it.
    void SetUp() override
    {
        GameFixture::SetUp();
        std::istringstream props(kWeaponChainProps);
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        CUnitStats& stats = *unit.getStats();
        stats.shortWeaponSet = "sword";
        stats.longWeaponSet = "bow";
        unit.setNetId(1);
        enemy.setNetId(2);
        army().setUnit(1, &unit);
        army().setUnit(2, &enemy);
        unit.setSide(0);
        enemy.setSide(1);
        unit.setEnemy(&enemy);
        ASSERT_EQ(unit.getEnemy(), &enemy);
    }
    void TearDown() override
    {
        // The table holds plain pointers to units that are members of this fixture. They are taken
        // out while the game still stands, before the base tears it down.
        army().setUnit(1, nullptr);
        army().setUnit(2, nullptr);
        GameFixture::TearDown();
    }
    CArmyManager& army() { return *game->getArmyManager(); }

    // The type names from the head down.
    std::vector<std::string> chain()
    {
        std::vector<std::string> names;
        // A controller without a parent ends the walk, and a unit with no controller gives an
        // empty list.
        for (CWeaponController* c = unit.getWeaponController(); c; c = c->getParent())
            names.push_back(c->getTypeName());
        return names;
    }
    // The sword taken up over the bow, which stays under it.
    void swordOverBow()
    {
        unit.equip_weapon_set(CCoreUnit::LONG_WEAPON_SET);
        ASSERT_EQ(chain(), std::vector<std::string>{"bow"});
        // With false the bow is kept as the parent of the new sword; true would drop it.
        unit.getWeaponController()->switchWeaponSet(CCoreUnit::SHORT_WEAPON_SET, false);
        ASSERT_EQ(chain(), (std::vector<std::string>{"sword", "bow"}));
    }
    // The unit's status elements of its controllers, in the order written.
    std::vector<std::string> savedControllers()
    {
        std::ostringstream status;
        unit.writeStatus(status);
        const std::string text = status.str();
        std::vector<std::string> elements;
        // An element is cut just before its closing mark, so a later search for an attribute
        // cannot run on into the next controller. Searching again from one character past the last
        // match keeps the loop moving forward.
        for (size_t at = text.find("<weapon_controller"); at != std::string::npos;
             at = text.find("<weapon_controller", at + 1))
            elements.push_back(text.substr(at, text.find("/>", at) - at));
        return elements;
    }

    CUnitInstance unit;
    CUnitInstance enemy;
};

TEST_F(WeaponChainTest, ASwitchOfWeaponSetKeepsTheControllerUnderTheNewOneUnlessItDropsTheChain)
{
    swordOverBow();
    EXPECT_EQ(unit.getWeaponController()->getUnit(), &unit);
    EXPECT_EQ(unit.getWeaponController()->getEnemy(), &enemy);
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::SHORT_WEAPON_SET);

    // Comparing the whole chain matters here: a new bow laid over the old pair would also have a
    // bow at its head, but would list three names.
    unit.getWeaponController()->switchWeaponSet(CCoreUnit::LONG_WEAPON_SET, true);
    EXPECT_EQ(chain(), std::vector<std::string>{"bow"}) << "the sword and the old bow under it went";
}

TEST_F(WeaponChainTest, ReplaceByKeepsThisControllerAsTheParentOrDropsItWithItsChain)
{
    swordOverBow();
    CWeaponController* sword = unit.getWeaponController();
    // The chain owns the sword as a parent from here on, which is why the plain pointer can still
    // be compared afterwards.
    sword->replaceBy(std::make_unique<CSwordSpecialAttackController>(3, 2.0f), false);
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword_fa", "sword", "bow"}));
    EXPECT_EQ(unit.getWeaponController()->getParent(), sword);
    EXPECT_EQ(unit.getWeaponController()->getEnemy(), &enemy);

    // The sword hands back to the bow under it: the bow object itself comes
    // back, and the sword goes.
    unit.getWeaponController()->popToParent();
    ASSERT_EQ(chain(), (std::vector<std::string>{"sword", "bow"}));
    CWeaponController* bow = unit.getWeaponController()->getParent();
    // takeParent() detaches the bow from the sword before replaceBy() drops the sword with
    // whatever it still holds. Without that step the bow would go with it.
    unit.getWeaponController()->replaceBy(unit.getWeaponController()->takeParent(), true);
    EXPECT_EQ(chain(), std::vector<std::string>{"bow"});
    EXPECT_EQ(unit.getWeaponController(), bow);
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET) << "the bow's set is taken up";
}

TEST_F(WeaponChainTest, PoppingBringsTheParentBackAsTheHeadAskingToBeReplaced)
{
    swordOverBow();
    CWeaponController* sword = unit.getWeaponController();
    sword->replaceBy(std::make_unique<CSwordSpecialAttackController>(3, 2.0f), false);
    // Clearing the flag first means that the true found at the end was set by the pop.
    sword->setResetFlag(false);
    unit.getWeaponController()->popToParent();
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword", "bow"}));
    EXPECT_EQ(unit.getWeaponController(), sword);
    EXPECT_TRUE(sword->getResetFlag());
}

TEST_F(WeaponChainTest, PoppingWithoutAParentOnlyAsksToBeReplaced)
{
    unit.equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
    CWeaponController* sword = unit.getWeaponController();
    sword->setResetFlag(false);
    sword->popToParent();
    // With nothing to hand back to, the controller stays in place as the head, and the flag is the
    // one trace the pop leaves.
    EXPECT_EQ(unit.getWeaponController(), sword);
    EXPECT_EQ(chain(), std::vector<std::string>{"sword"});
    EXPECT_TRUE(sword->getResetFlag());
}

TEST_F(WeaponChainTest, SavingSwordOverBowWritesTheBowFirstThenTheSwordNamingItsParent)
{
    swordOverBow();
    const std::vector<std::string> elements = savedControllers();
    // Parents are written before the controllers above them, so the bow is already in the text
    // when the sword refers to it by type. The bow, having nothing under it, carries no parent
    // attribute.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_NE(elements[0].find("type=\"bow\""), std::string::npos) << elements[0];
    EXPECT_EQ(elements[0].find("parent="), std::string::npos) << elements[0];
    EXPECT_NE(elements[1].find("type=\"sword\""), std::string::npos) << elements[1];
    EXPECT_NE(elements[1].find("parent=\"bow\""), std::string::npos) << elements[1];
    EXPECT_NE(elements[1].find("enemy=\"2\""), std::string::npos) << elements[1];

    unit.setEnemy(nullptr);
    EXPECT_EQ(savedControllers()[1].find("enemy="), std::string::npos) << "no enemy, no attribute";
}

// One enemy attribute as it might stand in a saved status. A null attribute means it is left out
// altogether, and an expected id of -1 means that no enemy results.
struct TEnemyCase {
    const char* enemyAttribute;
    int expectedEnemyId;
};

TEST_F(WeaponChainTest, LoadingNamesTheEnemyByIdWithoutCountingItsAttackers)
{
    unit.equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
    CWeaponController& sword = *unit.getWeaponController();
    const int attackers = enemy.getAttackersCount();
    const TEnemyCase cases[] = {
        {"-1", -1},
        {"2", 2},
        {"77", -1},
        {nullptr, -1},
    };
    for (const TEnemyCase& c : cases) {
        // The enemy is put back before each case, so ending with none proves that the load cleared
        // it. Id 77 has no unit in the table and gives none, just like -1 and a missing attribute.
        sword.setEnemy(&enemy);
        CXMLAttributes attributes;
        attributes.setString("type", "sword");
        if (c.enemyAttribute)
            attributes.setString("enemy", c.enemyAttribute);
        unit.readWeaponControllerStatus(attributes);
        const CUnitInstance* loaded = sword.getEnemy();
        EXPECT_EQ(loaded ? loaded->get_net_id() : -1, c.expectedEnemyId) << (c.enemyAttribute ? c.enemyAttribute : "none");
        EXPECT_EQ(enemy.getAttackersCount(), attackers);
    }
}

} // namespace
