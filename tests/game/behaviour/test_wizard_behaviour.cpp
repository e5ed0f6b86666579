// The wizard's weapon controller: the hook that lets scripts choose its
// spells, the range it casts from, the invocation, the cast and what a
// refused or missing spell does, close combat, a held spell, the spell cut
// sent to the clients, and what it saves.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"
#include "game/GameFixture.h"
#include "game/army/CombatFixture.h"
#include "game/army/VehicleLink.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WizardBehaviour.h"
#include "game/combat/MagicManager.h"
#include "game/items/PropManager.h"
#include "game/level/MissionManager.h"
#include "models/effects/AnimEffectManager.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "net/NetSession.h"

namespace {

using W = CWizardBehaviour;

// Follows a wizard's controller through a cast: a timed hook queues a script call, the script
// picks a spell or close combat, the controller finds its place in range, charges, then takes the
// mana and queues the spell's function. The tests act on it from two ends, through Lua calls on
// the unit and through direct calls such as think() and updateShot(). Game time stands still
// unless a test adds to `now`, and queued scripts wait until something runs the queue. A test
// therefore moves `now` before it expects a charge to end, and looks at queued() before ran(),
// because ran() empties the queue.
constexpr const char* kWizardMagic =
    "<magic><spells model=\"wizard\" min_orbit_radius=\"4\" max_orbit_radius=\"7\" min_radius=\"6\" max_radius=\"22\">"
    "<spell name=\"bolt\" animation_name=\"cast_low\" mana_cost=\"25\" bots_recovery_time=\"3\" "
    "invocation_time_multiplier=\"0.5\"/>"
    "<spell name=\"beam\" animation_name=\"cast_high\" mana_cost=\"10\" keeps_camera_aligned=\"1\"/>"
    "</spells></magic>";

// A session that reports itself as a client, for checking that a spell cut on that side sends
// nothing.
class CWizardBehaviourClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

// A wizard (mana 50, its staff in hand) of the blue side facing a red
// soldier, on a game clock the test drives, with the spells' Lua functions
// and the wizard's hook noting what ran.
class WizardBehaviourTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        // The clock reads `now` through this fixture at each call, so adding to the field moves
        // game time without any waiting.
        game->getMissionManager()->setClock([this] { return now; });
        std::istringstream props("<props><two_hands name=\"staff\" min_radius=\"0.6\" max_radius=\"1.9\"/></props>");
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        std::istringstream magic(kWizardMagic);
        ASSERT_TRUE(game->getMagicManager()->parse(magic, "magic"));
        // Each function adds a line with its name and the unit's net id to the Lua table `ran`.
        // The spell functions bear the names used in the magic table, since a cast queues a call
        // to the function named after the spell.
        scripter().execute("ran = {} "
                           "function on_wizard_wizard_thinks(u) ran[#ran + 1] = 'thinks ' .. u:get_net_id() end "
                           "function bolt(u) ran[#ran + 1] = 'bolt ' .. u:get_net_id() end "
                           "function beam(u) ran[#ran + 1] = 'beam ' .. u:get_net_id() end",
                           "wizard");
        wizardCore = makeCore("wizard", 1);
        wizardCore.meshName = "wizard";
        // The stats are changed in a copy, then handed back along with the prop manager, which has
        // parsed the staff above.
        CUnitStats stats = wizardCore.getDefaultStats();
        stats.shortWeaponSet = "staff";
        stats.currentWeaponSet = CCoreUnit::SHORT_WEAPON_SET;
        wizardCore.setStats(stats, game->getPropManager());
    }
    void TearDown() override
    {
        game->getMagicManager()->clear();
        // The clock function captures this fixture, so it is taken away before the fixture goes.
        game->getMissionManager()->setClock(nullptr);
        CombatFixture::TearDown();
    }

    // The wizard (id 0) and its enemy (id 1) `distance` apart along z.
    CUnitInstance& placeWizardAndEnemy(float distance)
    {
        // The wizard is placed before its enemy, and the scripts in the tests rely on that order
        // when they ask for units 0 and 1.
        CUnitInstance& wizard = place(blue, wizardCore, 50, 10);
        CUnitInstance& enemy = place(red, 50, 10 + distance);
        wizard.resetWeaponController();
        EXPECT_STREQ(wizard.getWeaponController()->getTypeName(), "magic");
        wizard.setEnemy(&enemy);
        // Whatever was queued while the units were set up is dropped, so that queued() shows just
        // what the test itself causes.
        scripter().clearQueue();
        return wizard;
    }
    // The cast is unchecked: the unit must hold a wizard's controller, which placeWizardAndEnemy()
    // has tested by its type name. The reference is good for as long as the unit keeps that
    // controller.
    W& wizardOf(CUnitInstance& unit) { return static_cast<W&>(*unit.getWeaponController()); }
    // Runs the waiting scripts first, then joins everything noted since the start of the test. The
    // Lua table is not emptied between calls, so a second call returns the earlier entries too.
    std::string ran()
    {
        scripter().runQueuedScripts();
        return scripter().evaluate("return table.concat(ran, ',')", "ran");
    }
    // Looks at the waiting scripts without running them.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> codes;
        for (const TQueuedScript& entry : game->getScripter()->getQueue())
            codes.push_back(entry.code);
        return codes;
    }
    bool run(const std::string& code) { return scripter().runString(code, "test"); }
    size_t sentSoFar() const { return game->getSession()->getOutput(CNetSession::kStreamChannel).size(); }
    // Returns what was added to the stream after an earlier sentSoFar(), which must have been
    // taken from the same session.
    std::vector<uint8_t> sentSince(size_t from) const
    {
        const std::vector<uint8_t>& stream = game->getSession()->getOutput(CNetSession::kStreamChannel);
        return std::vector<uint8_t>(stream.begin() + long(from), stream.end());
    }

    float now = 100.0f;
    CCoreUnit wizardCore;
};

} // namespace

