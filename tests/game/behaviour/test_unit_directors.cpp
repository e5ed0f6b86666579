// What the squadrons' directors make of their units: the idle, pursuit and
// fight cycle, observers waiting on a ring, the orders that ignore hits, the
// blind states, the chain of thinks within one update and who owns a
// director.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/FlatWorld.h"
#include "common/WarningRecorder.h"
#include "game/army/CombatFixture.h"
#include "game/behaviour/UnarmedController.h"
#include "game/behaviour/UnitDirector.h"
#include "game/trackers/TrackerWorld.h"

namespace {

// A weapon that reaches from 0.5 to 1.5 beyond the contact circles and
// counts what the directors ask of it.
class CProbeController : public CUnarmedController {
public:
    CProbeController() { setReach(0.5f, 1.5f); }
    void reachFrom(float minimum, float maximum) { setReach(minimum, maximum); }
    // Reach alone decides, so the tests can steer the change between pursuit and fight by
    // distance.
    bool canAttack() const override { return isEnemyInReach(); }
    // A blow is counted and does nothing else, so a target lives until the test kills it.
    void attack() override { ++attacks; }
    void blindAttack() override { ++blindAttacks; }
    void onIdleEnded() override { ++idleEndings; }

    int attacks = 0;
    int blindAttacks = 0;
    int idleEndings = 0;
};

// A director its unit owns, as the player's is; it notes its end.
class COwnedDirector : public CUnitDirector {
public:
    // The flag outlives the director, which lets a test see the deletion after the object is gone.
    explicit COwnedDirector(bool& deleted) : deleted(deleted) {}
    ~COwnedDirector() override { deleted = true; }
    void think(CUnitInstance&) override {}
    CType getType() const override { return HUMAN_PLAYER; }
    const char* getName() const override { return "Human"; }
    // Not being shared is what makes the unit delete this director when it is replaced or when the
    // unit itself goes.
    bool isShared() const override { return false; }

private:
    bool& deleted;
};

// A squadron that makes an owned director for each unit put under player
// control.
class COwningSquadron : public CSquadron {
public:
    COwningSquadron() : CSquadron("owning") {}
    // Other types come from the base class, which hands out the squadron's shared directors.
    // HUMAN_PLAYER allocates a new one on each call, and whoever receives it must own it.
    CUnitDirector* getDirector(int type) const override
    {
        if (type != CUnitDirector::HUMAN_PLAYER)
            return CSquadron::getDirector(type);
        // Reset for each new director, so a second deletion can be told from the first.
        deleted = false;
        return new COwnedDirector(deleted);
    }
    mutable bool deleted = false;
};

class UnitDirectorTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        game->setTrackerWorld(&world);
    }
    void TearDown() override
    {
        // The world is a member of this fixture, so the game lets go of it before either is torn
        // down.
        game->setTrackerWorld(nullptr);
        CombatFixture::TearDown();
    }
    // A blue fighter with the probe weapon at (x, z), facing +z, idling.
    // A red unit at (50, 54) with one attacker place, which a blue attacker
    // already holds, and one observer place.
    CUnitInstance& heldFoe()
    {
        lone = makeCore("lone", 1);
        lone.maxObserverSlots = 1;
        CUnitInstance& foe = place(red, lone, 50, 54);
        // Retreat neither picks an enemy nor answers a hit, so the foe's places change only by
        // what the test does.
        foe.set_director(CUnitDirector::RETREAT);
        CUnitInstance& attacker = place(blue, 56, 54);
        attacker.set_director(CUnitDirector::RETREAT);
        // Setting the enemy is what takes the single attacker place; a test frees it again with
        // holder->setEnemy(nullptr).
        attacker.setEnemy(&foe);
        holder = &attacker;
        return foe;
    }
    CUnitInstance& fighter(float x, float z)
    {
        CUnitInstance& unit = place(blue, x, z);
        auto weapon = std::make_unique<CProbeController>();
        // Points at the latest fighter's weapon, which the unit owns. A test that makes several
        // fighters and needs an earlier weapon must keep its own reference.
        probe = weapon.get();
        unit.replaceWeaponController(std::move(weapon), true);
        EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE) << "the squadron's default";
        return unit;
    }
    // A red unit at (x, z) that stands where it is and does not fight back.
    CUnitInstance& target(float x, float z)
    {
        CUnitInstance& unit = place(red, x, z);
        unit.set_director(CUnitDirector::RETREAT);
        return unit;
    }
    // Moves the unit, keeping it in the unit grid's right cell.
    void moveTo(CUnitInstance& unit, float x, float z)
    {
        unit.set_position(TPoint(x, 0.0f, z));
        unit.set_enabled(true);
    }
    // The director answers within this call, so the tests read the new type straight afterwards
    // without an update.
    void hit(CUnitInstance& unit, CUnitInstance& attacker) { unit.receiveHit(&attacker, THitRecord(), 0.0f); }
    // The unit's director thinks in a short update.
    static void thinkNow(CUnitInstance& unit)
    {
        // With no time left to wait, the director is due in the very next update; 0.01 s is too
        // short for the unit to walk any distance that matters.
        unit.setRemainingTimeToThink(0.0f);
        unit.update(0.01f);
    }

    CFlatWorld world;
    CProbeController* probe = nullptr;
    CCoreUnit lone;
    CCoreUnit mage;
    CUnitInstance* holder = nullptr;
};

