// Units that walk, turn, steer round obstacles and push each other, on a
// flat square of ground 100 units wide.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FlatWorld.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/orders/Formator.h"
#include "game/waypoints/PolygonShape.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/behaviour/UnitDirector.h"
#include "game/trackers/TrackerWorld.h"
#include "harness/SharedAppTest.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

// Angles in the engine are radians; the tables below give degrees and multiply by this, so 10
// degrees becomes about 0.1745.
constexpr float kDegree = PI_F / 180.0f;

// A director that leaves the unit to its movement, under a forced order.
class CForcedOrderDirector : public CUnitDirector {
public:
    // Deciding nothing keeps the destination a test has set in place, so any later change to it
    // comes from the unit's own update and arrival check.
    void think(CUnitInstance&) override {}
    CType getType() const override { return CUnitDirector::FORCE_ORDER; }
    const char* getName() const override { return "ForcedOrder"; }
};

class CForcedSquadron : public CSquadron {
public:
    CForcedSquadron() : CSquadron("forced") {}
    // Answers for the forced order alone and hands other types to the base class. A unit that
    // drops from the forced order to the idle director therefore gets the base squadron's one.
    CUnitDirector* getDirector(int type) const override
    {
        return type == CUnitDirector::FORCE_ORDER ? &forced : CSquadron::getDirector(type);
    }
    // Mutable because getDirector is const yet returns a pointer through which the director can be
    // changed.
    mutable CForcedOrderDirector forced;
};

class UnitMovementTest : public SharedAppTest {
protected:
    // Loads the character models once for the whole suite. The base set-up goes first, since the
    // engine instance must exist before its model manager can be asked for anything.
    static void SetUpTestSuite()
    {
        SharedAppTest::SetUpTestSuite();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
    }
    void SetUp() override
    {
        game = CGame::instance();
        // Think delays and idle actions draw from the game's generator: each
        // test starts it alike, whatever ran before it in the program.
        seedRandom(1);
        // Red fights blue.
        red.side = squadron.side + 1;
        // Both grids cover x and z from 0 to 100, so the coordinates in the tests are chosen to
        // fit that square. Only the test about leaving the ground aims outside it, at x = 120.
        game->getArmyManager()->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        // The game is a singleton that outlives the fixture, while the world is a member of the
        // fixture. TearDown has to take this pointer back before the world is destroyed.
        game->setTrackerWorld(&world);
        game->getCollisionGrid()->init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        // Shapes reach into the cells of the bodies that touch them.
        game->getCollisionGrid()->setMargin(1.0f);
        // The shared definition of the soldiers. Tests that need another mass copy it and give the
        // copy to the unit, which leaves this one as it is for the others.
        militia.name = "spearman";
        militia.meshName = "militia";
        CUnitStats stats;
        stats.life = 100.0f;
        militia.setStats(stats, nullptr);
    }
    void TearDown() override
    {
        // Relies on the rule kept by place(): a unit's net id is its index in the vector. The
        // army's slots are emptied before the units are destroyed, so the manager is left with no
        // pointer to a dead unit.
        for (size_t id = 0; id < units.size(); ++id)
            game->getArmyManager()->setUnit(int(id), nullptr);
        units.clear();
        game->setTrackerWorld(nullptr);
        // The flag lives in the shared game object, and the push test switches it off. Putting it
        // back here keeps later tests from running without pushes.
        game->canPushUnits = true;
    }

    // A militia soldier of the squadron standing at the point, facing +z,
    // listed in the army and the unit grid.
    CUnitInstance& place(const TPoint& at, float yaw = 0.0f, CSquadron* into = nullptr)
    {
        // Units are held through unique_ptr so that the returned reference stays good when later
        // calls make the vector grow. Tests rely on this, holding a walker and a foe by reference
        // while they place more.
        units.push_back(std::make_unique<CUnitInstance>());
        CUnitInstance& unit = *units.back();
        EXPECT_TRUE(unit.setCore(militia));
        // Without a squadron argument the unit joins the blue one. Tests pass &red to get an
        // enemy, since red's side was set to differ in SetUp.
        unit.setSquadron(into ? into : &squadron);
        // The index of the unit just added: the third unit gets id 2. A unit pushed into the
        // vector by hand also takes up an index, so ids and indices stay in step.
        unit.setNetId(int(units.size()) - 1);
        game->getArmyManager()->setUnit(unit.get_net_id(), &unit);
        unit.set_position(at);
        unit.set_position(at);
        unit.set_yaw(yaw);
        unit.set_enabled(true);
        return unit;
    }
    // Builds an enabled destination with the fields most tests vary. Yaw is in radians and is
    // passed on even for yaw types that work out their own. Time to stay and target keep their
    // defaults until the caller sets them.
    static TDestination pointDestination(const TPoint& at, int yawType, float yaw = 0.0f, float reach = 0.1f)
    {
        TDestination destination;
        destination.enabled = true;
        destination.loc = at;
        destination.yaw_type = yawType;
        destination.yaw = yaw;
        destination.reach_radius = reach;
        return destination;
    }
    // Gives -1 when the unit has no behaviour, so a comparison fails with a readable value instead
    // of following a null pointer.
    static int behaviourOf(const CUnitInstance& unit)
    {
        return unit.getCurrentBehaviour() ? unit.getCurrentBehaviour()->behaviourId : -1;
    }
    // The unit hands out its table as const. The cast lets a test write its own distance
    // thresholds, so that the expected behaviour doesn't hang on the numbers in the model's data.
    static CBehavioursTable& tableOf(const CUnitInstance& unit)
    {
        return const_cast<CBehavioursTable&>(*unit.getBehavioursTable());
    }
    // Frames of the game clock for every unit until the time has passed.
    void run(float seconds)
    {
        // Time advances in steps of 1/30 second, so run(25) is about 750 rounds.
        for (float t = 0.0f; t < seconds; t += kFrame) {
            // Push flags are cleared in a pass of their own before any unit updates. Clearing each
            // flag just before its unit's update would wipe out a push that an earlier unit had
            // given it in the same frame.
            for (CUnitInstance* unit : game->getArmyManager()->getUnits())
                if (unit)
                    unit->setPushed(false);
            for (auto& unit : units)
                unit->update(kFrame);
        }
    }

    // The step for simulated time; tests that drive a unit by themselves use it too, to move at
    // the same rate as run().
    static constexpr float kFrame = 1.0f / 30.0f;
    CGame* game = nullptr;
    CFlatWorld world;
    CCoreUnit militia;
    CSquadron squadron{"blue"};
    CSquadron red{"red"};
    // Used where a unit must stand under a forced order whose director leaves its destination
    // alone.
    CForcedSquadron forced;
    // Units leave their squadrons' directors: they go first.
    std::vector<std::unique_ptr<CUnitInstance>> units;
};