TEST_F(WizardBehaviourTest, TheHookIsQueuedForTheNextFrameEveryTenSeconds)
{
    CUnitInstance& wizard = placeWizardAndEnemy(10);
    W& magic = wizardOf(wizard);
    // A delay of zero makes the hook due at the present time.
    magic.setThinkDelay(0.0f);
    magic.think();
    EXPECT_EQ(queued(), std::vector<std::string>{"on_wizard_wizard_thinks(get_unit_by_id(0))"});
    EXPECT_EQ(scripter().evaluate("return #ran", "ran"), "0") << "not run inside the update";
    EXPECT_EQ(ran(), "thinks 0");
    // The first hook came at 100, so the next is due at 110. At 109 nothing is queued, and at
    // exactly 110 it is, the due moment itself being included.
    now += 9.0f;
    magic.think();
    EXPECT_TRUE(queued().empty()) << "ten seconds between hooks";
    now += 1.0f;
    magic.think();
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(WizardBehaviourTest, ARidingWizardRaisesNoHookButStillWaits)
{
    CUnitInstance& wizard = placeWizardAndEnemy(10);
    W& magic = wizardOf(wizard);
    CVehicleLink seat;
    // The seat is a local object that ends with this test, while the wizard belongs to the
    // fixture. It is unlinked again so that the wizard is not left pointing at it.
    wizard.setVehicleLink(&seat);
    magic.setThinkDelay(0.0f);
    magic.think();
    wizard.setVehicleLink(nullptr);
    EXPECT_TRUE(queued().empty());
    // The waiting time is renewed even though no hook was raised, so a wizard who gets off does
    // not think at once but at the end of the period.
    EXPECT_FLOAT_EQ(magic.getNextThinkTime(), now + W::kThinkPeriod);
}

TEST_F(WizardBehaviourTest, ScriptsChooseTheSpellItsRangeAndTarget)
{
    // One script call, written as the method part that follows the wizard, with the spell and
    // casting range it should leave behind.
    struct TCase {
        const char* call;
        const char* spell;
        float minimum, maximum;
    };
    // The bolt brings its range of 6 to 22 from the magic table. The table has no nova, yet the
    // name is still taken, with the default range. The call that aims at a point has to stay last,
    // because the checks after the loop read the target it leaves.
    const TCase cases[] = {
        {"launch_spell('bolt', get_unit_by_id(1))", "bolt", 6.0f, 22.0f},
        {"launch_spell('nova', get_unit_by_id(1))", "nova", W::kDefaultMinRadius, W::kDefaultMaxRadius},
        {"launch_spell('bolt', TPoint(60, 0, 10))", "bolt", 6.0f, 22.0f},
    };
    CUnitInstance& wizard = placeWizardAndEnemy(10);
    W& magic = wizardOf(wizard);
    for (const TCase& c : cases) {
        ASSERT_TRUE(run(std::string("get_unit_by_id(0):") + c.call)) << c.call;
        EXPECT_EQ(magic.getSpellName(), c.spell) << c.call;
        EXPECT_EQ(magic.getCurrentAction(), W::LAUNCH_SPELL);
        EXPECT_FLOAT_EQ(magic.getMinimumReach(), c.minimum) << c.call;
        EXPECT_FLOAT_EQ(magic.getMaximumReach(), c.maximum) << c.call;
    }
    EXPECT_EQ(magic.getTargetObject(), nullptr) << "the point has no target unit";
    EXPECT_EQ(scripter().evaluate("local p = get_unit_by_id(0):get_target_point() return p.x .. ' ' .. p.z", "p"), "60 10");
    // The refused call leaves the bolt from the last case in place.
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('', get_unit_by_id(1))"));
    EXPECT_EQ(magic.getSpellName(), "bolt") << "an empty name chooses nothing";
    ASSERT_TRUE(run("get_unit_by_id(0):close_combat()"));
    EXPECT_EQ(magic.getCurrentAction(), W::CLOSE_COMBAT);
    // Close combat replaces the spell's range, so the 6 to 22 of the bolt no longer applies.
    EXPECT_FLOAT_EQ(magic.getMinimumReach(), W::kCloseCombatMinReach);
    EXPECT_FLOAT_EQ(magic.getMaximumReach(), W::kCloseCombatMaxReach);
    ASSERT_TRUE(run("get_unit_by_id(1):launch_spell('bolt', get_unit_by_id(0)) get_unit_by_id(1):close_combat()"))
        << "a soldier has no wizard's controller: nothing happens";
}

TEST_F(WizardBehaviourTest, TheWizardWalksToTheMiddleOfTheRangeAndAttacksWithinIt)
{
    CUnitInstance& wizard = placeWizardAndEnemy(30);
    W& magic = wizardOf(wizard);
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('bolt', get_unit_by_id(1))"));
    EXPECT_FALSE(magic.canAttack()) << "30 is beyond 22";
    // The enemy stands at z 40 and the wizard at z 10. The middle of the range is (6 + 22) / 2 =
    // 14, which puts the destination at z 26, on the wizard's side of the target.
    const TDestination destination = magic.getPursuitDestination();
    EXPECT_TRUE(destination.enabled);
    EXPECT_EQ(destination.yaw_type, TDestination::USE_DEST_YAW);
    EXPECT_NEAR(destination.loc.x, 50.0f, 1e-4f);
    EXPECT_NEAR(destination.loc.z, 40.0f - 14.0f, 1e-4f) << "halfway between 6 and 22 from the target";
    EXPECT_NEAR(destination.yaw, 0.0f, 1e-4f) << "facing the target along +z";
    // canAttack() measures from the present position at each call, so moving the unit is enough to
    // change the answer.
    wizard.set_position(destination.loc);
    EXPECT_TRUE(magic.canAttack());
    wizard.set_position(TPoint(50, 0, 37));
    EXPECT_FALSE(magic.canAttack()) << "3 is within 6";
}

TEST_F(WizardBehaviourTest, TheInvocationChargesThenTheSpellIsPaidAndRunsNextFrame)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    // Forcing the launch starts the invocation straight away, without waiting for the controller
    // to decide on an attack.
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('bolt', get_unit_by_id(1)) get_unit_by_id(0):force_to_launch_spell()"));
    EXPECT_EQ(magic.getState(), W::CHARGING);
    EXPECT_TRUE(magic.getActionFlag());
    ASSERT_NE(wizard.getCurrentBehaviour(), nullptr);
    EXPECT_EQ(wizard.getCurrentBehaviour()->behaviourId, CBehaviour::LOADING_SHOOT);
    // The invocation lasts 1.2 s: 0.9 of it, halved by the spell's factor.
    EXPECT_NEAR(magic.getRecoveryEnd(), now + 0.54f, 1e-3f);
    magic.updateShot();
    EXPECT_EQ(magic.getState(), W::CHARGING) << "still recovering";
    // 0.6 seconds is just past the recovery of 0.54, so this update releases the spell where the
    // one before it could not.
    now += 0.6f;
    magic.updateShot();
    EXPECT_NE(magic.getState(), W::CHARGING);
    // The wizard starts with 50 mana and the bolt costs 25. The price is taken at the release, not
    // when the spell is chosen or the invocation begins.
    EXPECT_FLOAT_EQ(wizard.getMana(), 25.0f);
    EXPECT_EQ(magic.getSpellName(), "") << "a spell is cast once";
    EXPECT_FALSE(magic.getActionFlag());
    EXPECT_EQ(wizard.getCurrentBehaviour()->behaviourId, CBehaviour::AFTER_SHOOT);
    EXPECT_EQ(queued(), std::vector<std::string>{"bolt(get_unit_by_id(0))"});
    EXPECT_EQ(ran(), "bolt 0");
    // This recovery is separate from that of the invocation: it starts at the cast and lasts the 3
    // seconds the table gives the bolt. Once the clock has moved by exactly that much, the wizard
    // counts as recovered.
    EXPECT_FLOAT_EQ(magic.getCastRecoveryEnd(), now + 3.0f);
    EXPECT_EQ(scripter().evaluate("return tostring(get_unit_by_id(0):has_recovered_from_last_spell())", "r"), "false");
    now += 3.0f;
    EXPECT_EQ(scripter().evaluate("return tostring(get_unit_by_id(0):has_recovered_from_last_spell())", "r"), "true");
}