TEST_F(UnitDirectorTest, AnEnemyInSightIsPursuedFoughtWithinReachPursuedWhenItLeavesAndForgottenWhenItDies)
{
    CUnitInstance& unit = fighter(50, 50);
    // Forty away is out of sight; the move to z 54 below brings it to 4, seen but not yet in
    // reach.
    CUnitInstance& foe = target(50, 90);
    run(0.5f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE) << "nobody in sight";

    moveTo(foe, 50, 54);
    thinkNow(unit);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::PURSUIT);
    EXPECT_EQ(unit.getEnemy(), &foe);
    // The count rises when the idle director is replaced, here by pursuit.
    EXPECT_EQ(probe->idleEndings, 1) << "the weapon hears that idling ended";

    run(2.0f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::FIGHT) << "it walked into reach";
    EXPECT_GT(probe->attacks, 0);

    moveTo(foe, 50, 80);
    run(1.0f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::PURSUIT) << "the enemy went out of reach";
    EXPECT_EQ(unit.getEnemy(), &foe);

    foe.die(true);
    run(1.5f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE) << "no living enemy left";
    EXPECT_EQ(unit.getEnemy(), nullptr);
}

TEST_F(UnitDirectorTest, AnEnemyWithinReachIsFoughtInTheSameUpdateThatFoundIt)
{
    CUnitInstance& unit = fighter(50, 50);
    target(50, 52);
    // The counter is static and shared by the units, so it is cleared to count this update alone.
    CUnitInstance::resetExtraThinks();
    thinkNow(unit);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::FIGHT) << "idle, pursuit and fight in one update";
    EXPECT_EQ(probe->attacks, 1);
    // The idle think was due anyway; the pursuit and fight thinks that followed it in the same
    // update are the two extra ones.
    EXPECT_EQ(CUnitInstance::getExtraThinks(), 2);
}

// A spear reaches only a hand's breadth beyond the contact circles, less
// than an enemy walking slowly away covers in a long frame: however long the
// frames, the unit closing in on it still comes within reach and strikes.
TEST_F(UnitDirectorTest, AUnitClosingInOnAWalkingEnemyStrikesWithANarrowReachAtEveryFrameStep)
{
    // Each pass gets its own lane, at x 20, 50 and 80, so that the pairs left from earlier passes
    // stay out of the way.
    float x = 20.0f;
    for (const float step : {0.1f, 0.2f, 0.4f}) {
        SCOPED_TRACE(step);
        fighter(x, 50);
        // Kept as a reference because the next pass's fighter() points probe at another weapon.
        CProbeController& spear = *probe;
        // The band is just 0.25 wide, so a pursuer aiming at where the enemy stood could miss it
        // between two frames.
        spear.reachFrom(0.05f, 0.3f);
        CUnitInstance& foe = target(x, 57);
        TDestination away;
        away.enabled = true;
        away.loc = TPoint(x, 0, 95);
        foe.setDestination(away);
        foe.set_translation_speed_factor(0.12f);
        // A forced order keeps the foe walking to z 95 instead of turning on its pursuer.
        foe.set_director(CUnitDirector::FORCE_ORDER);
        x += 30.0f;
        // Each run is a single frame of the step's length, and the loop stops at the first blow.
        // At 0.4 s the unit has about 25 frames to land one.
        for (float t = 0.0f; t < 10.0f && spear.attacks == 0; t += step)
            run(step, step);
        EXPECT_GT(spear.attacks, 0);
    }
}