// The destination is 40 ahead, far enough to select the run. The speed is read twice during the
// change of animation: after 0.1 seconds it must lie between zero and twice the run's own speed,
// and after 2 more seconds it must equal twice that speed.
TEST_F(UnitMovementTest, TheSpeedFollowsTheBlendIntoTheRunAndItsFactor)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50));
    unit.set_translation_speed_factor(2.0f);
    unit.setDestination(pointDestination(TPoint(50, 0, 90), TDestination::FACE_DEST_LOC));
    unit.steerToDestination();
    ASSERT_EQ(behaviourOf(unit), CBehaviour::LONG_DISTANCE);
    const float run = unit.getCurrentAnimationInfo()->velocityX;
    unit.getBody()->update(0.1f);
    // A move of zero seconds works out the current speeds from the body's blend without covering
    // any ground, so the speed can be read before a real step is taken.
    unit.moveUpdate(0.0f);
    EXPECT_GT(unit.getTranslationSpeed(), 0.0f);
    EXPECT_LT(unit.getTranslationSpeed(), 2.0f * run) << "still blending in from the idle pose";
    unit.getBody()->update(2.0f);
    unit.moveUpdate(0.0f);
    EXPECT_FLOAT_EQ(unit.getTranslationSpeed(), 2.0f * run);
    const TPoint before = unit.get_position();
    unit.moveUpdate(0.4f);
    EXPECT_NEAR(unit.get_position().distance(before), 0.8f * run, 1e-3f) << "0.4 seconds at twice the run";
}

// The cases are multiples of the angle the unit can turn in 0.1 seconds, so they hold for whatever
// rotation speed the model has. A target three steps away leaves the yaw one step on and reports
// false; half a step lands exactly on the target and reports true.
TEST_F(UnitMovementTest, TurningStopsAtTheTargetYawAndNeverTurnsFurtherThanTheSpeedAllows)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50));
    // Fills in the rotation speed, which the rest of the test is scaled by.
    unit.moveUpdate(0.0f);
    const float speed = unit.getRotationSpeed();
    // With a speed of zero each target in the table would collapse to zero and the cases would
    // show nothing, so the test stops here instead.
    ASSERT_GT(speed, 0.0f);
    const float step = speed * 0.1f;
    struct Case {
        float target;
        float yaw;
        bool reached;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {0.5f * step, 0.5f * step, true},
        {step, step, true},
        {3.0f * step, step, false},
        {-0.5f * step, -0.5f * step, true},
        {-3.0f * step, -step, false},
    };
    for (const Case& c : cases) {
        // Each case starts from yaw 0 again; otherwise the turn made by the previous one would add
        // to it.
        unit.set_yaw(0.0f);
        EXPECT_EQ(unit.turnTowards(c.target, 0.1f), c.reached) << c.target;
        EXPECT_NEAR(unit.get_yaw(), c.yaw, 1e-5f) << c.target;
    }
    // Start and target lie half a step on either side of the half turn, one step apart across it.
    // Going the other way would take almost a full circle and could not finish in 0.1 seconds, so
    // the true result shows which way it turned.
    unit.set_yaw(PI_F - 0.5f * step);
    EXPECT_TRUE(unit.turnTowards(-PI_F + 0.5f * step, 0.1f)) << "the short way over the half turn";
    EXPECT_NEAR(std::fabs(unit.get_yaw()), PI_F - 0.5f * step, 1e-4f);
}

// With thresholds of 0.3 and 2.0, a distance of 0.2 gives the short walk, 1.0 the approach and 10
// the run. The next point is the destination itself in the first three cases, but for the run it
// lies just 3 ahead: from z = 20 toward z = 30 the unit first aims at z = 23.
TEST_F(UnitMovementTest, TheDistanceToTheDestinationChoosesTheWalk)
{
    struct Case {
        float distance;
        int behaviour;
        float currentAhead;
    };
    const Case cases[] = {
        {0.005f, CBehaviour::ON_DESTINATION, 0.005f},
        {0.2f, CBehaviour::SHORT_DISTANCE, 0.2f},
        {1.0f, CBehaviour::APROXIMATION, 1.0f},
        {10.0f, CBehaviour::LONG_DISTANCE, 3.0f},
    };
    for (const Case& c : cases) {
        CUnitInstance& unit = place(TPoint(20, 0, 20));
        // Set before steering, because steerToDestination compares the distance with these two
        // values to choose the behaviour.
        tableOf(unit).aproximation = 2.0f;
        tableOf(unit).shortDistance = 0.3f;
        unit.setDestination(pointDestination(TPoint(20, 0, 20 + c.distance), TDestination::NO_CHANGE_YAW));
        unit.steerToDestination();
        EXPECT_EQ(behaviourOf(unit), c.behaviour) << c.distance;
        EXPECT_NEAR(unit.getCurrentDestination().loc.z, 20.0f + c.currentAhead, 1e-4f) << c.distance;
        EXPECT_TRUE(unit.getCurrentDestination().isEnabled());
        EXPECT_FLOAT_EQ(unit.getRemainingTimeToThink(), 1.0f) << "the director thinks again in a second";
        // The next case stands its unit on this same spot, so the finished one is disabled to keep
        // it out of the way.
        units.back()->set_enabled(false);
    }
}

// The points lie straight ahead at distances on both sides of 0.1: at 0.099 the unit stands, at
// 0.2 it walks. In either case steering replaces the orbit yaw type with FACE_ENEMY in the current
// destination, so the unit keeps looking at its target.
TEST_F(UnitMovementTest, AUnitOrbitingItsTargetStandsWithinATenthOfItsPoint)
{
    const struct {
        float distance;
        bool stands;
    } cases[] = {{0.005f, true}, {0.05f, true}, {0.099f, true}, {0.2f, false}, {1.0f, false}};
    CUnitInstance& foe = place(TPoint(50, 0, 60), PI_F, &red);
    for (const auto& c : cases) {
        CUnitInstance& unit = place(TPoint(50, 0, 50));
        TDestination orbit = pointDestination(TPoint(50, 0, 50 + c.distance), TDestination::FACE_ENEMY_ORBIT);
        // Facing an enemy needs to know which one; pointDestination leaves the target unset.
        orbit.target = &foe;
        unit.setDestination(orbit);
        unit.steerToDestination();
        EXPECT_EQ(behaviourOf(unit) == CBehaviour::ON_DESTINATION, c.stands) << c.distance;
        EXPECT_EQ(unit.getCurrentDestination().yaw_type, TDestination::FACE_ENEMY) << c.distance;
        unit.set_enabled(false);
    }
}