// A frame that steps past the invocation's end before its recovery has
// passed still casts the spell.
TEST_F(WizardBehaviourTest, AnInvocationThatEndsBeforeItsRecoveryReleasesTheSpell)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('bolt', get_unit_by_id(1)) get_unit_by_id(0):force_to_launch_spell()"));
    // A tenth of a second is well short of the 0.54 the recovery takes, so the first update has to
    // leave the charge alone.
    now += 0.1f;
    magic.updateShot();
    ASSERT_EQ(magic.getState(), W::CHARGING) << "still recovering";
    // This moves the animation on by 2 seconds, past the 1.2 of the invocation, while the game
    // clock stays where it was. The recovery is therefore still running, and the release that
    // follows comes from the end of the animation.
    wizard.getBody()->update(2.0f);
    ASSERT_FALSE(wizard.getBody()->isActionPlaying()) << "the invocation ended";
    magic.updateShot();
    EXPECT_FLOAT_EQ(wizard.getMana(), 25.0f);
    EXPECT_EQ(ran(), "bolt 0");
}

TEST_F(WizardBehaviourTest, ARefusedSpellCastsNothingAndNoSpellFails)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    // Leaves 10 mana of the 50, too little for the bolt's 25.
    wizard.consume_mana(40.0f);
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('bolt', get_unit_by_id(1)) get_unit_by_id(0):force_to_launch_spell()"));
    now += 5.0f;
    magic.updateShot();
    EXPECT_FLOAT_EQ(wizard.getMana(), 10.0f);
    EXPECT_TRUE(queued().empty());
    // The choice is dropped along with the refused cast, so the wizard does not try the same spell
    // again by himself.
    EXPECT_EQ(magic.getSpellName(), "");
    EXPECT_EQ(wizard.getCurrentBehaviour()->behaviourId, CBehaviour::ON_DESTINATION);

    // Ends the first attempt, so that the second charge starts afresh. No spell is chosen any
    // more, and charging begins all the same; the lack shows up at the release.
    wizard.stopAttack();
    ASSERT_TRUE(run("get_unit_by_id(0):force_to_launch_spell()"));
    EXPECT_EQ(magic.getState(), W::CHARGING) << "charging with no spell chosen";
    now += 5.0f;
    magic.updateShot();
    EXPECT_NE(magic.getState(), W::CHARGING);
    EXPECT_TRUE(queued().empty()) << "the spell fails";
}

