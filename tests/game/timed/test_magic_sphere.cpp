// The magic shield's particle sphere, and a spell's magic ending the cast of
// its owner.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/army/CombatFixture.h"
#include "game/timed/TimedMagic.h"
#include "game/timed/TimedMagicSphere.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/Behaviour.h"

namespace {

// Wizards of the game's characters with the game's particle systems.
class MagicSphereTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        // A fatal failure here keeps the test body from running, so no test goes on without the
        // particle systems it names.
        ASSERT_TRUE(particles().load("data/effects/particle_systems.xml"));
        wizard = makeCore("wizard", 1);
        wizard.meshName = "wizard";
    }
    CParticleManager& particles() { return *CEngine::instance()->getParticles(); }
    float shieldOf(CUnitInstance& unit) { return unit.getStats()->magicShieldRadius; }

    CCoreUnit wizard;
};

} // namespace

TEST_F(MagicSphereTest, TheSphereSizeIsTheShieldUntilItsTimeIsOver)
{
    CUnitInstance& caster = place(blue, wizard, 10, 10);
    // The shield is preset to 3 so that the 0 checked after adding the action can only come from
    // the new sphere taking the value over.
    caster.getStats()->magicShieldRadius = 3.0f;
    sequencer().addAction(std::make_unique<CTimedMagicSphere>(caster, 1.0f, "magic_burst", &particles()), 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(shieldOf(caster), 0.0f) << "a new sphere starts from nothing";
    run(0.5f);
    EXPECT_GT(shieldOf(caster), 0.0f);
    EXPECT_TRUE(caster.getStats()->hasMagicShield());
    // The two runs add up to 2.5, past the action's 2.0, so this step covers the end of the
    // sphere.
    run(2.0f);
    EXPECT_FLOAT_EQ(shieldOf(caster), 0.0f) << "its end takes the shield away";
}

TEST_F(MagicSphereTest, ANewShieldOrTheUnitLeavingEndsTheSphere)
{
    CUnitInstance& caster = place(blue, wizard, 10, 10);
    CUnitInstance& other = place(blue, wizard, 20, 10);
    // The sphere is given 10.0 but runs only 0.5 a pass, so its time running out cannot explain
    // the 0. The second pass reuses the caster and needs the first to have ended its sphere.
    for (const int code : {int(CTimedAction::REMOVE_MAGIC_SHIELD), int(CTimedAction::REMOVE_UNIT_LEFT_GAME)}) {
        sequencer().addAction(std::make_unique<CTimedMagicSphere>(caster, 1.0f, "magic_burst", &particles()), 10.0f, 0.0f);
        run(0.5f);
        // A removal has to match the unit's net id as well as the code, so the other wizard's id
        // leaves this sphere growing.
        sequencer().removeActionsMatching(code, other.get_net_id());
        EXPECT_GT(shieldOf(caster), 0.0f) << code << ": another unit's removal";
        sequencer().removeActionsMatching(code, caster.get_net_id());
        EXPECT_FLOAT_EQ(shieldOf(caster), 0.0f) << code;
    }
}

TEST_F(MagicSphereTest, AnUnknownParticleSystemGivesNoSphereAndNoShield)
{
    CUnitInstance& caster = place(blue, wizard, 10, 10);
    CWarningRecorder warnings;
    sequencer().addAction(std::make_unique<CTimedMagicSphere>(caster, 1.0f, "no_such_sphere", &particles()), 2.0f, 0.0f);
    EXPECT_TRUE(warnings.any("Particle systems 'no_such_sphere' is missing"));
    // Half of the action's 2.0 has passed here, so the shield is 0 because no sphere was made, not
    // because one expired.
    run(1.0f);
    EXPECT_FLOAT_EQ(shieldOf(caster), 0.0f);
}

TEST_F(MagicSphereTest, AMagicEndingStopsItsOwnerOnlyWhileItStillCasts)
{
    // The spell calls its script functions by name, so empty ones are defined to keep script
    // effects out of the result.
    scripter().execute("function quiet_start(kps) end function quiet_hit(unit, kps, index) end", "spell");
    struct TCase {
        int behaviour;
        bool attackingAfter;
    };
    // Both behaviours count as attacking beforehand, as the assertion in the loop checks. The
    // magic's end must change that for AFTER_SHOOT and leave LOADING_SHOOT alone.
    for (const TCase& c : {TCase{CBehaviour::AFTER_SHOOT, false}, TCase{CBehaviour::LOADING_SHOOT, true}}) {
        CUnitInstance& caster = place(blue, wizard, 10, 10);
        caster.change_to_behaviour(c.behaviour);
        ASSERT_TRUE(caster.isAttacking());
        sequencer().addAction(std::make_unique<CTimedMagic>(0, TPoint(12, 0, 10), 10.0f, &caster, "quiet_start", "quiet_hit"),
                              0.5f, 0.0f);
        // One step of 1.0 already passes the magic's 0.5; the short second step gives the
        // sequencer another update before the caster is checked.
        sequencer().update(1.0f);
        sequencer().update(0.1f);
        EXPECT_EQ(caster.isAttacking(), c.attackingAfter) << c.behaviour;
    }
}