// The unit looks along +z while its destination lies 10 behind it. Steering then makes the current
// destination the unit's own place with a new yaw, so it turns without walking. The yaw of 1
// passed in plays no part: under FACE_DEST_LOC the angle comes from the direction to the point.
TEST_F(UnitMovementTest, AUnitFacingAwayFromItsDestinationTurnsOnTheSpotFirst)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50), 0.0f);
    unit.setDestination(pointDestination(TPoint(50, 0, 40), TDestination::FACE_DEST_LOC, 1.0f));
    unit.steerToDestination();
    // At exactly half a turn both ways round are equally long, so either side is accepted.
    EXPECT_TRUE(behaviourOf(unit) == CBehaviour::SELF_ROTATION_LEFT ||
                behaviourOf(unit) == CBehaviour::SELF_ROTATION_RIGHT);
    EXPECT_EQ(unit.getCurrentDestination().loc.distance(TPoint(50, 0, 50)), 0.0f) << "it stays where it is";
    EXPECT_NEAR(std::fabs(unit.getCurrentDestination().yaw), PI_F, 1e-5f) << "and turns toward the point";

    // Turned most of the way round (still more than the threshold off), it
    // turns toward the side the point lies on.
    unit.set_yaw(0.3f);
    // From yaw 0.3 the point behind, at pi, is about 2.84 away by increasing the yaw and about
    // 3.44 the other way. The shorter turn goes left; from -0.3 the same sums mirror to the right.
    unit.steerToDestination();
    EXPECT_EQ(behaviourOf(unit), CBehaviour::SELF_ROTATION_LEFT);
    unit.set_yaw(-0.3f);
    unit.steerToDestination();
    EXPECT_EQ(behaviourOf(unit), CBehaviour::SELF_ROTATION_RIGHT);
}

// The angle is the destination's yaw measured from the unit's facing, which is 0 here. Three
// degrees to either side leave the standing behaviour, while ten pick a run by sign: positive is
// left, negative is right.
TEST_F(UnitMovementTest, RunsAlongTheFacingTurnOnlyBeyondFiveDegrees)
{
    struct Case {
        int yawType;
        float degreesOff;
        int behaviour;
    };
    const Case cases[] = {
        {TDestination::ROT_VEH, 3.0f, CBehaviour::ON_DESTINATION},
        {TDestination::ROT_VEH, 10.0f, CBehaviour::RUN_LEFT},
        {TDestination::ROT_VEH, -10.0f, CBehaviour::RUN_RIGHT},
        {TDestination::ROT_VEH_RUN, 10.0f, CBehaviour::RUN_FRONT_LEFT},
        {TDestination::ROT_VEH_RUN, -3.0f, CBehaviour::ON_DESTINATION},
    };
    for (const Case& c : cases) {
        CUnitInstance& unit = place(TPoint(50, 0, 50));
        // The cases below five degrees expect this same behaviour after steering, so the start has
        // to be known for the others to count as a change.
        ASSERT_EQ(behaviourOf(unit), CBehaviour::ON_DESTINATION);
        unit.setDestination(pointDestination(TPoint(50, 0, 60), c.yawType, c.degreesOff * kDegree));
        unit.steerToDestination();
        // The model's table stands in for the runs it does not have.
        EXPECT_EQ(behaviourOf(unit), tableOf(unit).getEntry(c.behaviour, 1).behaviourId) << c.degreesOff;
        EXPECT_EQ(unit.getCurrentDestination().yaw_type, c.yawType);
        unit.getBody()->update(2.0f);
        const TPoint before = unit.get_position();
        unit.moveUpdate(0.5f);
        // Holds for the cases under five degrees as well: under these yaw types the unit advances
        // even while its behaviour is still ON_DESTINATION.
        EXPECT_GT(unit.get_position().z, before.z) << "it moves along its facing";
        units.back()->set_enabled(false);
    }
}

// The first soldier starts exactly 50 from the destination (30 across and 40 along), so 25 seconds
// are enough only if the group keeps moving at a good pace. Afterwards each must be waiting,
// standing and near its own destination, which the formation sets apart from the squadron's point.
TEST_F(UnitMovementTest, ASquadronWalksToItsDestinationInFormationAndStandsThere)
{
    squadron.set_formator(std::make_unique<CBoxFormator>(2, 2.0f));
    for (int i = 0; i < 4; ++i)
        place(TPoint(20.0f + 2.0f * float(i), 0, 20));
    // The soldiers joined through setSquadron inside place(). The squadron's list is rebuilt once
    // all four are in and before it receives a destination to share out among them.
    squadron.rebuildUnits();
    squadron.setDestinationTracker(std::make_unique<CPointDestination>(TPoint(50, 0, 60), 0.0f));
    run(25.0f);
    std::vector<TPoint> spots;
    for (auto& unit : units) {
        EXPECT_LT(unit->get_position().distancexz(TPoint(50, 0, 60)), 6.0f) << "it walked there";
        EXPECT_TRUE(unit->isWaitingOnDestination());
        EXPECT_FALSE(unit->needsToMove());
        EXPECT_EQ(behaviourOf(*unit), CBehaviour::ON_DESTINATION);
        // Each unit is measured against its own destination, with half a unit of slack beyond the
        // reach radius for soldiers that nudge one another on arrival.
        EXPECT_LE(unit->get_position().distance(unit->getDestination().loc), unit->getDestination().reach_radius + 0.5f);
        // Compares with the spots of the units already checked, which covers each pair once.
        for (const TPoint& other : spots)
            EXPECT_GT(unit->get_position().distancexz(other), 1.0f) << "each on a spot of its own";
        spots.push_back(unit->get_position());
    }
}

// A wall 20 wide across the way at z = 50, 1 thick.
struct TWall {
    // The grid is given the address of the member shape, so the wall must stay where it is for as
    // long as units consult the grid. Corners run round the rectangle in order, because
    // neighbouring vertices form its edges.
    explicit TWall(CCollisionGrid& grid)
    {
        for (const TPoint& corner : {TPoint(40, 0, 50), TPoint(60, 0, 50), TPoint(60, 0, 51), TPoint(40, 0, 51)})
            shape.addVertex(corner);
        shape.close(true, true);
        grid.add(&shape);
    }
    CPolygonShape shape;
};

// The straight way from z = 40 to z = 62 crosses the wall. At x = 52 the end at 60 is 8 away and
// the one at 40 is 12, but the test accepts a way round either of them. It looks at the unit's
// centre in each frame, so a brief cut through a corner would also fail.
TEST_F(UnitMovementTest, AUnitSteersRoundAWallInItsWay)
{
    TWall wall(*game->getCollisionGrid());
    CUnitInstance& unit = place(TPoint(52, 0, 40));
    unit.set_destination_tracker(std::make_unique<CPointDestination>(TPoint(52, 0, 62), 0.0f));
    float closest = 1e9f;
    for (float t = 0.0f; t < 30.0f; t += kFrame) {
        unit.update(kFrame);
        const TPoint& p = unit.get_position();
        const bool inWall = p.x > 40.0f && p.x < 60.0f && p.z > 50.0f && p.z < 51.0f;
        EXPECT_FALSE(inWall) << "never inside the wall at " << t;
        // The smallest distance over the whole walk is kept. Less than 1 from z = 62 means the
        // unit passed z = 61, which lies beyond the wall's far face at 51.
        closest = std::min(closest, p.distancexz(TPoint(52, 0, 62)));
    }
    EXPECT_LT(closest, 1.0f) << "it got round to the far side";
}