TEST_F(WizardBehaviourTest, AHeldSpellKeepsTheWizardUntilItsAimIsReleased)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    // Of the two spells in the table, the beam alone has keeps_camera_aligned set.
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('beam', get_unit_by_id(1)) get_unit_by_id(0):force_to_launch_spell()"));
    now += 5.0f;
    magic.updateShot();
    ASSERT_EQ(magic.getState(), W::CAST_HELD);
    EXPECT_TRUE(magic.getActionFlag()) << "busy while the spell is held";
    EXPECT_TRUE(magic.hasTargetPoint());
    // A further update does not end the hold, which lasts until the attack is stopped.
    magic.updateShot();
    EXPECT_EQ(magic.getState(), W::CAST_HELD);
    // Measured right before the release, so that the bytes compared below are those sent by
    // onAttackStopped().
    const size_t before = sentSoFar();
    magic.onAttackStopped();
    EXPECT_EQ(magic.getState(), W::CAST_READY);
    EXPECT_FALSE(magic.hasTargetPoint()) << "released";
    // The whole remainder of the stream is compared, so an extra or repeated message would fail as
    // well.
    std::vector<uint8_t> expected = {0x35, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(sentSince(before), expected) << "the clients cut the same spell";
}

TEST_F(WizardBehaviourTest, ANetworkClientCutsItsSpellWithoutTellingAnyone)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    game->setSession(new CWizardBehaviourClientSession());
    // The length is read after the session has been exchanged, because sentSoFar() looks at the
    // session the game holds at that moment.
    const size_t before = sentSoFar();
    wizardOf(wizard).onAttackStopped();
    EXPECT_EQ(sentSoFar(), before);
}

