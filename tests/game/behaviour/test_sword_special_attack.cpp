// A swordsman's charge ("sword_fa"): pushed by the sword when the militia's
// lunge allows it, struck once, popped back to the sword.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/army/CombatFixture.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/SwordSpecialAttackController.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

class SwordSpecialAttackTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        seedRandom(9);
        swordsman = &place(blue, 50, 50);
        enemy = &place(red, 50, 58, PI_F);
        swordsman->setEnemy(enemy);
        swordsman->pushWeaponController(std::make_unique<CSwordController>());
        sword = swordsman->getWeaponController();
        sword->setResetFlag(false);
        lunge = swordsman->getModel()->getCoreModel().getAnimationId("lunge");
        ASSERT_GE(lunge, 0);
    }
    std::vector<std::string> chain() const
    {
        std::vector<std::string> names;
        for (CWeaponController* c = swordsman->getWeaponController(); c; c = c->getParent())
            names.push_back(c->getTypeName());
        return names;
    }
    // The sword's think, its special-attack try due now.
    void thinkNow()
    {
        sword->setThinkDelay(0.0f);
        sword->think();
    }

    CUnitInstance* swordsman = nullptr;
    CUnitInstance* enemy = nullptr;
    CWeaponController* sword = nullptr;
    int lunge = -1;
};

TEST_F(SwordSpecialAttackTest, AFarEnemyIsChargedWithTheFirstAttackAnimation)
{
    thinkNow();
    ASSERT_EQ(chain(), (std::vector<std::string>{"sword_fa", "sword"}));
    const auto& charge = static_cast<const CSwordSpecialAttackController&>(*swordsman->getWeaponController());
    EXPECT_EQ(charge.getAttackAnimationId(), lunge);
    EXPECT_FLOAT_EQ(charge.getDistanceToStartAttack(), 2.0f) << "the lunge's third velocity component";
    EXPECT_EQ(charge.getEnemy(), enemy);
}

TEST_F(SwordSpecialAttackTest, ANearEnemyNeedsADesperateAttackTheMilitiaLacks)
{
    enemy->set_position(TPoint(50, 0, 53));
    thinkNow();
    EXPECT_EQ(chain(), std::vector<std::string>{"sword"});
}

// A sword standing over another controller (a bowman's short weapons over
// its bow) fights until it hands back and tries no special attack.
TEST_F(SwordSpecialAttackTest, ASwordOverAnotherControllerTriesNoSpecialAttack)
{
    swordsman->pushWeaponController(std::make_unique<CSwordController>());
    sword = swordsman->getWeaponController();
    ASSERT_EQ(chain(), (std::vector<std::string>{"sword", "sword"}));
    thinkNow();
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword", "sword"}));
}

TEST_F(SwordSpecialAttackTest, TriesComeTenSecondsApart)
{
    sword->setThinkDelay(0.0f);
    enemy->set_position(TPoint(50, 0, 53));
    sword->think();
    enemy->set_position(TPoint(50, 0, 58));
    sword->think();
    EXPECT_EQ(chain(), std::vector<std::string>{"sword"}) << "the next try is 10 s away";
}

TEST_F(SwordSpecialAttackTest, TheChargeStrikesFromItsDistanceOnceAndHandsBackToTheSword)
{
    thinkNow();
    CWeaponController& charge = *swordsman->getWeaponController();
    ASSERT_STREQ(charge.getTypeName(), "sword_fa");
    EXPECT_FALSE(charge.canAttack()) << "8 away";
    const TDestination far = charge.getPursuitDestination();
    EXPECT_LT(far.expiryTime, 0.0f) << "the place is far off";

    enemy->set_position(TPoint(50, 0, 51.9f));
    EXPECT_TRUE(charge.canAttack());
    const TDestination near = charge.getPursuitDestination();
    EXPECT_GT(near.expiryTime, 0.0f) << "close to its place, the unit thinks again soon";

    charge.attack();
    EXPECT_EQ(swordsman->getModel()->getCurrentActionId(), lunge);
    charge.think();
    EXPECT_EQ(chain(), std::vector<std::string>{"sword"});
    EXPECT_EQ(swordsman->getWeaponController(), sword);
}

// An enemy that never comes within the charge's distance (held at a wall, it
// runs on the spot, and its anticipated place lies beyond it) leaves the
// charge unstruck: once its push's think delay has passed the sword fights
// again, instead of the unit standing by its enemy for ever.
TEST_F(SwordSpecialAttackTest, AChargeWithoutAnOpeningHandsBackToTheSword)
{
    float& now = CEngine::instance()->getRenderContext()->gameTime;
    now = 100.0f;
    thinkNow();
    CWeaponController& charge = *swordsman->getWeaponController();
    ASSERT_STREQ(charge.getTypeName(), "sword_fa");
    ASSERT_FALSE(charge.canAttack());
    now += 9.0f;
    charge.think();
    ASSERT_EQ(chain(), (std::vector<std::string>{"sword_fa", "sword"})) << "still looking for its opening";
    now += 1.0f;
    charge.think();
    EXPECT_EQ(chain(), std::vector<std::string>{"sword"});
    EXPECT_EQ(swordsman->getWeaponController(), sword);
}

} // namespace