// adjustDestination changes the destination it is given. A point taken by another unit is drawn
// back toward the walker; a point behind a wall is moved to one beside the wall, flagged, and
// given a new reach radius and yaw. Shapes are considered even when the second argument is false,
// as the last part shows.
TEST_F(UnitMovementTest, AdjustingMovesAPointOffAnotherUnitAndOffAWall)
{
    TWall wall(*game->getCollisionGrid());
    CUnitInstance& walker = place(TPoint(20, 0, 20));
    place(TPoint(20, 0, 30));
    TDestination onOther = pointDestination(TPoint(20, 0, 30), TDestination::FACE_DEST_LOC);
    walker.adjustDestination(onOther, false);
    EXPECT_EQ(onOther.loc.z, 30.0f) << "units are searched only when asked";
    walker.adjustDestination(onOther, true);
    // The point keeps four radii from the occupied spot, measured along the line from walker to
    // point. The walker comes from z = 20, so the point falls on the near side, below 30.
    const float clearance = 4.0f * walker.getRadius();
    EXPECT_NEAR(onOther.loc.z, 30.0f - clearance, 1e-4f) << "back along the approach";
    EXPECT_FALSE(onOther.adjusted) << "only obstacles flag the point";
    // Its own enemy is what it closes on: the enemy's body never stops it short.
    CUnitInstance& foe = place(TPoint(30, 0, 30), 0.0f, &red);
    walker.setEnemy(&foe);
    // The exception for a unit's own enemy applies only if the enemy was really accepted, so this
    // is made sure of first.
    ASSERT_EQ(walker.getEnemy(), &foe);
    // Half a unit in front of the foe, well within the clearance that moved the earlier point. It
    // must come back exactly as it was.
    TDestination besideFoe = pointDestination(TPoint(30, 0, 29.5f), TDestination::FACE_DEST_LOC);
    walker.adjustDestination(besideFoe, true);
    EXPECT_EQ(besideFoe.loc.z, 29.5f);

    // Both ends of the wall are 10 away from x = 50, so the new point may lie past either one.
    CUnitInstance& byWall = place(TPoint(50, 0, 45));
    TDestination beyond = pointDestination(TPoint(50, 0, 56), TDestination::FACE_DEST_LOC);
    byWall.adjustDestination(beyond, false);
    EXPECT_TRUE(beyond.adjusted);
    EXPECT_FLOAT_EQ(beyond.reach_radius, 1.2f);
    EXPECT_TRUE(beyond.loc.x < 40.0f || beyond.loc.x > 60.0f) << "beside the wall's end";
    EXPECT_NEAR(beyond.yaw, vector2angle(beyond.loc - byWall.get_position()), 1e-5f) << "facing the new point";
}

// The two start 0.5 apart, closer than their radii allow, and the overlap has to be resolved. A
// walker at least as heavy as the stander pushes it on; one that is lighter, or any walker while
// pushing is off, is put back itself. In each case they end exactly touching.
TEST_F(UnitMovementTest, PushesGoToTheHeavierUnitUnlessPushingIsOff)
{
    struct Case {
        float walkerMass;
        float standerMass;
        bool canPush;
        bool standerMoves;
    };
    const Case cases[] = {
        {2.0f, 1.0f, true, true},
        {1.0f, 1.0f, true, true},
        {1.0f, 2.0f, true, false},
        {2.0f, 1.0f, false, false},
    };
    CCoreUnit heavy = militia;
    CCoreUnit light = militia;
    for (const Case& c : cases) {
        heavy.mass = c.walkerMass;
        light.mass = c.standerMass;
        game->canPushUnits = c.canPush;
        // Two units are added per case, so the pairs stand at x = 10, 30, 50 and 70, too far from
        // each other to touch.
        const float x = 10.0f + 10.0f * float(units.size());
        CUnitInstance& walker = place(TPoint(x, 0, 20));
        walker.setCore(heavy);
        CUnitInstance& stander = place(TPoint(x, 0, 20.5f));
        stander.setCore(light);
        walker.setDestination(pointDestination(TPoint(x, 0, 40), TDestination::NO_CHANGE_YAW));
        walker.steerToDestination();
        // Steering gathers the units that the following move will test for contact. The move can
        // only resolve an overlap with a unit on this list, so it is checked before moving.
        ASSERT_EQ(walker.getContactCandidates(), std::vector<CUnitInstance*>{&stander});
        walker.getBody()->update(2.0f);
        walker.moveUpdate(0.1f);
        const float gap = walker.get_position().distancexz(stander.get_position());
        EXPECT_NEAR(gap, walker.getRadius() + stander.getRadius(), 1e-4f) << "they just touch";
        EXPECT_TRUE(walker.hasCollided());
        EXPECT_EQ(stander.isPushed(), c.standerMoves);
        EXPECT_EQ(stander.get_position().z > 20.5f, c.standerMoves);
        EXPECT_EQ(walker.get_position().z < 20.0f + 1e-4f, !c.standerMoves) << "pushed back where it was";
    }
}

// Eight soldiers stand in line at z = 20.95, 21.9 and so on up to 27.6. The pusher's step shoves
// the first, which shoves the second, until the limit of five passes ends the chain: units 1 to 5
// are flagged, 6 to 8 are not.
TEST_F(UnitMovementTest, AChainOfPushesStopsAfterFivePasses)
{
    CCoreUnit heavy = militia;
    heavy.mass = 100.0f;
    CUnitInstance& pusher = place(TPoint(50, 0, 20));
    pusher.setCore(heavy);
    // A column in the pusher's way, each a little apart from the next: each
    // pushed unit pushes the next.
    for (int i = 1; i <= 8; ++i)
        place(TPoint(50, 0, 20.0f + 0.95f * float(i)));
    // Soldiers in the column do not steer here, so their contact lists have to be filled by hand;
    // without them a pushed unit would know of no neighbour to pass the push to. This waits until
    // all are placed, so that each can find the next.
    for (auto& unit : units)
        unit->refreshContactCandidates(unit->get_position() + TPoint(0, 0, 3));
    pusher.setDestination(pointDestination(TPoint(50, 0, 40), TDestination::NO_CHANGE_YAW));
    pusher.steerToDestination();
    pusher.getBody()->update(2.0f);
    // The one move in this test, so all the flags read below come from a single step of the
    // pusher.
    pusher.moveUpdate(0.1f);
    std::vector<bool> pushed;
    for (size_t i = 1; i < units.size(); ++i)
        pushed.push_back(units[i]->isPushed());
    EXPECT_EQ(pushed, (std::vector<bool>{true, true, true, true, true, false, false, false}));
}