// Nearer than the staff's band the wizard strikes only an enemy that is after
// him: backing off to the band, he would be followed step for step.
TEST_F(WizardBehaviourTest, CloseCombatCirclesAtTheTablesOrbitAndStrikesAtStaffReachOrWhenPressed)
{
    CUnitInstance& wizard = placeWizardAndEnemy(5);
    W& magic = wizardOf(wizard);
    magic.setAction(W::CLOSE_COMBAT);
    const TDestination destination = magic.getPursuitDestination();
    EXPECT_TRUE(destination.enabled);
    EXPECT_EQ(destination.yaw_type, TDestination::FACE_ENEMY_ORBIT);
    // The orbit of 4 to 7 from the magic table is counted between the bodies, so both radii are
    // added to it. The enemy stands at (50, 15), and the place on the circle may vary as long as
    // its distance stays within these bounds.
    const float radii = wizard.getRadius() + wizard.getEnemy()->getRadius();
    const float fromEnemy = std::hypot(destination.loc.x - 50.0f, destination.loc.z - 15.0f);
    EXPECT_GE(fromEnemy, radii + 4.0f - 1e-3f);
    EXPECT_LE(fromEnemy, radii + 7.0f + 1e-3f);
    // Asking for the destination also sets the reach again, so these two checks depend on the call
    // above.
    EXPECT_FLOAT_EQ(magic.getMinimumReach(), W::kCloseCombatMinReach) << "the staff's reach comes back";
    EXPECT_FLOAT_EQ(magic.getMaximumReach(), W::kCloseCombatMaxReach);
    EXPECT_FALSE(magic.canAttack()) << "5 away";
    // Beyond both radii the gap is 1.5, which lies inside the staff's 0.6 to 1.9. The next
    // position narrows it to 0.5, just under the lower end.
    wizard.set_position(TPoint(50, 0, 15.0f - radii - 1.5f));
    EXPECT_TRUE(magic.canAttack());
    wizard.set_position(TPoint(50, 0, 15.0f - radii - 0.5f));
    EXPECT_FALSE(magic.canAttack()) << "too near, and the enemy fights nobody";
    // Neither unit moves here. The enemy turning on the wizard is the one thing that changes, and
    // it turns the refusal into a strike.
    wizard.getEnemy()->setEnemy(&wizard);
    ASSERT_EQ(wizard.getEnemy()->getEnemy(), &wizard);
    EXPECT_TRUE(magic.canAttack()) << "too near, pressed by the enemy";
}

