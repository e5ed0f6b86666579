// Melee hit detection: a swing's blade swept through real militia bodies.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/army/CombatFixture.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/UnitDirector.h"
#include "game/items/PropManager.h"
#include "models/skinned/ModelInstance.h"

namespace {

// A sword whose blades the test moves: the right one stands upright at the
// point, the left one a little behind it.
class CScriptedSword : public CSwordController {
public:
    TPoint bladeAt;

protected:
    bool getBlade(int hand, TPoint& base, TPoint& tip) const override
    {
        const TPoint offset(0.0f, 0.0f, hand == 0 ? 0.0f : -0.2f);
        base = bladeAt + offset + TPoint(0.0f, 0.2f, 0.0f);
        tip = bladeAt + offset + TPoint(0.0f, 1.8f, 0.0f);
        return true;
    }
};

// A blue swordsman facing two red soldiers and a blue one standing in a row
// across its front.
class MeleeSwingTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        seedRandom(5);
        attacker = &place(blue, 50, 50);
        friendly = &place(blue, 48.5f, 51.5f);
        first = &place(red, 50, 51.5f, PI_F);
        second = &place(red, 51.5f, 51.5f, PI_F);
        // Posed bodies, before anyone fights.
        for (CUnitInstance* unit : {attacker, friendly, first, second})
            unit->getBody()->update(0.0f);
        attacker->getStats()->attack = 30.0f;
        attacker->setEnemy(first);
        auto controller = std::make_unique<CScriptedSword>();
        sword = controller.get();
        attacker->pushWeaponController(std::move(controller));
        ASSERT_EQ(attacker->getWeaponController(), sword);
    }
    // Starts the swing and plays its action into the hit window.
    void swingIntoHitWindow()
    {
        sword->startAttack(0);
        CModelInstance& body = *attacker->getBody();
        ASSERT_TRUE(body.isActionPlaying()) << "fight plays an attack";
        for (int frame = 0; frame < 100 && !body.isActionInRange(); ++frame)
            body.update(0.02f);
        ASSERT_TRUE(body.isActionInRange());
    }
    // Sweeps the blade along the row from x to x, a frame a quarter step.
    void sweep(float fromX, float toX)
    {
        const float step = fromX < toX ? 0.25f : -0.25f;
        for (float x = fromX; (step > 0 ? x <= toX : x >= toX); x += step) {
            sword->bladeAt = TPoint(x, 0.0f, 51.5f);
            sword->updateAttack(0.02f);
        }
    }
    bool isCandidate(const CUnitInstance* unit) const
    {
        const std::vector<CUnitInstance*>& candidates = sword->getCandidates();
        return std::find(candidates.begin(), candidates.end(), unit) != candidates.end();
    }

    CUnitInstance* attacker = nullptr;
    CUnitInstance* friendly = nullptr;
    CUnitInstance* first = nullptr;
    CUnitInstance* second = nullptr;
    CScriptedSword* sword = nullptr;
};

TEST_F(MeleeSwingTest, ASweepHitsEachEnemyOnceAndSparesFriends)
{
    swingIntoHitWindow();
    for (CUnitInstance* unit : {friendly, first, second})
        EXPECT_TRUE(isCandidate(unit)) << unit->get_net_id();
    EXPECT_FALSE(isCandidate(attacker));

    sweep(47.0f, 53.0f);
    const float firstLife = first->getLife(), secondLife = second->getLife();
    EXPECT_LT(firstLife, 100.0f);
    EXPECT_LT(secondLife, 100.0f);
    EXPECT_FLOAT_EQ(friendly->getLife(), 100.0f);
    EXPECT_FALSE(isCandidate(first));
    EXPECT_FALSE(isCandidate(second));
    EXPECT_TRUE(isCandidate(friendly)) << "a friend stays in the list, untouched";

    // Back and forth again, both hands through both bodies: no second hit.
    sweep(53.0f, 47.0f);
    sweep(47.0f, 53.0f);
    EXPECT_FLOAT_EQ(first->getLife(), firstLife);
    EXPECT_FLOAT_EQ(second->getLife(), secondLife);

    // The blow stopped the attacker's time for a moment.
    sequencer().update(0.01f);
    EXPECT_LT(attacker->getFrozenTime(), 1.0f);
}

TEST_F(MeleeSwingTest, NothingIsHitOutsideTheHitWindow)
{
    sword->startAttack(0);
    ASSERT_FALSE(attacker->getBody()->isActionInRange());
    sweep(47.0f, 53.0f);
    EXPECT_FLOAT_EQ(first->getLife(), 100.0f);
    EXPECT_FLOAT_EQ(second->getLife(), 100.0f);
}

TEST_F(MeleeSwingTest, AUnitThatWalksFarDuringItsSwingGathersAgainWhereItIs)
{
    CUnitInstance& far = place(red, 80, 50);
    swingIntoHitWindow();
    const float gathered = std::sqrt(sword->getRegatherDistanceSquared());
    EXPECT_FALSE(isCandidate(&far));

    attacker->set_position(TPoint(50 + gathered - 0.1f, 0, 50));
    sweep(90.0f, 90.0f);
    EXPECT_FALSE(isCandidate(&far)) << "still within the gathering";
    EXPECT_EQ(sword->getGatherCentre().x, 50.0f);

    attacker->set_position(TPoint(78, 0, 50));
    sweep(90.0f, 90.0f);
    EXPECT_TRUE(isCandidate(&far));
    EXPECT_FALSE(isCandidate(first));
    EXPECT_EQ(sword->getGatherCentre().x, 78.0f);
}

} // namespace

namespace {

// A real sword in a militia's hand, swung by the frame loop at a foe in reach.
class RealSwordSwingTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
        seedRandom(2);
        attacker = &place(blue, 50, 50);
        foe = &place(red, 50, 51.0f, PI_F);
        for (CUnitInstance* unit : {attacker, foe})
            unit->set_director(CUnitDirector::SLAVE);
        ASSERT_TRUE(attacker->request_change_weapon("sword"));
        attacker->getStats()->attack = 30.0f;
        attacker->setEnemy(foe);
        run(0.1f);
    }

    CUnitInstance* attacker = nullptr;
    CUnitInstance* foe = nullptr;
};

TEST_F(RealSwordSwingTest, TheBladeOfASwingStrikesTheFoeOnce)
{
    CWeaponController& sword = *attacker->getWeaponController();
    ASSERT_STREQ(sword.getTypeName(), "sword");
    sword.startAttack(0);
    ASSERT_TRUE(attacker->isAttacking());
    int hits = 0;
    float life = foe->getLife();
    for (int frame = 0; frame < 100 && attacker->isAttacking(); ++frame) {
        for (CUnitInstance* unit : {attacker, foe})
            unit->update(0.02f);
        sequencer().update(0.02f);
        if (foe->getLife() < life)
            ++hits;
        life = foe->getLife();
    }
    EXPECT_EQ(hits, 1);
}

} // namespace