// The ring is laid round the enemy by distance and angle. Angle 0 at distance 8 is the point (50,
// 58); 24 degrees at 6.4375 is an offset of about 2.62 in x and 5.88 in z, near (52.6, 55.9). Both
// units start far off at (10, 10), so they get a point to walk to.
TEST_F(UnitMovementTest, SurroundingUnitsTakeTheirRingSpotByPlace)
{
    CUnitInstance& enemy = place(TPoint(50, 0, 50), 0.0f, &red);
    struct Case {
        float distance;
        float degrees;
    };
    const Case cases[] = {{8.0f, 0.0f}, {6.4375f, 24.0f}};
    for (const Case& c : cases) {
        CUnitInstance& unit = place(TPoint(10, 0, 10));
        unit.setEnemy(&enemy);
        unit.setOrbitDestination();
        const TDestination& spot = unit.getDestination();
        const TPoint offset = spot.loc - enemy.get_position();
        EXPECT_NEAR(offset.length(), c.distance, 1e-4f);
        EXPECT_NEAR(vector2angle(offset), c.degrees * kDegree, 1e-4f);
        EXPECT_EQ(spot.yaw_type, TDestination::FACE_DEST_LOC);
        // Compared as an angle difference because the first spot faces back along -z, where pi and
        // -pi mean the same direction and a plain subtraction could be off by a full turn.
        EXPECT_NEAR(angle_difference(spot.yaw, vector2angle(offset * -1.0f)), 0.0f, 1e-5f) << "facing the enemy";
        EXPECT_FLOAT_EQ(spot.time_to_stay, 5.0f);
    }

    // Seven from the enemy and already beside its ring spot, unlike the two before. The place
    // index is set by hand so that the spot doesn't depend on how many units surround the enemy
    // already.
    CUnitInstance& near = place(TPoint(50, 0, 57));
    near.setEnemy(&enemy);
    near.setPlaceIndex(0);
    near.setOrbitDestination();
    EXPECT_EQ(near.getDestination().yaw_type, TDestination::FACE_ENEMY) << "close to its spot it holds and faces";
    EXPECT_EQ(near.getDestination().target, &enemy);
}

// The function takes signed degrees, not radians, and positive means left. The limits belong to
// the inner range: 45 is still the forward run and 135 still the sideways one, while 170 runs
// backward. It is static, so no unit or game set-up is needed.
TEST(UnitMovement, TheRunBehaviourFollowsTheAngleOffTheFacing)
{
    const std::pair<float, int> cases[] = {
        {0.0f, CBehaviour::LONG_DISTANCE}, {45.0f, CBehaviour::LONG_DISTANCE}, {-45.0f, CBehaviour::LONG_DISTANCE},
        {90.0f, CBehaviour::RUN_LEFT},     {135.0f, CBehaviour::RUN_LEFT},     {-90.0f, CBehaviour::RUN_RIGHT},
        {-135.0f, CBehaviour::RUN_RIGHT},  {170.0f, CBehaviour::RUN_BACK},     {-170.0f, CBehaviour::RUN_BACK},
    };
    for (const auto& [degrees, behaviour] : cases)
        EXPECT_EQ(CUnitInstance::runBehaviourForAngle(degrees), behaviour) << degrees;
}

} // namespace

namespace {

// checkArrival takes two answers, whether the place is reached and whether the turn is done, and
// acts only when both are true. It first starts the wait and sets the think time to zero; once the
// stay has run out, a later call drops the destination.
TEST_F(UnitMovementTest, ArrivingTheUnitWaitsItsTimeThenDropsTheDestinationAndTheDirectorDecidesAgain)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50), 0.0f, &forced);
    // The point is 0.05 away, inside the default reach of 0.1, so the unit counts as there without
    // walking.
    TDestination here = pointDestination(TPoint(50, 0, 50.05f), TDestination::NO_CHANGE_YAW);
    here.time_to_stay = 0.5f;
    unit.setDestination(here);
    // A value other than zero, so that the two checks below can tell an untouched delay from one
    // that was reset.
    unit.setRemainingTimeToThink(3.0f);
    unit.checkArrival(true, false);
    EXPECT_FALSE(unit.isWaitingOnDestination()) << "not turned yet: nothing happens";
    EXPECT_FLOAT_EQ(unit.getRemainingTimeToThink(), 3.0f);

    unit.checkArrival(true, true);
    EXPECT_TRUE(unit.isWaitingOnDestination());
    EXPECT_FALSE(unit.needsToMove());
    EXPECT_TRUE(unit.getDestination().isEnabled()) << "it stays its time";
    EXPECT_EQ(unit.getRemainingTimeToThink(), 0.0f);

    // The director under a forced order gives way to the idle one once the
    // order's point is reached and its time is over.
    unit.set_director(CUnitDirector::FORCE_ORDER);
    // Longer than the stay of 0.5 seconds, so the next arrival check finds the time used up.
    unit.update(0.6f);
    unit.checkArrival(true, true);
    EXPECT_FALSE(unit.getDestination().isEnabled()) << "its time is over";
    EXPECT_FALSE(unit.isWaitingOnDestination());
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE);

    // Arrived at a point short of a destination further on: the next point.
    unit.setDestination(pointDestination(TPoint(50, 0, 60), TDestination::NO_CHANGE_YAW));
    // The destination is 10 ahead, so steering sets a nearer point as the current one. Arriving
    // there clears just that point and keeps the destination, which leaves the unit free to be
    // steered to its next stretch.
    unit.steerToDestination();
    ASSERT_TRUE(unit.getCurrentDestination().isEnabled());
    unit.checkArrival(true, true);
    EXPECT_FALSE(unit.getCurrentDestination().isEnabled());
    EXPECT_TRUE(unit.getDestination().isEnabled());
}