TEST_F(WizardBehaviourTest, AfterTheSpellTheWizardGoesWhereItWasToldOrStandsAndThinksAgain)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    // The action is to launch a spell, but none is chosen, which is how a cast leaves the
    // controller. With no place to go to, the wizard faces his enemy for a second and queues the
    // hook without waiting for the ten seconds to pass.
    magic.setAction(W::LAUNCH_SPELL);
    TDestination standing = magic.getPursuitDestination();
    EXPECT_EQ(standing.yaw_type, TDestination::FACE_ENEMY);
    EXPECT_FLOAT_EQ(standing.time_to_stay, 1.0f);
    EXPECT_EQ(queued(), std::vector<std::string>{"on_wizard_wizard_thinks(get_unit_by_id(0))"}) << "thinks at once";

    ASSERT_TRUE(run("get_unit_by_id(0):set_destination_after_spell(TPoint(20, 0, 10))"));
    TDestination after = magic.getPursuitDestination();
    EXPECT_TRUE(after.enabled);
    EXPECT_EQ(after.yaw_type, TDestination::FACE_DEST_LOC);
    EXPECT_FLOAT_EQ(after.loc.x, 20.0f);
    wizard.set_position(TPoint(20, 0, 10));
    // The destination returned is of no interest. The call is made for its effect on arrival: the
    // unit turns idle and lets go of its enemy.
    magic.getPursuitDestination();
    EXPECT_EQ(wizard.getDirectorType(), CUnitDirector::IDLE) << "arrived";
    EXPECT_EQ(wizard.getEnemy(), nullptr);
    ASSERT_NE(wizard.getDestinationTracker(), nullptr);
}

TEST_F(WizardBehaviourTest, TheStateAndActionAreSavedAfterTheBase)
{
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    magic.setAction(W::CLOSE_COMBAT);
    CXMLAttributes saved;
    magic.save(saved);
    EXPECT_EQ(saved.getString("type", ""), "magic");
    EXPECT_EQ(saved.getInt("enemy", -1), 1);
    EXPECT_EQ(saved.getInt("state", -1), W::CAST_READY);
    EXPECT_EQ(saved.getInt("current_action", -1), W::CLOSE_COMBAT);
    // Loading empty attributes first sets both values to -1, so the action found after the second
    // load must have come from the saved ones.
    magic.load(CXMLAttributes());
    EXPECT_EQ(magic.getState(), -1);
    EXPECT_EQ(magic.getCurrentAction(), -1);
    magic.load(saved);
    EXPECT_EQ(magic.getCurrentAction(), W::CLOSE_COMBAT);
}

TEST_F(WizardBehaviourTest, TheDemoWizardChoosesABoltAndItStrikesItsEnemy)
{
    // The small table from the fixture is removed, so that the spell and its price come from the
    // base magic file.
    game->getMagicManager()->clear();
    ASSERT_TRUE(game->getMagicManager()->parseFile(CMagicManager::kBaseMagicFile));
    ASSERT_TRUE(CEngine::instance()->getParticles()->load("data/effects/particle_systems.xml"));
    scripter().runFile("data/Levels/demo/level.lua");
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    W& magic = wizardOf(wizard);
    magic.setThinkDelay(0.0f);
    magic.think();
    // The queue is run twice in this test: here for the hook, in which the level's script picks
    // the spell, and after the cast for the function of the spell itself.
    scripter().runQueuedScripts();
    EXPECT_EQ(magic.getSpellName(), "fire_bolt") << "too little mana for a ward, unhurt: a bolt";
    EXPECT_EQ(magic.getTargetObject(), wizard.getEnemy());
    ASSERT_TRUE(magic.canAttack()) << "14 lies within the bolt's range";
    magic.startAttack(CBowController::SHOT);
    // Five seconds are enough for the charge to be over, so a single update releases the bolt.
    now += 5.0f;
    magic.updateShot();
    EXPECT_FLOAT_EQ(wizard.getMana(), 25.0f);
    scripter().runQueuedScripts();
    EXPECT_LT(wizard.getEnemy()->getLife(), 100.0f) << "the bolt burst on the enemy";
}