// Held up on its way (here it cannot walk at all), a pursuer turns to the
// nearest other enemy it can attack instead of keeping its place on the first
// for good.
TEST_F(UnitDirectorTest, APursuerHeldUpOnItsWayTurnsToTheNearestOtherEnemy)
{
    CUnitInstance& unit = fighter(50, 50);
    // At zero speed the pursuer cannot get any closer to the first foe, which holds it up from the
    // start.
    unit.set_translation_speed_factor(0.0f);
    CUnitInstance& first = target(50, 58);
    first.stopAtCurrentPosition(0.0f);
    thinkNow(unit);
    ASSERT_EQ(unit.getEnemy(), &first);
    // From (50, 50) this one is about 5.8 away against 8 for the first. Being nearer is not enough
    // to change the enemy while the pursuer does not yet count as held up.
    CUnitInstance& second = target(45, 53);
    second.stopAtCurrentPosition(0.0f);
    run(5.0f);
    EXPECT_EQ(unit.getEnemy(), &first) << "not held up yet";
    // Eleven seconds in all: the limit for being held up falls between the 5 checked above and
    // this.
    run(6.0f);
    EXPECT_EQ(unit.getEnemy(), &second);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::PURSUIT);
}

TEST_F(UnitDirectorTest, AUnitOfASquadronThatMayNotPursueTurnsToItsEnemyButStays)
{
    // The squadron's flag stops the walking, not the choice of director: the unit still enters
    // pursuit, and fights once the enemy comes to it.
    blue.canPursue = false;
    CUnitInstance& unit = fighter(50, 50);
    CUnitInstance& foe = target(50, 54);
    run(2.0f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::PURSUIT);
    EXPECT_LT(unit.get_position().distancexz(TPoint(50, 0, 50)), 0.2f) << "it stays";
    moveTo(foe, 50, 52);
    run(1.1f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::FIGHT) << "the enemy came within reach";
}

TEST_F(UnitDirectorTest, OnlyAnObserverPlaceMakesTheUnitWaitOnARingUntilAnAttackerPlaceFrees)
{
    CUnitInstance& foe = heldFoe();

    // The foe's attacker place is held and its observer place free, so this idler can come in only
    // as an observer.
    CUnitInstance& unit = fighter(50, 50);
    thinkNow(unit);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::OBSERVER);
    EXPECT_EQ(unit.getEnemy(), &foe);
    EXPECT_TRUE(unit.isObserver());
    EXPECT_EQ(foe.getObserversCount(), 1);
    const TDestination& ring = unit.getDestination();
    EXPECT_TRUE(ring.enabled);
    // The unit starts 4 from the foe, so the waiting spot sends it outwards. The bound of 5.9
    // leaves a little room for rounding on a ring of 6.
    EXPECT_GE(ring.loc.distancexz(foe.get_position()), 5.9f) << "a waiting spot around the enemy";

    // A second idler finds the attacker place taken and an observer
    // waiting: it stays idle.
    holder->setEnemy(nullptr);
    CUnitInstance& late = fighter(44, 54);
    thinkNow(late);
    EXPECT_EQ(late.getDirectorType(), CUnitDirector::IDLE) << "the observer takes the place first";

    // The place was free before the late unit thought, yet it is still there for the observer's
    // next think. Taking it also gives up the observer place, as the count of 0 shows.
    thinkNow(unit);
    EXPECT_NE(unit.getDirectorType(), CUnitDirector::OBSERVER) << "the freed place is taken";
    EXPECT_FALSE(unit.isObserver());
    EXPECT_EQ(foe.getObserversCount(), 0);
}