// Seven soldiers stand shoulder to shoulder from x = 47 to 53, across the way of a walker three
// times the set mass. Its line at x = 50.2 is a little off the soldier at 50, so the push has a
// sideways part instead of being head-on.
TEST_F(UnitMovementTest, AHeavierUnitWalksThroughACrowdPushingItAside)
{
    CCoreUnit heavy = militia;
    heavy.mass = 3.0f;
    for (int i = 0; i < 7; ++i)
        place(TPoint(47.0f + float(i), 0, 30));
    CUnitInstance& walker = place(TPoint(50.2f, 0, 20));
    walker.setCore(heavy);
    walker.set_destination_tracker(std::make_unique<CPointDestination>(TPoint(50.2f, 0, 40), 0.0f));
    std::vector<TPoint> crowdBefore;
    // The walker was placed last and is left out, so that index i means the same soldier in both
    // lists.
    for (size_t i = 0; i + 1 < units.size(); ++i)
        crowdBefore.push_back(units[i]->get_position());
    run(12.0f);
    EXPECT_LT(walker.get_position().distancexz(TPoint(50.2f, 0, 40)), 1.0f) << "it got through";
    int moved = 0;
    for (size_t i = 0; i < crowdBefore.size(); ++i) {
        // The comparison adds 1 for each soldier that ended more than 0.2 from where it stood.
        moved += units[i]->get_position().distancexz(crowdBefore[i]) > 0.2f;
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(units[i]->get_position().distancexz(units[j]->get_position()), 0.5f) << "no two on one spot";
    }
    EXPECT_GE(moved, 1) << "someone was pushed aside";
}

// A limiter or an obstacle north of z = 22, 20 wide round x and 8 deep.
struct TBarrier {
    // Whether the shape is a limiter or a solid obstacle is settled before it goes into the grid.
    // The grid is kept by reference so that the destructor can take the shape out again.
    TBarrier(CCollisionGrid& grid, bool limiter, float x) : grid(grid)
    {
        for (const TPoint& corner : {TPoint(x - 10, 0, 22), TPoint(x + 10, 0, 22), TPoint(x + 10, 0, 30), TPoint(x - 10, 0, 30)})
            shape.addVertex(corner);
        shape.close(true, true);
        shape.setBotLimiter(limiter);
        grid.add(&shape);
    }
    // The grid holds the address of this object's shape. A barrier made inside a loop ends with
    // each round, so it must be taken out before its memory goes.
    ~TBarrier() { grid.remove(&shape); }
    CCollisionGrid& grid;
    CPolygonShape shape;
};

// Standing beside its enemy alone, the unit reports no crowd: an offset of zero and no separation
// point, so the enemy itself is not counted. Two neighbours at offsets (1, 0) and (1, -0.5) then
// average to (1, -0.25), and the point offered lies 5 away on the opposite side.
TEST_F(UnitMovementTest, AUnitCrowdedBesideItsEnemySeesTheCrowdAndAPointAwayFromIt)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50));
    CUnitInstance& enemy = place(TPoint(50, 0, 52), 0.0f, &red);
    unit.setEnemy(&enemy);
    TPoint away;
    EXPECT_FALSE(unit.separationPoint(away)) << "nobody around";
    EXPECT_EQ(unit.crowdOffset().length(), 0.0f);
    place(TPoint(51, 0, 50));
    place(TPoint(51, 0, 49.5f));
    const TPoint offset = unit.crowdOffset();
    EXPECT_NEAR(offset.x, 1.0f, 1e-5f) << "the mean of the two offsets";
    EXPECT_NEAR(offset.z, -0.25f, 1e-5f);
    ASSERT_TRUE(unit.separationPoint(away));
    EXPECT_NEAR(away.distancexz(unit.get_position()), 5.0f, 1e-4f);
    EXPECT_LT(away.x, 50.0f) << "away from the crowd";
}

// The unit stands half a unit from the edge at x = 100 and runs outward. The step that would leave
// the ground is refused as a whole, not shortened, and is reported as an arrival. Without that
// report the unit would keep trying for a point it can't reach.
TEST_F(UnitMovementTest, AStepOffTheGroundStopsTheUnitAndAHoldingUnitDoesNotStep)
{
    CUnitInstance& unit = place(TPoint(99.5f, 0, 50), PI_F * 0.5f);
    TDestination beyond = pointDestination(TPoint(120, 0, 50), TDestination::NO_CHANGE_YAW);
    beyond.time_to_stay = 0.5f;
    unit.setDestination(beyond);
    unit.steerToDestination();
    unit.getBody()->update(2.0f);
    // Brings the running speed up to date before moveStep is called on its own; at speed zero the
    // step would go nowhere and the edge would not be tested.
    unit.moveUpdate(0.0f);
    EXPECT_TRUE(unit.moveStep(0.5f)) << "off the ground counts as arrived";
    EXPECT_EQ(unit.get_position().x, 99.5f) << "and stays where it was";
    // Its destination lies beyond the edge: the unit is there as far as it
    // can be, waits its time and lets its director choose again.
    unit.checkArrival(true, true);
    EXPECT_TRUE(unit.isWaitingOnDestination());
    unit.update(0.6f);
    unit.checkArrival(true, true);
    EXPECT_FALSE(unit.getDestination().isEnabled());

    CUnitInstance& holder = place(TPoint(50, 0, 50));
    TDestination hold = pointDestination(TPoint(50, 0, 60), TDestination::NO_CHANGE_YAW);
    holder.setDestination(hold);
    holder.steerToDestination();
    holder.getBody()->update(2.0f);
    // A copy is edited and set back, which puts the hold into the current destination alone. Its
    // body is in full run by then, so it is the NO_POS yaw type that keeps it from stepping.
    TDestination current = holder.getCurrentDestination();
    current.yaw_type = TDestination::NO_POS;
    holder.setCurrentDestination(current);
    EXPECT_TRUE(holder.moveStep(0.5f));
    EXPECT_EQ(holder.get_position().z, 50.0f);
}

// A new tracker makes the old destination invalid at once, so the unit can't go on toward a place
// its order no longer names. The tracker set afterwards takes the unit's present position, and
// refreshDestination turns that into a destination.
TEST_F(UnitMovementTest, ANewDestinationTrackerDropsTheDestinationAndAThinkDelayIsDrawnWithinTheFactor)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50));
    unit.stopAtCurrentPosition(5.0f);
    EXPECT_EQ(unit.getDestination().yaw_type, TDestination::NO_CHANGE_YAW);
    unit.set_destination_tracker(std::make_unique<CPointDestination>(TPoint(60, 0, 60), 0.0f));
    EXPECT_FALSE(unit.getDestination().isEnabled());
    unit.setPointDestinationTracker();
    unit.refreshDestination();
    EXPECT_EQ(unit.getDestination().loc.distance(TPoint(50, 0, 50)), 0.0f) << "where it stood";
    EXPECT_FLOAT_EQ(unit.getDestination().time_to_stay, 1.0f) << "already there: a short stay";
    // Repeated draws test the range, not one lucky value. SetUp seeds the generator, so the same
    // twenty delays come up in each run.
    for (int i = 0; i < 20; ++i) {
        unit.setRandomThinkDelay(0.2f);
        EXPECT_GE(unit.getRemainingTimeToThink(), 0.0f);
        EXPECT_LE(unit.getRemainingTimeToThink(), 0.2f);
    }
}

} // namespace