// The demo's druids and hedge witches cast their attack spell at their enemy
// while the mana lasts, and take up the staff once it is spent.
TEST_F(WizardBehaviourTest, TheDemoCastersStrikeWithTheirSpellThenWithTheStaff)
{
    game->getMagicManager()->clear();
    ASSERT_TRUE(game->getMagicManager()->parseFile(CMagicManager::kBaseMagicFile));
    scripter().runFile("data/Levels/demo/level.lua");
    const struct {
        const char* model;
        const char* spell;
        float manaLeft;
    } casters[] = {{"druid", "ember_rain", 20.0f}, {"hedge_witch", "hex", 35.0f}};
    for (const auto& c : casters) {
        SCOPED_TRACE(c.model);
        // The model name is changed before the default stats are asked for, and the stats are then
        // set again for this caster. A new caster and enemy are placed in each round.
        wizardCore.meshName = c.model;
        CUnitStats stats = wizardCore.getDefaultStats();
        stats.level = 2;
        wizardCore.setStats(stats, game->getPropManager());
        CUnitInstance& caster = placeWizardAndEnemy(4);
        ASSERT_TRUE(caster.is_wizard());
        W& magic = wizardOf(caster);
        magic.setThinkDelay(0.0f);
        magic.think();
        scripter().runQueuedScripts();
        EXPECT_EQ(magic.getSpellName(), c.spell);
        ASSERT_TRUE(magic.canAttack()) << "4 lies within the spell's range";
        magic.startAttack(CBowController::SHOT);
        // The clock is not put back between casters and gains 15 seconds in each round, so the
        // checks rely on time passed and never on a fixed moment.
        now += 5.0f;
        magic.updateShot();
        EXPECT_FLOAT_EQ(caster.getMana(), c.manaLeft);
        scripter().runQueuedScripts();
        EXPECT_LT(caster.getEnemy()->getLife(), 100.0f) << "the spell struck the enemy";

        // Takes whatever mana the spell has left, so that the next hook finds none and the script
        // has to turn to the staff.
        caster.consume_mana(caster.getMana());
        now += 10.0f;
        magic.setThinkDelay(0.0f);
        magic.think();
        scripter().runQueuedScripts();
        EXPECT_EQ(magic.getCurrentAction(), W::CLOSE_COMBAT) << "no mana: the staff";
    }
}

namespace {

// The wizard's own effects of a cast that goes wrong: the character's events
// "spell_failed" and "not_enough_mana" run the level's functions.
TEST_F(WizardBehaviourTest, AFailedOrUnpaidCastRaisesTheCharactersEffectEvents)
{
    DataScratchFolder folder{"test_wizard_effect_events"};
    // write() gives back the path of the new file, which the effect manager then loads like any
    // other.
    const std::string cues = folder.write(
        "cues.xml", "<characters><character name=\"wizard\">"
                    "<event name=\"spell_failed\"><code function=\"on_fizzle\"/></event>"
                    "<event name=\"not_enough_mana\"><code function=\"on_no_mana\"/></event>"
                    "</character></characters>");
    ASSERT_TRUE(game->getAnimEffectManager()->load(cues));
    ASSERT_TRUE(run("function on_fizzle(u) ran[#ran + 1] = 'fizzle' end "
                    "function on_no_mana(u) ran[#ran + 1] = 'no mana' end"));
    CUnitInstance& wizard = placeWizardAndEnemy(14);
    wizard.reloadAnimEffects();
    W& magic = wizardOf(wizard);

    // With 10 mana left the bolt is chosen and charged as usual, and the shortage is met at the
    // release, where it raises its own event instead of the one for a failed spell.
    wizard.consume_mana(40.0f);
    ASSERT_TRUE(run("get_unit_by_id(0):launch_spell('bolt', get_unit_by_id(1)) get_unit_by_id(0):force_to_launch_spell()"));
    now += 5.0f;
    magic.updateShot();
    EXPECT_EQ(ran(), "no mana") << "too little mana for the bolt";

    wizard.stopAttack();
    ASSERT_TRUE(run("get_unit_by_id(0):force_to_launch_spell()"));
    now += 5.0f;
    magic.updateShot();
    // The list still holds the entry from the first cast, so the two together also show that the
    // second cast did not raise the mana event again.
    EXPECT_EQ(ran(), "no mana,fizzle") << "a cast with no spell chosen";
    game->getAnimEffectManager()->clear();
    // Reloading after the effects are cleared keeps the wizard from holding on to those of the
    // scratch file.
    wizard.reloadAnimEffects();
}

} // namespace