// A wizard may attack however crowded its enemy is, so it takes no place the
// observers wait for: idle beside a foe whose attacker place is held and
// whose observer waits, it takes the foe on at once, where a swordsman waits.
TEST_F(UnitDirectorTest, AnIdleWizardTakesOnAFoeWhoseObserversWait)
{
    CUnitInstance& foe = heldFoe();
    CUnitInstance& observer = fighter(50, 50);
    thinkNow(observer);
    ASSERT_EQ(observer.getDirectorType(), CUnitDirector::OBSERVER);

    mage = makeCore("battle_mage", 1);
    // The mesh name is what makes the unit a wizard, which the assertion below confirms before the
    // test leans on it.
    mage.meshName = "wizard";
    CUnitInstance& wizard = place(blue, mage, 47, 54);
    ASSERT_TRUE(wizard.is_wizard());
    ASSERT_EQ(wizard.getDirectorType(), CUnitDirector::IDLE);
    // Pursuit here, with the attacker place still held and the observer still waiting, shows that
    // the wizard went past both.
    thinkNow(wizard);
    EXPECT_EQ(wizard.getEnemy(), &foe);
    EXPECT_EQ(wizard.getDirectorType(), CUnitDirector::PURSUIT);
    EXPECT_EQ(observer.getDirectorType(), CUnitDirector::OBSERVER) << "the observer still waits for its place";
}

TEST_F(UnitDirectorTest, AnObserverWhoseEnemyDiedGoesBackToIdle)
{
    CUnitInstance& foe = heldFoe();
    CUnitInstance& unit = fighter(50, 50);
    run(0.1f);
    ASSERT_EQ(unit.getDirectorType(), CUnitDirector::OBSERVER);
    // Death has to release the observer as well: its next think finds no living enemy, clears the
    // pointer and returns to idle.
    foe.die(true);
    thinkNow(unit);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE);
    EXPECT_EQ(unit.getEnemy(), nullptr);
}

TEST_F(UnitDirectorTest, AHitMakesSomeDirectorsPursueTheAttackerAtOnceSomeAfterFiveSecondsAndSomeNever)
{
    // Each row gives the director, the seconds it runs before the hit, and the director expected
    // straight after. The pairs for FORCE_ORDER and PANIC lie on either side of five seconds.
    const struct {
        int director;
        float secondsBefore;
        int after;
    } cases[] = {
        {CUnitDirector::IDLE, 0.0f, CUnitDirector::PURSUIT},
        {CUnitDirector::DEACTIVATED, 0.0f, CUnitDirector::PURSUIT},
        {CUnitDirector::RETREAT, 0.0f, CUnitDirector::RETREAT},
        {CUnitDirector::RETREAT, 6.0f, CUnitDirector::RETREAT},
        {CUnitDirector::SLAVE, 0.0f, CUnitDirector::SLAVE},
        {CUnitDirector::IDLE_VEHICLE, 0.0f, CUnitDirector::IDLE_VEHICLE},
        {CUnitDirector::NET_DETAILED, 0.0f, CUnitDirector::NET_DETAILED},
        {CUnitDirector::FORCE_ORDER, 1.0f, CUnitDirector::FORCE_ORDER},
        {CUnitDirector::FORCE_ORDER, 6.0f, CUnitDirector::PURSUIT},
        {CUnitDirector::PANIC, 4.5f, CUnitDirector::PANIC},
        {CUnitDirector::PANIC, 6.0f, CUnitDirector::PURSUIT},
    };
    CUnitInstance& attacker = target(50, 90);
    float x = 10.0f;
    for (const auto& c : cases) {
        // A new unit per row keeps one row's enemy and timers out of the next. They stand 6 apart
        // from x 10, so the eleventh is at 70.
        CUnitInstance& unit = place(blue, x, 10);
        x += 6.0f;
        // Somewhere to walk to all the while.
        TDestination away;
        away.enabled = true;
        away.loc = TPoint(x, 0, 95);
        unit.setDestination(away);
        unit.set_director(c.director);
        // Half-second updates: 4.5 takes nine of them and stays short of five seconds, 6.0 takes
        // twelve and passes it, and 0 skips the loop so the hit meets a fresh director.
        for (float t = 0.0f; t < c.secondsBefore; t += 0.5f)
            unit.update(0.5f);
        hit(unit, attacker);
        EXPECT_EQ(unit.getDirectorType(), c.after) << unit.getDirector()->getName() << " after " << c.secondsBefore;
        // The attacker becomes the enemy in exactly those rows that end in pursuit; a director
        // that ignores the hit leaves the enemy alone too.
        EXPECT_EQ(unit.getEnemy() == &attacker, c.after == CUnitDirector::PURSUIT)
            << unit.getDirector()->getName() << " after " << c.secondsBefore;
    }
}