namespace {

TEST_F(UnitMovementTest, UnderTheDestinationsOwnYawTheUnitTurnsToItAsItClosesIn)
{
    // Facing +x (yaw pi/2) with the destination 10 ahead along +z asking for
    // yaw 0: the next point lies 3 on, 7 short of the destination, so the
    // yaw lies 49/100 of the way from the destination's to the unit's.
    CUnitInstance& unit = place(TPoint(50, 0, 50), 0.5f * PI_F);
    // The unit's own yaw is pi/2 and the one asked for is 0, so the yaw of the next point shows
    // directly how much of the unit's facing is still kept.
    unit.setDestination(pointDestination(TPoint(50, 0, 60), TDestination::USE_DEST_YAW, 0.0f));
    unit.steerToDestination();
    // The square of the distance left over the whole: 7 of 10 gives 0.7 * 0.7 = 0.49, so the
    // expected yaw is about 0.77. The square makes the turn toward the final yaw gentle at a
    // distance and quicker near the end.
    const float share = 49.0f / 100.0f;
    EXPECT_NEAR(unit.getCurrentDestination().yaw, share * 0.5f * PI_F, 1e-4f);
    // Closer than the step, the next point is the destination: its own yaw.
    unit.set_position(TPoint(50, 0, 58.5f));
    unit.steerToDestination();
    EXPECT_FLOAT_EQ(unit.getCurrentDestination().yaw, 0.0f);
}

} // namespace

namespace {

// A light vehicle on the militia's body: what makes it one is the kind and
// the impact damage of its definition.
class CLightVehicle : public CUnitInstance {
public:
    bool isVehicle() const override { return true; }
    bool isLightVehicle() const override { return true; }
    // A quarter of the 100 life that SetUp gives the militia. The tests ask whether life went
    // down, not by how much.
    float getImpactDamage() const override { return 25.0f; }
};

// Both enemies stand 0.6 ahead of a vehicle in full run. The one that faces it is hurt and given a
// tracker that flings it away; the one with its back turned is just pushed aside, with its life
// untouched.
TEST_F(UnitMovementTest, ARunningLightVehicleRunsDownAnEnemyThatSeesItComing)
{
    struct Case {
        float enemyYaw;
        bool runOver;
    };
    // The vehicle comes from -z: an enemy facing it (yaw pi) sees it.
    const Case cases[] = {{PI_F, true}, {0.0f, false}};
    for (const Case& c : cases) {
        const float x = 20.0f + 20.0f * float(units.size());
        // place() makes plain soldiers, so the vehicle is put together by hand. It goes into the
        // same vector, which keeps it alive for the test and the later net ids in line with their
        // indices.
        units.push_back(std::make_unique<CLightVehicle>());
        CUnitInstance& vehicle = *units.back();
        ASSERT_TRUE(vehicle.setCore(militia));
        vehicle.setSquadron(&squadron);
        vehicle.set_position(TPoint(x, 0, 20));
        vehicle.set_position(TPoint(x, 0, 20));
        vehicle.set_enabled(true);
        CUnitInstance& enemy = place(TPoint(x, 0, 20.6f), c.enemyYaw, &red);
        const float life = enemy.getLife();
        vehicle.setDestination(pointDestination(TPoint(x, 0, 40), TDestination::NO_CHANGE_YAW));
        vehicle.steerToDestination();
        // Running down needs the vehicle to be at a run, so the test stops here if steering chose
        // another behaviour.
        ASSERT_EQ(behaviourOf(vehicle), CBehaviour::LONG_DISTANCE);
        vehicle.getBody()->update(2.0f);
        vehicle.moveUpdate(0.1f);
        EXPECT_EQ(enemy.get_tracker() != nullptr, c.runOver) << "flung away";
        EXPECT_EQ(enemy.getLife() < life, c.runOver) << "hurt by the vehicle's impact";
        EXPECT_TRUE(enemy.isPushed()) << "and pushed aside either way";
    }
}

// Whatever moves a unit against its will, a limiter its squadron may not
// cross holds it and an obstacle keeps it out: an action's own motion (a
// lunge, a blow's recoil), which no steering turns, a heavier unit walking
// into it from behind, a light vehicle running it down (the unit may fly
// over the obstacle, not land in it). Those that move them may cross
// limiters. Carried over or into either, a bot could never steer back out,
// nor could an enemy's blade come to it.
TEST_F(UnitMovementTest, NoActionPushOrRunningDownCarriesAUnitAcrossALimiterOrIntoAWall)
{
    // The three ways a unit gets moved. In the first the unit moves itself through its animation;
    // in the other two a second unit drives into it.
    enum TMover { kAction, kPush, kRunDown };
    const struct {
        const char* name;
        TMover mover;
        bool limiter;
    } cases[] = {
        {"an action's motion, a limiter", kAction, true},
        {"pushed, a limiter", kPush, true},
        {"pushed, a wall", kPush, false},
        {"run down, a limiter", kRunDown, true},
        {"run down, an obstacle", kRunDown, false},
    };
    CCoreUnit heavy = militia;
    heavy.mass = 100.0f;
    // The movers belong to a squadron that may cross limiters, so a limiter that stops the unit
    // being pushed is not what stops the one behind it. They share blue's side and are therefore
    // enemies of the red unit they run into.
    CSquadron crossing("crossing");
    crossing.side = squadron.side;
    crossing.pullOverBotLimiters = true;
    float x = 10.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and taken out of the grid at its end, so no case meets the
        // barrier of another.
        TBarrier barrier(*game->getCollisionGrid(), c.limiter, x);
        // The vehicle comes from -z: the enemy facing it sees it coming.
        CUnitInstance& held = place(TPoint(x, 0, 21), c.mover == kRunDown ? PI_F : 0.0f, &red);
        // Stays the held unit itself for the action case; the later checks on mover == &held tell
        // that case from the others.
        CUnitInstance* mover = &held;
        if (c.mover == kRunDown) {
            units.push_back(std::make_unique<CLightVehicle>());
            mover = units.back().get();
            ASSERT_TRUE(mover->setCore(militia));
            mover->setSquadron(&crossing);
            mover->set_position(TPoint(x, 0, 20.4f));
            mover->set_position(TPoint(x, 0, 20.4f));
            mover->set_enabled(true);
        } else if (c.mover == kPush) {
            mover = &place(TPoint(x, 0, 20), 0.0f, &crossing);
            mover->setCore(heavy);
        } else {
            // The root motion set in the loop counts as an action's motion only while an action
            // plays, so one is started and confirmed.
            held.playAnimation(0, true);
            ASSERT_TRUE(held.getModel()->isActionPlaying());
        }
        if (mover != &held) {
            mover->setDestination(pointDestination(TPoint(x, 0, 40), TDestination::NO_CHANGE_YAW));
            mover->steerToDestination();
            mover->getBody()->update(2.0f);
        }
        // Where it came to stand, before any step of its own.
        TPoint stood = held.get_position();
        for (float t = 0.0f; t < 5.0f; t += kFrame) {
            // 0.1 along +z in each frame adds up to about 15 over the 150 frames, enough to cross
            // the whole barrier if nothing held the unit back.
            if (mover == &held)
                held.getBody()->setRootMotion(TPoint(0, 0, 0.1f));
            else
                mover->getBody()->update(kFrame);
            mover->moveUpdate(kFrame);
            // Read after the vehicle's move, which may start the flight, and before the held
            // unit's update, which may end it. Comparing the two moments finds the frame of
            // landing.
            const bool flying = held.get_tracker() != nullptr;
            if (c.mover == kRunDown)
                held.update(kFrame);
            // A unit in flight may pass over the obstacle, so its position is taken just in the
            // frame it lands. For an action or a push, each frame's position counts.
            if (c.mover != kRunDown || (flying && !held.get_tracker()))
                stood = held.get_position();
        }
        // A limiter holds the unit's centre south of z = 22. An obstacle must be clear of its
        // whole body, and the circle is made 0.01 smaller so that merely touching the side is
        // allowed.
        if (c.limiter)
            EXPECT_LT(stood.z, 22.0f);
        else
            EXPECT_FALSE(barrier.shape.overlapsCircle(stood, held.getRadius() - 0.01f));
        // Shows that the barrier check wasn't passed just because nothing moved: the mover has to
        // end beyond the place where the held unit stood at first.
        EXPECT_GT(mover->get_position().z, 21.0f) << "it went on north";
        // Each barrier reaches 10 to either side, so the cases fill strips from 0 to 20, 20 to 40
        // and so on, and the fifth ends at the edge of the ground at 100.
        x += 20.0f;
    }
}

