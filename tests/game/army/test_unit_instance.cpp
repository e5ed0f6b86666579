/*
 * Runs single units through model creation, squadron membership, thinking, animation, visual
 * states, held props and death, in a started application that has loaded the real character data.
 * A typical test gives the unit its core first and then a squadron, whose shared directors do the
 * thinking. Time is driven by hand on two sides: the unit's own update moves thinking, animation
 * and the grid cell on, while the sequencer's update moves timed transitions on. Thinking is
 * mostly checked indirectly: the idle director enables the unit's destination, so a destination
 * that is still disabled means that no thought took place.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/behaviour/UnitDirector.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/Tracker.h"
#include "engine/app/RenderContext.h"
#include "harness/AppHarness.h"
#include "net/NetSession.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

// Turns a point into a vector so that one EXPECT_EQ compares all three coordinates exactly and
// prints them when they differ.
std::vector<float> coordinates(const TPoint& point)
{
    return {point.x, point.y, point.z};
}

// A state that runs its own sequencer, as the playing state does.
class CUnitTestState : public CGameState {
public:
    CUnitTestState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "unit_test"; }
};

// The game whose model manager has read the game's characters, a unit grid
// over a 100 x 100 square and a state with a sequencer on top.
class UnitInstanceTest : public ::testing::Test {
protected:
    // The harness has to start before the game and engine instances are used. A failed ASSERT in
    // here also keeps the test body from running, so tests may rely on the models being loaded.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        // Ten cells over 100 units make cells 10 wide: (15, 15) falls in cell (1, 1) and (85, 5)
        // in cell (8, 0).
        grid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        // The stack receives the raw pointer; the fixture keeps a copy of it but never deletes it.
        state = new CUnitTestState();
        game->getStateStack().push(state);
        militia.name = "spearman";
        militia.meshName = "militia";
        militia.timeToSetInValhalla = 30.0f;
    }
    CUnitGrid& grid() { return game->getArmyManager()->getUnitGrid(); }
    // Militiamen made from now on hold a sword and a shield.
    void armMilitiaWithSwordAndShield()
    {
        CPropManager& props = *game->getPropManager();
        // The props are loaded first because the same manager goes to setStats() below together
        // with the names "sword,shield". A failing ASSERT returns only from this helper, which is
        // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(props.loadFile("data/geometry/items/props.xml"));
        CUnitStats defaults;
        defaults.life = 100.0f;
        defaults.shortWeaponSet = "sword,shield";
        defaults.currentWeaponSet = CCoreUnit::SHORT_WEAPON_SET;
        militia.setStats(defaults, &props);
    }
    CSequencer& sequencer() { return *game->getSequencer(); }
    // The units the grid finds around the point.
    std::vector<CUnitInstance*> gridUnitsAround(const TPoint& point)
    {
        // Dead units are included and any squadron is accepted, so an empty result means that
        // nothing at all is listed near the point.
        std::vector<CUnitInstance*> found;
        grid().collectInCircle(point, 2.0f, TAnyUnitFilter(), true, found);
        return found;
    }
    // The unit's model entry for the behaviour in the alert variant of its
    // director.
    const TBehaviourEntry& entryOf(const CUnitInstance& unit, int behaviour)
    {
        return unit.getBehavioursTable()->getEntry(behaviour, 1);
    }
    // An animation of the unit's model of that type.
    int animationOfType(const CUnitInstance& unit, const std::string& type)
    {
        // Gives -1 when the model lacks the type. Otherwise it takes the first animation listed,
        // so a test comparing it with the playing action passes only if that first one was chosen.
        const CCoreModel& model = unit.getModel()->getCoreModel();
        const int typeId = model.getAnimationTypeId(type);
        return typeId < 0 ? -1 : model.getAnimationType(typeId).animationIds.front();
    }

    // Members are destroyed in reverse order, so the harness goes last: the core and the squadron
    // below, and the units local to a test body, are gone before it is torn down.
    CAppHarness harness;
    CGame* game = nullptr;
    CUnitTestState* state = nullptr;
    CCoreUnit militia;
    CSquadron squadron{"red"};
};

// Covers what setCore() alone gives a unit, with no squadron: measures from the model, statistics
// from the core and a first idle pose.
TEST_F(UnitInstanceTest, ARealCoreUnitGivesTheUnitItsModelMeasuresStatisticsAndIdlePose)
{
    // The lambda is called on the spot to build the statistics. No prop manager is passed, as no
    // weapon set is named here.
    militia.setStats([] {
        CUnitStats stats;
        stats.life = 110.0f;
        stats.attack = 14.0f;
        return stats;
    }(), nullptr);
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    ASSERT_NE(unit.getModel(), nullptr);
    const CCoreModel& model = unit.getModel()->getCoreModel();
    EXPECT_EQ(model.getName(), "militia");
    EXPECT_EQ(unit.get_core_name(), "spearman");
    EXPECT_FLOAT_EQ(unit.get_radius(), model.getCollisionRadius());
    EXPECT_FLOAT_EQ(unit.getLittleCollisionRadius(), model.getLittleCollisionRadius());
    EXPECT_GT(unit.get_height(), 0.5f);
    EXPECT_FLOAT_EQ(unit.get_height(), unit.getModel()->getHeight());
    EXPECT_FLOAT_EQ(unit.getLife(), 110.0f);
    EXPECT_FLOAT_EQ(unit.getStats()->attack, 14.0f);
    ASSERT_NE(unit.getCurrentBehaviour(), nullptr);
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::ON_DESTINATION);
    // The idle time is drawn at random, so only its range can be checked: from the minimum up to
    // the minimum plus the span.
    EXPECT_GE(unit.getIdleTime(), model.getMinIdleTime());
    EXPECT_LE(unit.getIdleTime(), model.getMinIdleTime() + model.getIdleTimeSpan());

    unit.set_position(TPoint(10, 2, 20));
    const TPoint chest = unit.getMidHeightPoint();
    EXPECT_FLOAT_EQ(chest.y, 2.0f + unit.get_height() * 0.5f);
    // The second argument is the segment's extent, not its end point. The start is at x = 0 and
    // the unit at x = 10: an extent of 5 ends at x = 5, one of 20 ends at x = 20 and crosses the
    // body. The third segment runs parallel to that one but 2 aside in z.
    EXPECT_FALSE(unit.intersectsSegment(chest - TPoint(10, 0, 0), TPoint(5, 0, 0))) << "ends short of the unit";
    EXPECT_TRUE(unit.intersectsSegment(chest - TPoint(10, 0, 0), TPoint(20, 0, 0))) << "through the body";
    EXPECT_FALSE(unit.intersectsSegment(chest - TPoint(10, 0, 2), TPoint(20, 0, 0))) << "beside it";
    unit.set_yaw(float(M_PI / 2));
    unit.setHeightOffset(0.5f);
    const TMatrix world = unit.getWorldMatrix();
    // Row 3 of the matrix holds the translation. Its height is the position's 2 plus the offset of
    // 0.5, which gives 2.5.
    EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 2.5f) << "raised by the height offset";
    EXPECT_FLOAT_EQ(world.m[3][2], 20.0f);
    // Row 2 is the model's forward axis. At a yaw of a quarter turn its x component is the sine,
    // 1, within float rounding.
    EXPECT_NEAR(world.m[2][0], 1.0f, 1e-6f) << "facing +x: the model's forward axis turned onto it";
}

// A failed setCore() leaves a usable object without a model, and every call made on it below has
// to cope with that.
TEST_F(UnitInstanceTest, AUnitWhoseModelCannotBeMadeIsReportedAndNothingUsesTheMissingModel)
{
    CWarningRecorder warnings;
    CCoreUnit soldier;
    soldier.name = "soldier";
    soldier.meshName = "nobody";
    CUnitInstance unit;
    EXPECT_FALSE(unit.setCore(soldier)) << "the army manager must not place it";
    EXPECT_TRUE(warnings.any("Can't create model of type < nobody >"));
    EXPECT_EQ(unit.getModel(), nullptr);
    EXPECT_EQ(unit.getBody(), nullptr);
    EXPECT_FLOAT_EQ(unit.get_height(), 0.0f);

    // Whatever reaches the bare unit finds no model to use.
    unit.setSquadron(&squadron);
    unit.set_position(TPoint(5, 0, 5));
    unit.set_enabled(true);
    unit.change_to_behaviour(CBehaviour::FIGHT);
    unit.playAnimation(0, true);
    unit.selectBehavioursTable();
    // With no model there is no animation to choose, which is answered with -1.
    EXPECT_EQ(unit.getRandomBehaviourAnimation(CBehaviour::ON_DESTINATION), -1);
    unit.update(0.5f);
    EXPECT_TRUE(unit.set_frozen(CUnitInstance::FROZEN, 1.0f));
    // Two seconds take the one-second freezing past its end, so the next request starts from a
    // finished state. Asked for in zero seconds, it takes effect at once.
    sequencer().update(2.0f);
    EXPECT_TRUE(unit.set_frozen(CUnitInstance::NORMAL, 0.0f));
    unit.die(true);
    unit.update(0.5f);
    EXPECT_TRUE(unit.has_died());
    // Passing false revives the unit, which must also work without a model to pose.
    unit.die(false);
    EXPECT_FALSE(unit.has_died());
}

// Shows what moves along when a unit joins a squadron and when it changes to another.
TEST_F(UnitInstanceTest, JoiningASquadronTakesItsPlaceItsPerceptionAndItsSharedDirector)
{
    CSquadron blue("blue");
    // The perception values are set before the units join, so finding them on a unit shows that
    // joining hands them over.
    squadron.set_vision_aperture(60.0f);
    squadron.set_vision_depth(33.0f);
    squadron.set_full_perception_radius(7.0f);
    CUnitInstance first, second;
    first.setSquadron(&squadron);
    second.setSquadron(&squadron);
    // Places are given out from 0 in the order of joining.
    EXPECT_EQ(first.getPlaceIndex(), 0);
    EXPECT_EQ(second.getPlaceIndex(), 1);
    EXPECT_EQ(squadron.get_alive_units_count(), 2);
    EXPECT_EQ(second.getDirector(), squadron.getDirector(CUnitDirector::IDLE)) << "the default director";
    EXPECT_EQ(second.getPerception().visionAperture, 60.0f);
    EXPECT_EQ(second.getPerception().visionDepth, 33.0f);
    EXPECT_EQ(second.getPerception().fullRadius, 7.0f);

    second.setSquadron(&blue);
    EXPECT_EQ(second.getSquadron(), &blue);
    // The unit keeps its type of director but not the director itself: each squadron has its own
    // instance, so a unit that kept the old pointer would go on sharing with the squadron it left.
    EXPECT_EQ(second.getDirector(), blue.getDirector(CUnitDirector::IDLE)) << "the new squadron's director of the same type";
    EXPECT_NE(blue.getDirector(CUnitDirector::IDLE), squadron.getDirector(CUnitDirector::IDLE));
    EXPECT_EQ(blue.getDirector(CUnitDirector::IDLE)->getName(), std::string("Idle"));
}

TEST_F(UnitInstanceTest, AVehicleAskedForTheIdleDirectorGetsTheVehicleOne)
{
    // Only isVehicle() differs from a plain unit, so the other choice of director below can come
    // from nothing else.
    struct CVehicle : CUnitInstance {
        bool isVehicle() const override { return true; }
    };
    CVehicle horse;
    horse.setSquadron(&squadron);
    EXPECT_EQ(horse.getDirectorType(), CUnitDirector::IDLE_VEHICLE);
    EXPECT_EQ(horse.getDirector(), squadron.getDirector(CUnitDirector::IDLE_VEHICLE));
    EXPECT_EQ(horse.getDirector()->getName(), std::string("IdleVehicle"));
    CUnitInstance rider;
    rider.setSquadron(&squadron);
    // The same request on a unit that is no vehicle is left as it is, so the replacement depends
    // on the unit and not on the squadron.
    rider.set_director(CUnitDirector::IDLE);
    EXPECT_EQ(rider.getDirectorType(), CUnitDirector::IDLE);
}

// Two directors that hand the unit to each other at every thought.
class CPingPongDirector : public CUnitDirector {
public:
    // The counter is held by reference, so both directors of a pair add to the same number.
    CPingPongDirector(CType type, CType other, int& thoughts) : type(type), other(other), thoughts(thoughts) {}
    void think(CUnitInstance& unit) override
    {
        // Bounded, so that a unit that never stops thinking fails the test
        // instead of hanging it.
        if (++thoughts < 1000)
            unit.set_director(other);
    }
    CType getType() const override { return type; }
    const char* getName() const override { return "PingPong"; }

private:
    CType type;
    CType other;
    int& thoughts;
};

// Puts the two handing-over directors in place of the usual pursuit and fight ones. All other
// types, among them the idle director a unit starts with, still come from the base class.
class CPingPongSquadron : public CSquadron {
public:
    CUnitDirector* getDirector(int type) const override
    {
        return type == CUnitDirector::PURSUIT ? &pursuit : type == CUnitDirector::FIGHT ? &fight : CSquadron::getDirector(type);
    }

    int thoughts = 0;
    // Mutable, because getDirector() is const and yet hands out pointers through which the
    // directors can be changed.
    mutable CPingPongDirector pursuit{CUnitDirector::PURSUIT, CUnitDirector::FIGHT, thoughts};
    mutable CPingPongDirector fight{CUnitDirector::FIGHT, CUnitDirector::PURSUIT, thoughts};
};

TEST_F(UnitInstanceTest, DirectorsThatKeepHandingTheUnitOverStopAfterAFewChangesInOneFrame)
{
    CWarningRecorder warnings;
    CPingPongSquadron pingPong;
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&pingPong);
    // Set outside of update(), so this change is not one of those counted below.
    unit.set_director(CUnitDirector::PURSUIT);
    // The count is shared by the whole class, so it is zeroed directly before the frame that is
    // measured.
    CUnitInstance::resetExtraThinks();
    unit.update(0.1f);
    // The first thought is free and each permitted change brings one more. With a limit of 3 there
    // would be 4 thoughts, 3 of them extra. The limit has to stay well below the 1000 at which the
    // directors stop by themselves, or this would no longer show that the unit stops them.
    EXPECT_EQ(pingPong.thoughts, CUnitInstance::kMaxDirectorChanges + 1);
    EXPECT_EQ(CUnitInstance::getExtraThinks(), CUnitInstance::kMaxDirectorChanges);
    EXPECT_TRUE(warnings.any("changed its director"));

    // The next frame thinks again, within the same bound, and the loop is
    // not reported again.
    pingPong.thoughts = 0;
    // The number of warnings is compared, not their text, since the first report stays in the
    // recorder and a search would find it again.
    const size_t reported = warnings.warnings().size();
    unit.update(0.1f);
    EXPECT_EQ(pingPong.thoughts, CUnitInstance::kMaxDirectorChanges + 1);
    EXPECT_EQ(warnings.warnings().size(), reported);
}

TEST_F(UnitInstanceTest, TheIdleDirectorKeepsTheUnitOnItsDestinationAndPlaysAnIdleActionWhenItsTimeRunsOut)
{
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    unit.set_position(TPoint(30, 0, 40));
    // Replaces the random idle time drawn by setCore(), so that the first update finds time left
    // and plays no idle action.
    unit.setIdleTime(1.0f);
    unit.update(0.1f);
    EXPECT_TRUE(unit.getDestination().isEnabled());
    // With no destination tracker the director makes the unit's own position its destination,
    // which is why it counts as waiting there at once.
    EXPECT_EQ(coordinates(unit.getDestination().getLocation()), coordinates(TPoint(30, 0, 40)));
    EXPECT_FALSE(unit.isPlayingIdleAction());
    EXPECT_TRUE(unit.isWaitingOnDestination()) << "it stands on its destination";
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::ON_DESTINATION);

    // The 2 seconds are the idle time of 1 second plus the further second that the message below
    // allows. The bound also ends the loop if no action ever comes.
    float played = 0.0f;
    while (!unit.isPlayingIdleAction() && played < 2.0f) {
        unit.update(0.1f);
        played += 0.1f;
    }
    EXPECT_TRUE(unit.isPlayingIdleAction()) << "within a second of the idle time";
    EXPECT_EQ(unit.getModel()->getCurrentActionId(), animationOfType(unit, "idle_action"));
    const CCoreModel& model = unit.getModel()->getCoreModel();
    // A new time is never drawn below the minimum; the 0.5 allows for time that has already been
    // taken off it.
    EXPECT_GT(unit.getIdleTime(), model.getMinIdleTime() - 0.5f) << "a new idle time is drawn";
}

TEST_F(UnitInstanceTest, BehaviourChangesFollowTheEntryOfTheTable)
{
    // The steps build on each other: the behaviour, the idle time and the playing action left by
    // one are the starting point of the next.
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    CModelInstance& model = *unit.getBody();
    unit.setIdleTime(5.0f);
    // Under its director the unit stands in the director's variant of the
    // idle pose.
    unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
    const int walk = animationOfType(unit, "walk");
    const int idleType = entryOf(unit, CBehaviour::ON_DESTINATION).animationType;
    // The walk cycle serves as a marker below. It has to be of another type than the idle pose, or
    // a replayed idle pose could not be told from an untouched one.
    ASSERT_NE(idleType, model.getCoreModel().getAnimationTypeOf(walk));
    EXPECT_EQ(model.getCoreModel().getAnimationTypeOf(model.getTargetCycle()), idleType) << "standing idle";
    EXPECT_FALSE(model.isActionPlaying()) << "no idle action at the start";

    // On the same idle entry with idle time left, nothing is played again.
    model.blendCycle(walk, 0.0f);
    // The walk was put on the model behind the unit's back, so the unit still believes it is on
    // the idle entry. Had this call played the entry again, the target cycle would be an idle one
    // and no longer the walk.
    unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
    EXPECT_EQ(model.getTargetCycle(), walk) << "the idle pose is not replayed";
    EXPECT_FALSE(model.isActionPlaying());

    // With the idle time run out an idle action plays and the next thought
    // comes within a second.
    unit.setIdleTime(0.0f);
    // A long wait is set on purpose: dropping from 8 to at most 1 can only come from the change of
    // behaviour.
    unit.setRemainingTimeToThink(8.0f);
    unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
    EXPECT_TRUE(unit.isPlayingIdleAction());
    EXPECT_EQ(model.getCurrentActionId(), animationOfType(unit, "idle_action"));
    EXPECT_LE(unit.getRemainingTimeToThink(), 1.0f);
    EXPECT_GT(unit.getIdleTime(), 0.0f);

    // A preferred action is played once, in place of the table's.
    const int impactLight = model.getCoreModel().getAnimationId("impact_light");
    unit.setPreferredActionId(impactLight);
    unit.change_to_behaviour(CBehaviour::FIGHT);
    EXPECT_EQ(model.getCurrentActionId(), impactLight);
    // Taking the preferred action resets it to -1, so the next change goes back to the table even
    // for the same behaviour.
    EXPECT_EQ(unit.getPreferredActionId(), -1);
    unit.change_to_behaviour(CBehaviour::FIGHT);
    EXPECT_NE(model.getCurrentActionId(), impactLight) << "the table's attack this time";
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::FIGHT);
}

// Follows one unit through death, the end of its death animation and revival, checking that
// nothing but die(false) brings it out of death.
TEST_F(UnitInstanceTest, ADyingUnitTakesOnlyDeathAndOnlyOnce)
{
    CUnitInstance unit;
    unit.setNetId(4);
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    unit.die(true);
    EXPECT_TRUE(unit.has_died());
    EXPECT_TRUE(unit.isDying());
    // The squadron loses the unit when the death starts, not when its animation ends.
    EXPECT_EQ(squadron.get_alive_units_count(), 0);
    ASSERT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::DEATH);
    const CModelInstance& model = *unit.getModel();
    const int death = model.getCurrentActionId();
    // Which death is played is left open, so the type's name is checked and not the id of one
    // animation.
    EXPECT_EQ(model.getCoreModel().getAnimationType(model.getCoreModel().getAnimationTypeOf(death)).name, "death");

    for (int behaviour : {int(CBehaviour::ON_DESTINATION), int(CBehaviour::FIGHT), int(CBehaviour::IMPACT)}) {
        unit.change_to_behaviour(behaviour);
        EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::DEATH) << behaviour;
    }
    // Picks a death animation other than the one playing: death_back if death_front is playing,
    // else death_front. If the second death were accepted, the current action would visibly
    // change.
    const int other = model.getCoreModel().getAnimationId("death_front") == death
                          ? model.getCoreModel().getAnimationId("death_back")
                          : model.getCoreModel().getAnimationId("death_front");
    unit.setPreferredActionId(other);
    unit.change_to_behaviour(CBehaviour::DEATH);
    EXPECT_EQ(model.getCurrentActionId(), death) << "the death already playing goes on";
    // A living unit resets the preferred id to -1 when it uses it; here the id survives, so the
    // request was turned down before any action was chosen.
    EXPECT_EQ(unit.getPreferredActionId(), other) << "not taken";

    // The death ends: a corpse, which sinks and goes to Valhalla in time.
    for (int frame = 0; frame < 100 && unit.isDying(); ++frame)
        unit.update(0.1f);
    // The loop gives the death at most 100 frames of 0.1, or 10 seconds; a longer one fails here
    // and does not hang the test.
    EXPECT_FALSE(unit.isDying());
    EXPECT_TRUE(unit.has_died());
    // The test never advances the sequencer itself, so both actions are still waiting here.
    EXPECT_EQ(sequencer().getActionCount(), 2u) << "the sinking and the move to Valhalla";

    unit.die(false);
    EXPECT_FALSE(unit.has_died());
    // An action left behind would later sink or carry off a unit that is alive again.
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "the corpse's timed actions are gone";
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::ON_DESTINATION);
    EXPECT_EQ(squadron.get_alive_units_count(), 1);
}

// Grid membership and visibility both hang on the enabled state, so they are checked together
// through one cycle of enabling, disabling and enabling again.
TEST_F(UnitInstanceTest, DisablingTakesTheUnitOutOfTheGridAndEnablingPutsItBackVisible)
{
    CWarningRecorder warnings;
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    unit.set_position(TPoint(15, 0, 15));
    unit.set_enabled(true);
    EXPECT_TRUE(unit.getGridRecord().registered);
    EXPECT_EQ(gridUnitsAround(TPoint(15, 0, 15)), std::vector<CUnitInstance*>{&unit});

    unit.setVisible(false);
    EXPECT_TRUE(unit.isVisible()) << "an enabled unit stays visible";
    // The refused request leaves the unit unchanged and gives a warning that names its squadron.
    EXPECT_TRUE(warnings.any("Can't make invisible an active unit in squadron 'red'"));

    unit.set_enabled(false);
    EXPECT_FALSE(unit.getGridRecord().registered);
    EXPECT_TRUE(gridUnitsAround(TPoint(15, 0, 15)).empty());
    unit.setVisible(false);
    EXPECT_FALSE(unit.isVisible());
    EXPECT_FALSE(unit.isVisibleToEnemies());

    // Moved while out of the grid: enabling must list the unit by its present position, with
    // nothing left at (15, 15).
    unit.set_position(TPoint(55, 0, 55));
    unit.set_enabled(true);
    EXPECT_TRUE(unit.isVisible());
    EXPECT_TRUE(unit.isVisibleToEnemies());
    EXPECT_EQ(gridUnitsAround(TPoint(55, 0, 55)), std::vector<CUnitInstance*>{&unit});
    EXPECT_TRUE(gridUnitsAround(TPoint(15, 0, 15)).empty());

    // The update keeps its cell as it moves.
    unit.set_position(TPoint(85, 0, 5));
    // This takes the unit from cell (5, 5) to cell (8, 0) without disabling it in between.
    unit.update(0.1f);
    EXPECT_EQ(gridUnitsAround(TPoint(85, 0, 5)), std::vector<CUnitInstance*>{&unit});
}

// The unit has neither core nor squadron, so stopping depends on its position and yaw alone.
TEST_F(UnitInstanceTest, AUnitStoppedWhereItStandsStaysThereForTheTime)
{
    CUnitInstance unit;
    unit.set_position(TPoint(3, 1, 4));
    unit.set_yaw(0.5f);
    unit.stopAtCurrentPosition(10.0f);
    // Both the final destination and the current one are set. If one still pointed elsewhere, the
    // unit could have a reason to move on.
    for (const TDestination* destination : {&unit.getDestination(), &unit.getCurrentDestination()}) {
        EXPECT_TRUE(destination->isEnabled());
        EXPECT_EQ(coordinates(destination->getLocation()), coordinates(TPoint(3, 1, 4)));
        EXPECT_FLOAT_EQ(destination->yaw, 0.5f);
        EXPECT_FLOAT_EQ(destination->time_to_stay, 10.0f);
    }
    EXPECT_FALSE(unit.needsToMove());
}

} // namespace

namespace {

TEST_F(UnitInstanceTest, VisualStatesChangeThroughTimedTransitionsOverTheGameClock)
{
    using U = CUnitInstance;
    // One row is a starting state, a request and its outcome. The frozen time runs from 1, the
    // normal look, down to 0, fully changed, and "during" is the state seen directly after the
    // request.
    struct TCase {
        int from;
        float frozenTime;
        int requested;
        float seconds;
        bool accepted;
        int during;
        // Game seconds until the transition is over, and what it leaves.
        float lasts;
        int after;
        float frozenAfter;
    };
    // The seconds asked for are those of a full transition, so one begun part way takes only its
    // share. Unfreezing at 0.5 and asked to freeze in 2 seconds has 0.5 to go and lasts 1 second;
    // freezing at 0.75 and asked back to normal has 0.25 to go and lasts 0.5. Zero or negative
    // seconds reach the end state at once. Refused are a state already reached or under way, a
    // change from one altered state straight to another, and an unknown state, even with zero
    // seconds.
    const TCase cases[] = {
        {U::NORMAL, 1.0f, U::FROZEN, 2.0f, true, U::FREEZING, 2.0f, U::FROZEN, 0.0f},
        {U::UNFREEZING, 0.5f, U::FROZEN, 2.0f, true, U::FREEZING, 1.0f, U::FROZEN, 0.0f},
        {U::FREEZING, 0.5f, U::FROZEN, 2.0f, false, U::FREEZING, 0.0f, U::FREEZING, 0.5f},
        {U::FROZEN, 0.0f, U::NORMAL, 2.0f, true, U::UNFREEZING, 2.0f, U::NORMAL, 1.0f},
        {U::FREEZING, 0.75f, U::NORMAL, 2.0f, true, U::UNFREEZING, 0.5f, U::NORMAL, 1.0f},
        {U::NORMAL, 1.0f, U::PETRIFIED, 1.0f, true, U::PETRIFYING, 1.0f, U::PETRIFIED, 0.0f},
        {U::PETRIFIED, 0.0f, U::NORMAL, 1.0f, true, U::UNPETRIFYING, 1.0f, U::NORMAL, 1.0f},
        {U::ILLUMINATED, 0.0f, U::NORMAL, 1.0f, true, U::UNILLUMINATING, 1.0f, U::NORMAL, 1.0f},
        // The glow holds in its illuminating look.
        {U::NORMAL, 1.0f, U::ILLUMINATED, 1.0f, true, U::ILLUMINATING, 1.0f, U::ILLUMINATING, 0.0f},
        {U::NORMAL, 1.0f, U::DECARBONIZING, 1.0f, true, U::DECARBONIZING, 1.0f, U::NORMAL, 1.0f},
        {U::FROZEN, 0.0f, U::PETRIFIED, 1.0f, false, U::FROZEN, 0.0f, U::FROZEN, 0.0f},
        {U::PETRIFIED, 0.0f, U::DECARBONIZING, 1.0f, false, U::PETRIFIED, 0.0f, U::PETRIFIED, 0.0f},
        {U::NORMAL, 1.0f, U::NORMAL, 1.0f, false, U::NORMAL, 0.0f, U::NORMAL, 1.0f},
        {U::NORMAL, 1.0f, 99, 1.0f, false, U::NORMAL, 0.0f, U::NORMAL, 1.0f},
        {U::FROZEN, 0.0f, U::NORMAL, 0.0f, true, U::NORMAL, 0.0f, U::NORMAL, 1.0f},
        {U::NORMAL, 1.0f, U::PETRIFIED, -1.0f, true, U::PETRIFIED, 0.0f, U::PETRIFIED, 0.0f},
        {U::NORMAL, 1.0f, 99, 0.0f, false, U::NORMAL, 0.0f, U::NORMAL, 1.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " at " + std::to_string(c.frozenTime) + " to " +
                     std::to_string(c.requested) + " in " + std::to_string(c.seconds));
        // Starts each case with no actions, so the count at its end belongs to that case alone.
        sequencer().clear();
        CUnitInstance unit;
        unit.setNetId(7);
        ASSERT_TRUE(unit.setCore(militia));
        // State and frozen time are set directly, without a transition, which allows a case to
        // begin half way through one.
        unit.setVisualState(c.from);
        unit.setFrozenTime(c.frozenTime);
        EXPECT_EQ(unit.set_frozen(c.requested, c.seconds), c.accepted);
        EXPECT_EQ(unit.getVisualState(), c.during);
        // Refused and immediate requests have no duration, so for them the clock is not advanced
        // before the outcome is checked.
        if (c.lasts > 0.0f) {
            sequencer().update(c.lasts * 0.5f);
            EXPECT_EQ(unit.getVisualState(), c.during) << "half way";
            EXPECT_GT(unit.getFrozenTime(), 0.0f);
            EXPECT_LT(unit.getFrozenTime(), 1.0f);
            // The extra 0.01 carries the clock past the end in spite of float rounding in the two
            // halves.
            sequencer().update(c.lasts * 0.5f + 0.01f);
        }
        EXPECT_EQ(unit.getVisualState(), c.after);
        EXPECT_NEAR(unit.getFrozenTime(), c.frozenAfter, 1e-4f);
        // One more step lets a finished action leave the sequencer before the actions are counted.
        // For a refused request it shows that none was started.
        sequencer().update(0.1f);
        EXPECT_EQ(sequencer().getActionCount(), 0u) << "nothing is left running";
    }
}

TEST_F(UnitInstanceTest, AFrozenUnitNeitherThinksNorAnimatesAndCarbonizingKillsIt)
{
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    // Zero seconds freeze the unit at once, so the sequencer plays no part in this half of the
    // test.
    ASSERT_TRUE(unit.set_frozen(CUnitInstance::FROZEN, 0.0f));
    EXPECT_TRUE(unit.is_hold());
    const float progress = unit.getModel()->getCycleProgress();
    unit.update(0.3f);
    EXPECT_FLOAT_EQ(unit.getModel()->getCycleProgress(), progress);
    EXPECT_FALSE(unit.getDestination().isEnabled()) << "its director did not think";
    ASSERT_TRUE(unit.set_frozen(CUnitInstance::NORMAL, 0.0f));
    EXPECT_FALSE(unit.is_hold());
    EXPECT_FLOAT_EQ(unit.getFrozenTime(), 1.0f);
    // The same step as before, now on a normal unit: the cycle moves and the director thinks, so
    // it was the frozen state that held both back.
    unit.update(0.3f);
    EXPECT_NE(unit.getModel()->getCycleProgress(), progress);
    EXPECT_TRUE(unit.getDestination().isEnabled());

    // Carbonizing lasts as long as the death it starts.
    ASSERT_TRUE(unit.set_frozen(CUnitInstance::CARBONIZING, 5.0f));
    EXPECT_TRUE(unit.isDying());
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::DEATH);
    EXPECT_EQ(unit.getVisualState(), CUnitInstance::CARBONIZING);
    // The 5 seconds asked for are not used. Half of the death's duration brings the ground offset
    // to about 0.5, and the other half takes the frozen time to 0.
    const float death = unit.getModel()->getActionDuration();
    sequencer().update(death * 0.5f);
    EXPECT_NEAR(unit.getGroundOffsetFactor(), 0.5f, 0.05f) << "the corpse sinks into its ashes";
    sequencer().update(death * 0.5f + 0.01f);
    EXPECT_NEAR(unit.getFrozenTime(), 0.0f, 1e-4f);
    EXPECT_FALSE(unit.set_frozen(CUnitInstance::FROZEN, 1.0f)) << "a carbonized unit stays so";
}

} // namespace

namespace {

TEST_F(UnitInstanceTest, HeldPropsHangOnTheModelsHandBonesAndChooseTheBehaviourTable)
{
    ASSERT_NO_FATAL_FAILURE(armMilitiaWithSwordAndShield());
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.resetWeaponController();
    const CUnitStats& stats = *unit.getStats();
    // Asserted, because the next line reads the prop's name through this pointer.
    ASSERT_NE(stats.getHeldProp(CCoreUnit::RHAND), nullptr);
    EXPECT_EQ(stats.getHeldProp(CCoreUnit::RHAND)->name, "sword");
    EXPECT_EQ(stats.getHeldProp(CCoreUnit::SHIELD)->name, "shield");
    // The kind of weapon follows from what the two hands hold together, and it selects the table
    // of behaviours by name.
    EXPECT_EQ(stats.weaponKind, CUnitStats::SMALL_WEAPON_AND_SHIELD);
    CCoreModel& model = unit.getBody()->getCoreModel();
    EXPECT_EQ(unit.getBehavioursTable(), &model.getBehavioursTable("small_weapon_and_shield"));

    unit.set_position(TPoint(50, 0, 50));
    unit.update(0.1f);
    const TUnitHandSlot& hand = *unit.getHandSlot(CCoreUnit::RHAND);
    EXPECT_EQ(hand.boneId, model.getJointBone(CCoreUnit::RHAND));
    EXPECT_EQ(hand.mesh, stats.getHeldProp(CCoreUnit::RHAND)->getMeshInstance());
    EXPECT_EQ(unit.getHandSlot(CCoreUnit::LHAND)->mesh, nullptr) << "an empty hand";
    // An index beyond the hand slots gives null, whereas an empty hand gives a slot without a
    // mesh.
    EXPECT_EQ(unit.getHandSlot(3), nullptr);
    // The bone's position is relative to the model. The unit is not turned or raised, so placing
    // it in the world only adds (50, 0, 50).
    const TMatrix& held = unit.getHandMatrix(CCoreUnit::RHAND);
    const TPoint bone = unit.getModel()->getBonePosition(hand.boneId);
    EXPECT_NEAR(held.m[3][0], 50.0f + bone.x, 1e-3f) << "the hand bone, placed with the unit";
    EXPECT_NEAR(held.m[3][1], bone.y, 1e-3f);
    EXPECT_NEAR(held.m[3][2], 50.0f + bone.z, 1e-3f);
    EXPECT_GT(held.m[3][1], 0.3f) << "held above the ground";
}

// A hand's matrix worked out when it is read is the one the unit's last
// update left, also after a death, when the hands are no longer updated but
// the body goes on falling: a unit read every frame and one read only at the
// end live the same frames from the same random numbers.
TEST_F(UnitInstanceTest, HandMatricesReadLateAreThoseOfTheLastUpdate)
{
    ASSERT_NO_FATAL_FAILURE(armMilitiaWithSwordAndShield());
    constexpr int kFrames = 40;
    constexpr int kDeathFrame = 25;
    const int slots[] = {CCoreUnit::RHAND, CCoreUnit::SHIELD};
    // The first pair is what getHandMatrix() returns; the second is worked out from the pose and
    // position the body has at the end.
    struct TLife {
        TMatrix hands[2];
        TMatrix handsNow[2];
    };
    const auto live = [&](bool readEveryFrame) {
        // Seeded before anything else, as setCore() already draws the random idle time. Both lives
        // then take the same numbers in the same order.
        seedRandom(11);
        CUnitInstance unit;
        EXPECT_TRUE(unit.setCore(militia));
        unit.resetWeaponController();
        unit.set_position(TPoint(50, 0, 50));
        for (int frame = 0; frame < kFrames; ++frame) {
            // Death comes before the update of frame 25, so 15 of the 40 updates, frames 25 to 39,
            // move the body after the hands have stopped following it.
            if (frame == kDeathFrame)
                unit.die(true);
            unit.update(1.0f / 30.0f);
            for (int i = 0; readEveryFrame && i < 2; ++i)
                unit.getHandMatrix(slots[i]);
        }
        TLife life;
        for (int i = 0; i < 2; ++i) {
            life.hands[i] = unit.getHandMatrix(slots[i]);
            const int bone = unit.getHandSlot(slots[i])->boneId;
            // The bone's matrix comes first and the unit's second, in keeping with matrices that
            // hold their translation in the last row.
            life.handsNow[i] = unit.getModel()->getBoneMatrix(bone) * unit.getWorldMatrix();
        }
        return life;
    };
    const TLife everyFrame = live(true);
    const TLife atTheEnd = live(false);
    for (int i = 0; i < 2; ++i) {
        bool moved = false;
        for (int cell = 0; cell < 16; ++cell) {
            const float kept = (&everyFrame.hands[i].m[0][0])[cell];
            // Compared exactly, without a tolerance: reading late has to repeat the same
            // calculation on the same inputs, not merely come close.
            EXPECT_EQ((&atTheEnd.hands[i].m[0][0])[cell], kept) << "slot " << slots[i] << " cell " << cell;
            moved = moved || std::fabs((&everyFrame.handsNow[i].m[0][0])[cell] - kept) > 1e-3f;
        }
        // Guards the test itself. If the body had not moved since the hands' last update, a matrix
        // wrongly taken from the present pose would pass the comparison above.
        EXPECT_TRUE(moved) << "the falling body left the hand's last matrix behind, slot " << slots[i];
        EXPECT_GT(everyFrame.hands[i].m[3][1], 0.3f) << "held above the ground before the death";
    }
}

} // namespace

namespace {

// Carries its element to a point over a number of steps, then lets go.
class CStepsTracker : public CTracker {
public:
    CStepsTracker(const TPoint& point, int steps) : point(point), steps(steps) {}

protected:
    bool updateElement(CSpatialElem& element, float) override
    {
        element.set_position(point);
        // True tells that the tracker is done. With 2 steps the first call leaves 1 and goes on,
        // the second leaves 0 and ends.
        return --steps <= 0;
    }

private:
    TPoint point;
    int steps;
};

TEST_F(UnitInstanceTest, AUnitHeldByATrackerDoesNotThinkAndRecoversWhenItLetsGo)
{
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    unit.setSquadron(&squadron);
    // Two steps make the first update end with the unit still held and the second with its
    // release.
    unit.set_tracker(std::make_unique<CStepsTracker>(TPoint(20, 3, 30), 2));
    unit.update(0.1f);
    EXPECT_FLOAT_EQ(unit.get_position().x, 20.0f);
    EXPECT_FLOAT_EQ(unit.get_position().y, 3.0f) << "the tracker's height is kept";
    EXPECT_FALSE(unit.getDestination().isEnabled()) << "its director did not think";
    EXPECT_NE(unit.get_tracker(), nullptr);

    unit.update(0.1f);
    EXPECT_EQ(unit.get_tracker(), nullptr) << "done, and deleted";
    EXPECT_EQ(unit.getCurrentBehaviour()->behaviourId, CBehaviour::IMPACT) << "it gets up";
    EXPECT_EQ(unit.getModel()->getCurrentActionId(), unit.getModel()->getCoreModel().getAnimationId("get_up"));
    // Being busy with getting up is what keeps the director waiting in the next update, although
    // the tracker is gone by then.
    EXPECT_TRUE(unit.isBusy());
    unit.update(0.1f);
    EXPECT_FALSE(unit.getDestination().isEnabled()) << "the director waits for the action";
}

TEST_F(UnitInstanceTest, AttachedEffectsFollowTheUnitUntilTheyEndOrItDies)
{
    CWarningRecorder warnings;
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    // Slot 1 stays empty, which shows that each slot is reported for itself.
    for (int slot : {0, 2})
        unit.setAttachedParticles(slot, std::make_unique<CTimedParticles>("no_such_system", nullptr));
    unit.setAttachedParticles(3, std::make_unique<CTimedParticles>("no_such_system", nullptr));
    // A slot below the range is ignored, just as slot 3 above it was.
    unit.stopAttachedParticles(-1);
    EXPECT_TRUE(unit.hasAttachedParticles(0));
    EXPECT_FALSE(unit.hasAttachedParticles(1));
    EXPECT_TRUE(unit.hasAttachedParticles(2));
    EXPECT_FALSE(unit.hasAttachedParticles(3)) << "no such slot";
    unit.stopAttachedParticles(0);
    unit.update(0.1f);
    EXPECT_FALSE(unit.hasAttachedParticles(0)) << "an effect with nothing left to show is deleted";
    // Slot 2 was never stopped, but its effect has nothing to show either, so the update drops it
    // too.
    EXPECT_FALSE(unit.hasAttachedParticles(2));

    unit.setAttachedParticles(1, std::make_unique<CTimedParticles>("no_such_system", nullptr));
    // No update runs between attaching and dying, so the effect can only have been removed by
    // die() itself.
    unit.die(true);
    EXPECT_FALSE(unit.hasAttachedParticles(1)) << "a dying unit drops its effects";
}

TEST_F(UnitInstanceTest, VolumeEventsComeFromUnitsWhoseCoreOrSquadronThrowsThemAndNeverOnAClient)
{
    struct TCase {
        bool core;
        bool squadron;
        bool client;
        bool throws;
    };
    // Either flag is enough on its own. In the last row both are set and being a client still
    // wins.
    const TCase cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {true, true, false, true},    {true, true, true, false},
    };
    for (const TCase& c : cases) {
        militia.throwEvents = c.core;
        squadron.throwEvents = c.squadron;
        // A local session in which only the answer to isClient() can be chosen.
        struct CSession : CLocalSession {
            explicit CSession(bool client) : client(client) {}
            bool isClient() const override { return client; }
            bool client;
        };
        game->setSession(new CSession(c.client));
        CUnitInstance unit;
        // A new unit is made for every row, after the flags and the session are in place, so
        // nothing carries over from the row before.
        ASSERT_TRUE(unit.setCore(militia));
        unit.setSquadron(&squadron);
        EXPECT_EQ(unit.throwsEvents(), c.throws) << c.core << c.squadron << c.client;
    }
}

// The unit has no squadron and so no director that could give it a new destination after the old
// one is dropped.
TEST_F(UnitInstanceTest, AnExpiredDestinationIsDroppedAndTheUnitThinksAgain)
{
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    TDestination there;
    there.enabled = true;
    there.loc = TPoint(9, 0, 9);
    there.expiryTime = 5.0f;
    unit.setDestination(there);
    unit.setRemainingTimeToThink(3.0f);
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    // The expiry is a moment on the game clock, not a length of time. At 4 the destination stays,
    // at 5 it is dropped, so reaching the moment exactly is enough.
    context.gameTime = 4.0f;
    unit.update(0.1f);
    EXPECT_TRUE(unit.getDestination().isEnabled());
    context.gameTime = 5.0f;
    unit.update(0.1f);
    EXPECT_FALSE(unit.getDestination().isEnabled());
    EXPECT_FLOAT_EQ(unit.getDestination().expiryTime, -1.0f);
    // Two updates of 0.1 alone would leave about 2.8 of the 3 seconds, so the wait was cut short
    // when the destination was dropped.
    EXPECT_LE(unit.getRemainingTimeToThink(), 0.0f);
}

} // namespace

namespace {

TEST_F(UnitInstanceTest, EachUnitFollowsACopyOfItsSquadronsDestinationTracker)
{
    CUnitInstance units[2];
    CArmyManager& army = *game->getArmyManager();
    for (int id = 0; id < 2; ++id) {
        ASSERT_TRUE(units[id].setCore(militia));
        units[id].setSquadron(&squadron);
        units[id].set_position(TPoint(10.0f + float(id), 0, 10));
        // The army manager is given plain pointers to units that live only in this test.
        army.setUnit(id, &units[id]);
    }
    // Done once both units are registered and before the tracker is set, so that the squadron's
    // list holds them both when the copies are handed out.
    squadron.rebuildUnits();
    squadron.setDestinationTracker(std::make_unique<CPointDestination>(TPoint(40, 0, 60), 1.5f));
    for (CUnitInstance& unit : units) {
        ASSERT_NE(unit.getDestinationTracker(), nullptr);
        EXPECT_NE(unit.getDestinationTracker(), squadron.getDestinationTracker()) << "a copy of its own";
        EXPECT_GE(unit.getRemainingTimeToThink(), 0.0f);
        EXPECT_LE(unit.getRemainingTimeToThink(), 1.0f);
    }
    EXPECT_NE(units[0].getDestinationTracker(), units[1].getDestinationTracker());

    // A step of 1 second covers the longest wait allowed above, so the unit is sure to think in
    // this update.
    units[0].update(1.0f);
    const TDestination& destination = units[0].getDestination();
    EXPECT_TRUE(destination.isEnabled());
    EXPECT_EQ(coordinates(destination.getLocation()), coordinates(TPoint(40, 0, 60))) << "no formator: the point";
    EXPECT_FLOAT_EQ(destination.yaw, 1.5f);

    units[1].set_destination_tracker(nullptr);
    EXPECT_EQ(units[1].getDestinationTracker(), nullptr);
    // The wait is again at most 1 second, so this unit thinks here too, now without a tracker. It
    // was placed at x = 10 + 1, hence the 11 below.
    units[1].update(1.0f);
    EXPECT_EQ(coordinates(units[1].getDestination().getLocation()), coordinates(TPoint(11, 0, 10)))
        << "without a tracker it stays where it stands";
    // The units go out of scope before the game does, so the army manager must not keep their
    // addresses.
    for (int id = 0; id < 2; ++id)
        army.setUnit(id, nullptr);
}

} // namespace