TEST_F(UnitDirectorTest, AVehicleDirectorNeverLooksForEnemies)
{
    CUnitInstance& unit = fighter(50, 50);
    unit.set_director(CUnitDirector::IDLE_VEHICLE);
    // At this distance an idle unit with the same weapon goes to the fight in one update, so
    // staying put is the vehicle director's doing.
    target(50, 52);
    run(1.5f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE_VEHICLE);
    EXPECT_EQ(unit.getEnemy(), nullptr);
    // Replacing the idle director above may already have counted, so the check below compares with
    // this figure rather than with a fixed number.
    const int endings = probe->idleEndings;
    unit.set_director(CUnitDirector::IDLE);
    EXPECT_EQ(probe->idleEndings, endings + 1) << "leaving the vehicle's idling ends it too";
}

TEST_F(UnitDirectorTest, BlindUnitsFightBlindlyWhenHitThenStandBlindAgainAfterFiveSeconds)
{
    CUnitInstance& unit = fighter(50, 50);
    CUnitInstance& attacker = target(50, 90);
    // Thirty seconds outlast the 6.5 that the test runs, so the stun cannot wear off and explain a
    // change of director.
    unit.stun(CUnitInstance::STUN_IN_PLACE, 30.0f, TPoint());
    ASSERT_EQ(unit.getDirectorType(), CUnitDirector::BLIND);
    run(1.0f);
    EXPECT_EQ(probe->blindAttacks, 0);

    hit(unit, attacker);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::BLIND_FIGHT);
    run(1.0f);
    EXPECT_GT(probe->blindAttacks, 0);
    hit(unit, attacker);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::BLIND_FIGHT) << "a fighting blind unit ignores hits";

    // This is 5.5 s after the first hit but 4.5 s after the second. Standing blind again therefore
    // shows that a hit taken while fighting blindly does not restart the five seconds.
    run(4.5f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::BLIND) << "five seconds of blind fighting";
    hit(unit, attacker);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::BLIND_FIGHT) << "and again when hit";
}

TEST_F(UnitDirectorTest, ReplacingAnOwnedDirectorDeletesItAndASharedOneNever)
{
    COwningSquadron owning;
    CUnitInstance& unit = place(owning, 50, 50);
    unit.set_director(CUnitDirector::HUMAN_PLAYER);
    ASSERT_EQ(unit.getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    ASSERT_FALSE(owning.deleted);
    unit.set_director(CUnitDirector::PURSUIT);
    EXPECT_TRUE(owning.deleted);
    // Asking the squadron again yields the very object the unit holds, which is what sharing means
    // here.
    EXPECT_EQ(unit.getDirector(), owning.getDirector(CUnitDirector::PURSUIT));
    unit.set_director(CUnitDirector::IDLE);
    EXPECT_EQ(owning.getDirector(CUnitDirector::PURSUIT)->getName(), std::string("Pursuit")) << "still the squadron's";
    // Making this second owned director sets the flag back to false, so the last check can only
    // see its own deletion.
    unit.set_director(CUnitDirector::HUMAN_PLAYER);
    // The unit goes before its squadron.
    army().setUnit(unit.get_net_id(), nullptr);
    // The army's entry is cleared first, so it does not keep a pointer to the unit destroyed here.
    // The unit was the last one placed, hence the back of the list.
    units.pop_back();
    EXPECT_TRUE(owning.deleted) << "a unit deletes the director it owns";
}

TEST_F(UnitDirectorTest, ATypeThatIsNoDirectorKindIsRefusedAndTheUnitKeepsItsDirector)
{
    CUnitInstance& unit = fighter(50, 50);
    // One below the range, the first value past its end, and one far beyond.
    for (int type : {-1, CUnitDirector::kTypeCount, 99}) {
        // A recorder per type, so that each refusal must give its own warning.
        CWarningRecorder warnings;
        unit.set_director(type);
        EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE) << type;
        EXPECT_TRUE(warnings.any("has no director of type")) << type;
    }
}