// The vehicle is set running straight at a wall marked as damaging. It must lose life on impact
// and still be stopped in front of the wall at z = 50.
TEST_F(UnitMovementTest, ALightVehicleRunningIntoAWallThatHurtsTakesItsImpactDamage)
{
    TWall wall(*game->getCollisionGrid());
    wall.shape.setDamaging(true);
    units.push_back(std::make_unique<CLightVehicle>());
    CUnitInstance& vehicle = *units.back();
    ASSERT_TRUE(vehicle.setCore(militia));
    vehicle.setSquadron(&squadron);
    // Its fifth step of a tenth of a second runs well into the wall.
    vehicle.set_position(TPoint(50, 0, 48.05f));
    vehicle.set_position(TPoint(50, 0, 48.05f));
    // The behaviour and the current destination are set directly instead of through
    // steerToDestination, which would look for a way round the wall and spoil the collision.
    vehicle.change_to_behaviour(CBehaviour::LONG_DISTANCE);
    vehicle.getBody()->update(2.0f);
    vehicle.setCurrentDestination(pointDestination(TPoint(50, 0, 60), TDestination::NO_CHANGE_YAW));
    const float life = vehicle.getLife();
    // Ends at the first loss of life, or after ten steps if there is none, so that a vehicle that
    // takes no damage fails the check below instead of looping on.
    for (int frame = 0; frame < 10 && vehicle.getLife() == life; ++frame)
        vehicle.moveUpdate(0.1f);
    EXPECT_LT(vehicle.getLife(), life);
    EXPECT_LT(vehicle.get_position().z, 50.0f) << "the wall held it";
}

} // namespace

namespace {

// Seat 0 is the driver and seat 1 a passenger. Both are asked to turn to yaw 1, and the driver's
// turn goes into the seat's deltaYaw: one step of 0.1 seconds at its rotation speed. The
// passenger's seat stays at zero, and neither rider changes its position.
TEST_F(UnitMovementTest, ADriverTurnsItsSeatTowardItsWayAndAPassengerNeitherTurnsNorSteps)
{
    for (const int passenger : {0, 1}) {
        CVehicleLink seat;
        seat.passenger = passenger;
        CUnitInstance& rider = place(TPoint(50, 0, 50));
        // Done before the rider is seated, to fill in the rotation speed from which the expected
        // step is worked out.
        rider.moveUpdate(0.0f);
        rider.setVehicleLink(&seat);
        rider.setCurrentDestination(pointDestination(TPoint(50, 0, 50), TDestination::USE_DEST_YAW, 1.0f));
        const float step = rider.getRotationSpeed() * 0.1f;
        // The turn must not be finished within one step, or the yaw would stop at 1 and no longer
        // equal a full step.
        ASSERT_LT(step, 1.0f);
        rider.moveUpdate(0.1f);
        EXPECT_NEAR(seat.deltaYaw, passenger == 0 ? step : 0.0f, 1e-5f) << passenger;
        EXPECT_EQ(rider.get_position().distance(TPoint(50, 0, 50)), 0.0f) << "the vehicle carries it";
        // The seat is local to this round, while the rider lives until TearDown, so the link is
        // cut before the seat goes out of scope.
        rider.setVehicleLink(nullptr);
    }
}

} // namespace

namespace {

// The two fight each other, and three soldiers crowd the unit's +x side. attackEnemy then sends it
// to the separation point instead of leaving it in the press, with its face still to the foe.
TEST_F(UnitMovementTest, AFighterCrowdedBesideAFoeThatFightsItStepsOutFacingTheFoe)
{
    CUnitInstance& unit = place(TPoint(50, 0, 50));
    CUnitInstance& enemy = place(TPoint(50, 0, 52), PI_F, &red);
    unit.setEnemy(&enemy);
    // The foe has to be fighting this very unit for the situation tested here, so the enmity is
    // set in both directions.
    enemy.setEnemy(&unit);
    place(TPoint(51, 0, 50));
    place(TPoint(51, 0, 49.5f));
    place(TPoint(51.5f, 0, 50.5f));
    TPoint away;
    // Asked for before the attack, so that the destination chosen can be compared with it exactly;
    // with nobody moving in between, both calls see the same crowd.
    ASSERT_TRUE(unit.separationPoint(away));
    // Makes a decision due at once. After attackEnemy the delay must be above zero again, which
    // shows that the unit has settled on its move for a while.
    unit.setRemainingTimeToThink(0.0f);
    unit.attackEnemy();
    const TDestination& destination = unit.getDestination();
    EXPECT_TRUE(destination.isEnabled());
    EXPECT_EQ(destination.loc.distance(away), 0.0f) << "out of the crowd";
    EXPECT_EQ(destination.yaw_type, TDestination::FACE_ENEMY);
    EXPECT_EQ(destination.target, &enemy);
    EXPECT_TRUE(unit.needsToMove());
    EXPECT_GT(unit.getRemainingTimeToThink(), 0.0f);
}

} // namespace