TEST_F(UnitDirectorTest, ClientUnitsThinkNothing)
{
    CUnitInstance& unit = fighter(50, 50);
    unit.set_director(CUnitDirector::NET_DETAILED);
    CUnitInstance& foe = target(50, 52);
    // Clears what the set-up marked as changed, so the check after the run speaks for that second
    // alone.
    unit.clearStateChanged();
    // A foe well within reach for a full second would draw an idle unit into a fight; the network
    // director lets it pass.
    run(1.0f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::NET_DETAILED);
    EXPECT_EQ(unit.getEnemy(), nullptr);
    EXPECT_EQ(probe->attacks, 0);
    EXPECT_FALSE(unit.hasStateChanged());
    hit(unit, foe);
    EXPECT_EQ(unit.getEnemy(), nullptr) << "not even a hit changes its enemy";
}

TEST_F(UnitDirectorTest, TheAlertLevelChangesTheRowOfIdleUnitsOnly)
{
    CUnitInstance& idler = fighter(10, 10);
    CUnitInstance& pursuer = fighter(30, 10);
    pursuer.set_director(CUnitDirector::PURSUIT);
    CUnitInstance& deactivated = fighter(50, 10);
    deactivated.set_director(CUnitDirector::DEACTIVATED);
    EXPECT_EQ(idler.getDirector()->getAlertLevel(), 1);
    // The level reaches the idle unit's director at once, with no update in between, while the
    // pursuer's keeps its 1.
    blue.set_alert_level(0);
    EXPECT_EQ(idler.getDirector()->getAlertLevel(), 0);
    EXPECT_EQ(pursuer.getDirector()->getAlertLevel(), 1);
    EXPECT_EQ(deactivated.getDirector()->getAlertLevel(), 0);
    // Raising the level again separates the two that both read 0: the idler follows the squadron
    // back to 1, the deactivated unit does not.
    blue.set_alert_level(1);
    EXPECT_EQ(idler.getDirector()->getAlertLevel(), 1);
    EXPECT_EQ(deactivated.getDirector()->getAlertLevel(), 0) << "deactivated units keep the calm row";
}

TEST_F(UnitDirectorTest, ScriptsInstallDirectorsByTheirConstantsAndSetTheSquadronsAlertLevel)
{
    CUnitInstance& unit = fighter(50, 50);
    // Script text that finds the unit by its net id; each script below puts it in front of its own
    // calls.
    const std::string self = "u = get_unit_by_id(" + std::to_string(unit.get_net_id()) + ") ";
    ASSERT_TRUE(scripter().runString(self + "u:set_director(CUnitInstance.FORCE_ORDER)", "test"));
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::FORCE_ORDER);
    {
        CWarningRecorder warnings;
        // An unknown type is no script error: the script still succeeds, the unit keeps its forced
        // order and a warning names the number.
        ASSERT_TRUE(scripter().runString(self + "u:set_director(42)", "test"));
        EXPECT_EQ(unit.getDirectorType(), CUnitDirector::FORCE_ORDER);
        EXPECT_TRUE(warnings.any("has no director of type 42"));
    }
    ASSERT_TRUE(scripter().runString(self + "u:set_director(CUnitInstance.IDLE) u:get_squadron():set_alert_level(0)",
                                     "test"));
    EXPECT_EQ(unit.getDirector()->getAlertLevel(), 0);
}

} // namespace
