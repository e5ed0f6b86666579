// Destination trackers: what each kind hands a unit call after call, how a
// squadron's formation moves the points, which holder keeps which object, and
// the factory calls trackers write of themselves read back through Lua.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/orders/Formator.h"
#include "game/orders/FormationFixture.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/waypoints/WaypointManager.h"
#include "scripting/ScriptHolder.h"

namespace {

// An absolute tolerance. The coordinates in these tests stay at 50 or below, where a float
// resolves steps far smaller than this.
constexpr float kDestinationTrackersTolerance = 1e-4f;

// A failure is reported at the lines of this helper, not at the caller's, so the text in what has
// to say which call or step went wrong.
void expectAt(const TDestination& destination, const TPoint& expected, const std::string& what)
{
    EXPECT_NEAR(destination.loc.x, expected.x, kDestinationTrackersTolerance) << what;
    EXPECT_NEAR(destination.loc.y, expected.y, kDestinationTrackersTolerance) << what;
    EXPECT_NEAR(destination.loc.z, expected.z, kDestinationTrackersTolerance) << what;
}

// A placed object that scripts can name: "test_marker()" finds it again.
class CNamedMarker : public CSpatialElem {
public:
    // This text is pasted into the factory call a tracker writes of itself, so it must be a Lua
    // expression that gives the same object again. It has to match the name registered in SetUp.
    std::string to_net_code() const override { return "test_marker()"; }
};

// The function registered with Lua is a plain one without an object of its own, so it reaches the
// fixture's marker through this pointer. It is set for the length of one test and null otherwise.
CNamedMarker* marker = nullptr;

CSpatialElem* testMarker()
{
    return marker;
}

class DestinationTrackers : public FormationFixture {
protected:
    void SetUp() override
    {
        // Must come first: the lines below already use the game that the base fixture provides.
        FormationFixture::SetUp();
        waypoints = game->getWaypointManager();
        marker = &namedMarker;
        luabind::module(game->getScripter()->getState())[luabind::def("test_marker", &testMarker)];
    }
    void TearDown() override
    {
        // The marker is a member of the fixture and goes away with it, so the pointer is cleared
        // before it could dangle.
        marker = nullptr;
        // Needs the manager, so it runs before the base fixture is torn down. Several tests create
        // waypoints with the same names, such as "road" and "bare", and each expects to start
        // without them.
        waypoints->clear();
        FormationFixture::TearDown();
    }
    void addWaypoint(const std::string& name, bool closed, const std::vector<TPoint>& points)
    {
        waypoints->createWaypoint(name, "", 0xFFFFFFFFu, closed, false, false, false);
        // The yaw is raised before it is passed on, so the flags get 0.5, 1, 1.5 and so on. With a
        // different facing at each point, a route that mixes up its points is caught by the yaw as
        // well as by the position.
        float yaw = 0.0f;
        for (const TPoint& point : points)
            waypoints->addFlag(point, yaw += 0.5f, name);
    }
    // The squadron's tracker after the script made it and gave it over.
    CUnitDestinationTracker* given(const std::string& factoryCall)
    {
        // The tracker is made by the script factory and handed over by the script, the way a
        // loaded order is. The pointer returned is the one the squadron holds, so the caller must
        // not delete it. The next call gives the squadron another tracker, so callers take the
        // text or the record they still need before calling again.
        EXPECT_TRUE(run("get_squadron( 'red' ):set_destination_tracker( " + factoryCall + " )")) << factoryCall;
        return red.getDestinationTracker();
    }

    CWaypointManager* waypoints = nullptr;
    CNamedMarker namedMarker;
};

} // namespace

TEST_F(DestinationTrackers, APointHandsOutItsPointAndFacingMovedByTheFormation)
{
    CFormationUnit& leader = join(red, TPoint(0.0f, 0.0f, 0.0f), 0.0f);
    CFormationUnit& second = join(red, TPoint(1.0f, 0.0f, 0.0f), 0.0f);
    CPointDestination point(TPoint(10.0f, 0.0f, 20.0f), 0.0f);
    point.setTimeToStay(4.0f);
    // Update computes the record for the unit passed in, and getDestination only returns the
    // latest one. Every check therefore needs its own update before it.
    point.update(second);
    expectAt(point.getDestination(), TPoint(10.0f, 0.0f, 20.0f), "no formator: the point itself");
    EXPECT_TRUE(point.getDestination().enabled);
    EXPECT_EQ(point.getDestination().time_to_stay, 4.0f);
    EXPECT_EQ(point.getDestination().yaw_type, TDestination::FACE_DEST_LOC);
    EXPECT_FLOAT_EQ(point.getDestination().reach_radius, TDestination::kDefaultReachRadius);

    red.set_formator(std::make_unique<CBoxFormator>(1, 1.0f));
    point.update(leader);
    expectAt(point.getDestination(), TPoint(10.0f, 0.0f, 20.0f), "place 0 stands at the centre");
    // The same tracker now serves another unit. The place comes from the unit passed to update, so
    // the record changes from (10, 0, 20) to (9, 0, 18) while the tracker's own point stays as it
    // was.
    point.update(second);
    expectAt(point.getDestination(), TPoint(9.0f, 0.0f, 18.0f), "place 1 one spacing behind, to the left");
}

TEST_F(DestinationTrackers, TheFirstHolderKeepsTheTrackerAndLaterOnesGetCopies)
{
    // Made with a bare new because adopt hands out the first owning pointer to this very object.
    // Had a unique_ptr held it already, two owners would delete it.
    auto* made = new CPointDestination(TPoint(1.0f, 2.0f, 3.0f), 0.5f);
    made->setTimeToStay(5.0f);
    std::unique_ptr<CUnitDestinationTracker> first = made->adopt();
    EXPECT_EQ(first.get(), made);
    EXPECT_TRUE(first->isOwned());
    // The tracker is owned by now, so adopt makes a copy. That way two holders never share one
    // object.
    std::unique_ptr<CUnitDestinationTracker> second = first->adopt();
    ASSERT_NE(second.get(), first.get());
    // The flag tells whether a tracker has been adopted, not whether a unique_ptr holds it: the
    // copy sits in one and still says no.
    EXPECT_FALSE(second->isOwned());
    EXPECT_FALSE(second->getDestination().enabled) << "a copy's record is fresh";

    CFormationUnit& unit = join(red, TPoint(), 0.0f);
    first->update(unit);
    second->update(unit);
    EXPECT_EQ(first->getDestination().time_to_stay, 5.0f) << "the unit given the tracker waits";
    EXPECT_EQ(second->getDestination().time_to_stay, 0.0f) << "a copy does not";
    // The texts are equal although the stay times are 5 and 0, so the text does not carry the stay
    // time.
    EXPECT_EQ(second->getLuaCode(), first->getLuaCode());
}

TEST_F(DestinationTrackers, ASquadronWithoutATrackerStandsWhereItsUnitsAre)
{
    red.setDestinationTracker(nullptr);
    EXPECT_EQ(red.getDestinationTracker(), nullptr) << "no living unit, no tracker";
    join(red, TPoint(0.0f, 0.0f, 0.0f), 0.0f);
    join(red, TPoint(4.0f, 0.0f, 2.0f), PI_F / 2.0f);
    red.resetFormation();
    // Asking for the tracker of a squadron with living units makes one when none is set. It stands
    // at their mean: x is (0 + 4) / 2 = 2, z is (0 + 2) / 2 = 1, and the yaw is halfway between 0
    // and a quarter turn.
    CUnitDestinationTracker* tracker = red.getDestinationTracker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_TRUE(tracker->isOwned());
    EXPECT_NEAR(tracker->getPosition().x, 2.0f, kDestinationTrackersTolerance);
    EXPECT_NEAR(tracker->getPosition().z, 1.0f, kDestinationTrackersTolerance);
    EXPECT_NEAR(tracker->getYaw(), PI_F / 4.0f, kDestinationTrackersTolerance);
    ASSERT_NE(red.getFormator(), nullptr);
    EXPECT_EQ(red.getFormator()->getType(), CFormator::FREEZE);
    // The frozen layout around the mean puts every unit where it stands.
    tracker->update(*members[1]);
    // The unit stood (2, 0, 1) away from the mean (2, 0, 1). The frozen layout adds that offset
    // again and arrives at (4, 0, 2).
    expectAt(tracker->getDestination(), TPoint(4.0f, 0.0f, 2.0f), "back where it stood");
}

TEST_F(DestinationTrackers, AWanderPicksRandomPointsAroundTheCentreFacingAway)
{
    CFormationUnit& unit = join(red, TPoint(), 0.0f);
    // The only unit has place 0, which stands at the centre of the formation. The formation
    // therefore adds no offset, and the distances below are those of the wander point alone.
    red.set_formator(std::make_unique<CBoxFormator>(1, 1.0f));
    const TPoint centre(5.0f, 1.0f, -5.0f);
    CWanderDestination wander(centre, 4.0f, 10.0f, 2.0f);
    // With a fixed seed every run sees the same 50 points, so a failure can be repeated.
    seedRandom(3);
    for (int call = 0; call < 50; ++call) {
        wander.update(unit);
        const TDestination& destination = wander.getDestination();
        const TPoint away = destination.loc - centre;
        const float distance = std::sqrt(away.x * away.x + away.z * away.z);
        EXPECT_GE(distance, 3.0f - kDestinationTrackersTolerance);
        EXPECT_LE(distance, 7.0f + kDestinationTrackersTolerance);
        EXPECT_NEAR(away.y, 0.0f, kDestinationTrackersTolerance);
        // Sine goes with x and cosine with z, since yaw 0 looks along +z. A point straight along
        // +x from the centre must have a yaw of a quarter turn: the sine is 1 and gives the whole
        // distance, the cosine is 0.
        EXPECT_NEAR(std::sin(destination.yaw) * distance, away.x, kDestinationTrackersTolerance) << "facing away from the centre";
        EXPECT_NEAR(std::cos(destination.yaw) * distance, away.z, kDestinationTrackersTolerance);
        // The stay is the third argument give or take the fourth: 10 - 2 = 8 up to 10 + 2 = 12.
        EXPECT_GE(destination.time_to_stay, 8.0f - kDestinationTrackersTolerance);
        EXPECT_LE(destination.time_to_stay, 12.0f + kDestinationTrackersTolerance);
        EXPECT_EQ(destination.reach_radius, 1.0f);
        EXPECT_TRUE(destination.enabled);
    }
    // Three draws per call, no more.
    seedRandom(3);
    for (int draw = 0; draw < 3; ++draw)
        randomNumber();
    // The value the generator gives after three draws from seed 3. If update drew two or four
    // times, the draw after it would be another one. The count matters because the generator is
    // shared: an extra draw would shift the numbers for everything that draws later.
    const int fourth = randomNumber();
    seedRandom(3);
    wander.update(unit);
    EXPECT_EQ(randomNumber(), fourth);
}

TEST_F(DestinationTrackers, FollowingAnElementHoldsItsSpotUntilTheElementMovesFarEnough)
{
    CFormationUnit& unit = join(red, TPoint(50.0f, 0.0f, 50.0f), 0.0f);
    // Held by a pointer so that the test can destroy the element while the tracker still follows
    // it.
    auto followed = std::make_unique<CSpatialElem>();
    followed->set_position(TPoint(1.0f, 0.0f, 1.0f));
    CSpatialElemDestination follow(followed.get(), 0.25f, 3.0f);
    struct TStep {
        TPoint elementAt;
        TPoint expected;
        float timeToStay;
    };
    // The distance is measured from the spot being held, not from where the element was at the
    // last call. At x 3.9 it is 2.9 away from the spot at x 1 and the spot stays. At x 4 it is
    // exactly 3 away, which is enough, although the last step was only 0.1. A spot that has just
    // changed has a stay of 0, a held one 2.
    const TStep steps[] = {
        // A new tracker goes to the element at once, even near the origin.
        {{1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, 0.0f},
        {{2.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, 2.0f},
        {{3.9f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, 2.0f},
        {{4.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 1.0f}, 0.0f},
        {{4.0f, 0.0f, 1.5f}, {4.0f, 0.0f, 1.0f}, 2.0f},
    };
    for (const TStep& step : steps) {
        followed->set_position(step.elementAt);
        follow.update(unit);
        const TDestination& destination = follow.getDestination();
        expectAt(destination, step.expected, "element at x " + std::to_string(step.elementAt.x));
        EXPECT_EQ(destination.time_to_stay, step.timeToStay);
        EXPECT_FLOAT_EQ(destination.expiryTime, engineGameTime() + 2.0f) << "asks again within 2 s";
        EXPECT_FLOAT_EQ(destination.yaw, 0.25f);
        EXPECT_EQ(destination.reach_radius, 1.0f);
    }
    // The position is that of the living element, here z 1.5, while the destination still holds
    // the spot at z 1.
    EXPECT_NEAR(follow.getPosition().z, 1.5f, kDestinationTrackersTolerance);
    // From here on update must not touch the element. The tracker has to notice that it is gone
    // and fall back to the spot it last handed out, for its position too.
    followed.reset();
    follow.update(unit);
    expectAt(follow.getDestination(), TPoint(4.0f, 0.0f, 1.0f), "the element is gone: the last spot");
    EXPECT_NEAR(follow.getPosition().x, 4.0f, kDestinationTrackersTolerance);

    CSpatialElem other;
    // With four arguments the final yaw stands between the first yaw and the distance. Here that
    // is -1, and it replaces the 0.25.
    CSpatialElemDestination ending(&other, 0.25f, -1.0f, 3.0f);
    ending.update(unit);
    EXPECT_FLOAT_EQ(ending.getDestination().yaw, -1.0f) << "the final yaw wins";
}

TEST_F(DestinationTrackers, FollowingAnElementThatCannotBeNamedSaysItIsNotSaved)
{
    CSpatialElem plain;
    CSpatialElemDestination follow(&plain, 0.0f, 2.0f);
    CWarningRecorder warnings;
    // A plain element has no text that would find it again. The tracker then gives an empty text,
    // so the caller has to be ready for an order without one.
    EXPECT_EQ(follow.getLuaCode(), "");
    EXPECT_TRUE(warnings.any("cannot be named; the order is not saved"));
}

TEST_F(DestinationTrackers, FollowingANamedElementIsRebuiltFromItsText)
{
    join(red, TPoint(), 0.0f);
    // The two forms of the factory, without and with a final yaw. Each call is spelled exactly as
    // the tracker writes it, spaces and short numbers included, because the text is compared as a
    // whole.
    for (const char* call : {"new_spatial_elem_destination( test_marker(), 0.5, 3 )",
                             "new_spatial_elem_destination( test_marker(), 0.5, -1.25, 3 )"}) {
        CUnitDestinationTracker* made = given(call);
        ASSERT_NE(made, nullptr) << call;
        // Copied before the next given call puts another tracker in this one's place.
        const std::string written = made->getLuaCode();
        EXPECT_EQ(written, call);
        CUnitDestinationTracker* loaded = given(written);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getLuaCode(), written);
        // Moved only after loading. A tracker that had merely stored the element's position would
        // still report the old one.
        namedMarker.set_position(TPoint(7.0f, 0.0f, 8.0f));
        EXPECT_NEAR(loaded->getPosition().x, 7.0f, kDestinationTrackersTolerance) << "it follows the same element";
    }
}

TEST_F(DestinationTrackers, AClosedTrayectoryGoesRoundAndAnOpenOneStopsAtItsEnd)
{
    const std::vector<TPoint> corners = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}};
    addWaypoint("ring", true, corners);
    addWaypoint("road", false, corners);
    // The unit is never moved. The route goes on by one point with each update, whether or not the
    // unit has arrived, so whoever calls update decides when a point is done with.
    CFormationUnit& unit = join(red, TPoint(), 0.0f);
    struct TCase {
        const char* waypoint;
        std::vector<int> points;
        std::vector<bool> passThrough;
    };
    // The closed route wraps from point 2 to point 0 and has no end to stop at, so passThrough
    // stays true. The open one stays at point 2, and passThrough is false from the first time that
    // point is handed out.
    const TCase cases[] = {
        {"ring", {0, 1, 2, 0, 1, 2, 0}, {true, true, true, true, true, true, true}},
        {"road", {0, 1, 2, 2, 2}, {true, true, false, false, false}},
    };
    for (const TCase& test : cases) {
        const CWaypoint& waypoint = *waypoints->getWaypoint(test.waypoint);
        // The last argument is the point the first update hands out, not the one before it.
        CTrayectoryDestination route(waypoint, 0.75f, 0);
        for (size_t call = 0; call < test.points.size(); ++call) {
            route.update(unit);
            const TDestination& destination = route.getDestination();
            const TWaypointPoint& expected = waypoint.getPoints()[size_t(test.points[call])];
            const std::string what = std::string(test.waypoint) + " call " + std::to_string(call);
            expectAt(destination, TPoint(expected.x, expected.y, expected.z), what);
            EXPECT_FLOAT_EQ(destination.yaw, expected.yaw) << what;
            EXPECT_EQ(destination.passThrough, test.passThrough[call]) << what;
            EXPECT_EQ(destination.reach_radius, 0.75f) << what;
            EXPECT_TRUE(destination.enabled);
        }
    }
}

TEST_F(DestinationTrackers, ATrayectoryIsWrittenWithTheNextPointAndGoesOnFromThereWhenLoaded)
{
    addWaypoint("road", false, {{0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 0.0f}});
    CFormationUnit& unit = join(red, TPoint(), 0.0f);
    CUnitDestinationTracker* route = given("new_trayectory_destination( 'road', 2, 0 )");
    ASSERT_NE(route, nullptr);
    // Two updates hand out points 0 and 1, which leaves 2 as the next index. That is the number in
    // the text below.
    route->update(unit);
    route->update(unit);
    const std::string written = route->getLuaCode();
    EXPECT_EQ(written, "new_trayectory_destination( \"road\", 2, 2 )");
    CUnitDestinationTracker* loaded = given(written);
    ASSERT_NE(loaded, nullptr);
    loaded->update(unit);
    // The first update after loading gives point 2 at x 9. A unit saved on its way to point 1 does
    // not go back for it.
    EXPECT_NEAR(loaded->getDestination().loc.x, 9.0f, kDestinationTrackersTolerance) << "the point after the one it was heading for";
    EXPECT_EQ(given("new_trayectory_destination( 'road', 2, 1.7 )")->getLuaCode(),
              "new_trayectory_destination( \"road\", 2, 1 )")
        << "a fractional index is cut toward zero";
}

TEST_F(DestinationTrackers, WaypointNamesReadBackAsWrittenAndRunNoCode)
{
    // The name holds what could end or bend a Lua string: quotes, a backslash and a line break,
    // with a closing bracket, an assignment and a comment mark between them. Pasted in without
    // escapes, the first quote would close the string and the assignment to ran would be executed
    // as code.
    const std::string hostile = "x\" ) ran = true --\\\n\"";
    addWaypoint(hostile, false, {{1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}});
    ASSERT_NE(waypoints->getWaypoint(hostile), nullptr);
    join(red, TPoint(), 0.0f);
    CTrayectoryDestination route(*waypoints->getWaypoint(hostile), 1.0f, 1);
    const std::string written = route.getLuaCode();
    CUnitDestinationTracker* loaded = given(written);
    ASSERT_NE(loaded, nullptr) << written;
    EXPECT_EQ(loaded->getLuaCode(), written);
    // A global that was never assigned is nil, so this shows that the name stayed a name while the
    // text was run.
    EXPECT_EQ(eval("tostring( ran )"), "nil");
}

TEST_F(DestinationTrackers, RoutesAndWandersThatCannotBeWalkedAreRefused)
{
    // Defined but without flags, which is a different case from 'nowhere', a name that was never
    // defined. Each has its own warning.
    waypoints->createWaypoint("bare", "", 0xFFFFFFFFu, false, false, false, false);
    // In Lua 0/0 is not a number and 1/0 is infinite, so a script can pass either one without an
    // error of its own. The factories have to catch them, in a point as well as in a yaw.
    const struct {
        const char* call;
        const char* warning;
    } cases[] = {
        {"new_trayectory_destination( 'nowhere', 1, 0 )", "Trayectory nowhere is not defined"},
        {"new_trayectory_destination( 'bare', 1, 0 )", "trayectory bare has no points"},
        {"new_wander_destination( TPoint( 0, 0, 0 ), 0, 1, 1 )", "a wander destination needs a radius above 0"},
        {"new_wander_destination( TPoint( 0, 0, 0 ), -2, 1, 1 )", "a wander destination needs a radius above 0"},
        {"new_wander_destination( TPoint( 0, 0/0, 0 ), 2, 1, 1 )", "not finite"},
        {"new_point_yaw_destination( TPoint( 0, 0, 0 ), 1/0 )", "not finite"},
        {"new_spatial_elem_destination( nil, 0, 1 )", "needs an object to follow"},
    };
    for (const auto& test : cases) {
        CWarningRecorder warnings;
        // A refused call returns nil and raises no script error. The tostring around it turns that
        // nil into a text that eval can hand back.
        EXPECT_EQ(eval(std::string("tostring( ") + test.call + " )"), "nil") << test.call;
        EXPECT_TRUE(warnings.any(test.warning)) << test.call;
    }
}

TEST_F(DestinationTrackers, ARouteWhoseWaypointLostItsPointsHoldsTheUnitStill)
{
    waypoints->createWaypoint("bare", "", 0xFFFFFFFFu, false, false, false, false);
    CFormationUnit& unit = join(red, TPoint(3.0f, 0.0f, 4.0f), 1.0f);
    // Built directly, because the script factory refuses a waypoint without points. The route then
    // has nothing to index and must answer with the unit's own position and facing.
    CTrayectoryDestination route(*waypoints->getWaypoint("bare"), 1.0f, 0);
    CWarningRecorder warnings;
    for (int call = 0; call < 3; ++call) {
        route.update(unit);
        expectAt(route.getDestination(), TPoint(3.0f, 0.0f, 4.0f), "where the unit stands");
        EXPECT_FLOAT_EQ(route.getDestination().yaw, 1.0f);
        EXPECT_FALSE(route.getDestination().passThrough);
    }
    // Three updates but a single warning: the route remembers that it has complained, so a unit
    // asking again and again does not fill the log.
    EXPECT_EQ(warnings.warnings().size(), 1u) << "said once";
    EXPECT_TRUE(warnings.any("trayectory bare has no points"));
}

TEST_F(DestinationTrackers, PointAndWanderTextsReadBackToTheSameTrackers)
{
    CFormationUnit& unit = join(red, TPoint(), 0.0f);
    // The text is not always the call that made the tracker. A point without a yaw is written in
    // the longer form with yaw 0, and the 5 in the third case is left out of the text.
    const struct {
        const char* made;
        const char* written;
    } cases[] = {
        {"new_point_destination( TPoint( 1, 2, 3 ) )", "new_point_yaw_destination( TPoint(1,2,3), 0 )"},
        {"new_point_yaw_destination( TPoint( 1, 2, 3 ), 0.5 )", "new_point_yaw_destination( TPoint(1,2,3), 0.5 )"},
        {"new_point_yaw_destination( TPoint( 1, 2, 3 ), 0.5, 5 )", "new_point_yaw_destination( TPoint(1,2,3), 0.5 )"},
        {"new_wander_destination( TPoint( -1, 0, 2.5 ), 4, 10, 2 )",
         "new_wander_destination( TPoint(-1,0,2.5), 4, 10, 2 )"},
    };
    for (const auto& test : cases) {
        CUnitDestinationTracker* made = given(test.made);
        ASSERT_NE(made, nullptr) << test.made;
        EXPECT_EQ(made->getLuaCode(), test.written);
        // A wander draws its point from the shared generator, so both trackers start from the same
        // seed before their update. Without that they would pick different points even with equal
        // settings. For the point trackers the seed makes no difference.
        seedRandom(8);
        made->update(unit);
        // A copy of the record, not a reference, since the tracker it comes from is replaced by
        // the next given call.
        const TDestination first = made->getDestination();
        CUnitDestinationTracker* loaded = given(made->getLuaCode());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getLuaCode(), test.written);
        seedRandom(8);
        loaded->update(unit);
        expectAt(loaded->getDestination(), first.loc, test.made);
        EXPECT_EQ(loaded->getDestination().yaw, first.yaw) << test.made;
    }
}

namespace {

// Gives null when there is no current army manager or the id is not valid. The id is checked
// before getUnit is called with it. A script sees nil, which the factory for followers then
// refuses.
CUnitInstance* unitById(int id)
{
    const CArmyManager* army = CArmyManager::current();
    return army && army->isValidUnitId(id) ? army->getUnit(id) : nullptr;
}

// Scripts reach units as the game status names them, get_unit_by_id( id ).
class UnitDestinations : public DestinationTrackers {
protected:
    void SetUp() override
    {
        DestinationTrackers::SetUp();
        lua_State* L = game->getScripter()->getState();
        // Registers the class only if scripts do not know the name yet. The base has to be named
        // so that a unit also fits where a script function takes a CSpatialElem. The function
        // below returns a pointer to this class, which luabind can only hand to a script once the
        // class is registered.
        if (eval("tostring( CUnitInstance )") == "nil")
            luabind::module(L)[luabind::class_<CUnitInstance, CSpatialElem>("CUnitInstance")];
        if (eval("tostring( get_unit_by_id )") == "nil")
            luabind::module(L)[luabind::def("get_unit_by_id", &unitById)];
    }
};

} // namespace

TEST_F(UnitDestinations, AFollowerTakesTheLeadersFacingWhileItMoves)
{
    CFormationUnit& leader = join(red, TPoint(0.0f, 0.0f, 0.0f), 1.0f);
    CFormationUnit& follower = join(red, TPoint(9.0f, 0.0f, 9.0f), 0.0f);
    // The formation's yaw is 0.25 and the leader faces 1, so the yaw in a record tells which of
    // the two was used. The last number is how far the leader may get from the held spot.
    CUnitDestination follow(&leader, 0.25f, 5.0f);
    follow.update(follower);
    expectAt(follow.getDestination(), TPoint(0.0f, 0.0f, 0.0f), "first: to the leader");
    EXPECT_EQ(follow.getDestination().time_to_stay, 0.0f);

    struct TStep {
        TPoint leaderAt;
        float timeToStay;
        float yaw;
    };
    // Moving means that the leader's position differs from the one at the previous update. The
    // first step goes from x 0 to x 1, the second stays at 1 and so counts as standing. The
    // distance is taken from the held spot at x 0: 1 is below 5, while 6 is beyond it and moves
    // the spot.
    const TStep steps[] = {
        // A small move: the spot is held, but the leader moves, so only briefly.
        {{1.0f, 0.0f, 0.0f}, 0.5f, 1.0f},
        // Standing still: the spot is held 2 s, facing the formation's way.
        {{1.0f, 0.0f, 0.0f}, 2.0f, 0.25f},
        // Far enough: the new spot at once, with the leader's facing.
        {{6.0f, 0.0f, 0.0f}, 0.0f, 1.0f},
    };
    for (const TStep& step : steps) {
        leader.set_position(step.leaderAt);
        follow.update(follower);
        EXPECT_EQ(follow.getDestination().time_to_stay, step.timeToStay) << step.leaderAt.x;
        EXPECT_FLOAT_EQ(follow.getDestination().yaw, step.yaw) << step.leaderAt.x;
        EXPECT_EQ(follow.getDestination().yaw_type, TDestination::FACE_DEST_LOC);
    }
}

TEST_F(UnitDestinations, TextsNameTheFollowedUnitByIdAndReadBack)
{
    join(red, TPoint(), 0.0f);
    CFormationUnit& leader = join(red, TPoint(3.0f, 0.0f, 3.0f), 0.0f);
    // The script texts below name the followed unit as 1. If the fixture numbered its units
    // otherwise, the test stops here and not at a confusing mismatch of texts.
    ASSERT_EQ(leader.get_net_id(), 1);
    const struct {
        const char* made;
        const char* written;
    } cases[] = {
        {"new_unit_destination( get_unit_by_id( 1 ), 0.5, 3 )", "new_unit_destination( get_unit_by_id( 1 ), 0.5, 3)"},
        {"new_unit_destination( get_unit_by_id( 1 ), 0.5, -2, 3 )",
         "new_unit_destination( get_unit_by_id( 1 ), 0.5, -2, 3)"},
    };
    for (const auto& test : cases) {
        CUnitDestinationTracker* made = given(test.made);
        ASSERT_NE(made, nullptr) << test.made;
        EXPECT_EQ(made->getLuaCode(), test.written);
        CUnitDestinationTracker* loaded = given(made->getLuaCode());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getLuaCode(), test.written);
        // The leader stands at x 3 and the other unit at x 0, so this also tells that the id led
        // back to the right one.
        EXPECT_NEAR(loaded->getPosition().x, 3.0f, kDestinationTrackersTolerance);
    }
}

TEST_F(UnitDestinations, ASavedGameNamingAMissingUnitGivesNoTrackerAndAGoneUnitIsNotSaved)
{
    join(red, TPoint(), 0.0f);
    {
        CWarningRecorder warnings;
        // No unit has the id 99, so the lookup gives nil and the factory gets nothing to follow.
        // It warns and returns nil, and the script goes on.
        EXPECT_EQ(eval("tostring( new_unit_destination( get_unit_by_id( 99 ), 0, 3 ) )"), "nil");
        EXPECT_TRUE(warnings.any("new_unit_destination needs a unit to follow"));
    }
    // Made here and not through join, so that the test owns the unit and can destroy it while the
    // tracker still follows it.
    auto leader = std::make_unique<CFormationUnit>(&red);
    CUnitDestination follow(leader.get(), 0.0f, 3.0f);
    leader.reset();
    CWarningRecorder warnings;
    // The tracker must know that its unit is gone before it asks for the id. The text is empty, as
    // it is for an element that cannot be named.
    EXPECT_EQ(follow.getLuaCode(), "");
    EXPECT_TRUE(warnings.any("the unit a unit follows is gone; the order is not saved"));
}

TEST_F(DestinationTrackers, ANewFormationMakesEveryUnitAskForItsSpotAtOnce)
{
    CFormationUnit& first = join(red, TPoint(0.0f, 0.0f, 0.0f), 0.0f);
    CFormationUnit& second = join(red, TPoint(2.0f, 0.0f, 0.0f), 0.0f);
    // Both records of each unit are enabled and it has 3 s left before it thinks again. Without
    // the reset it would go on walking to its old spot for that long.
    TDestination walking;
    walking.enabled = true;
    walking.loc = TPoint(5.0f, 0.0f, 5.0f);
    for (CFormationUnit* unit : {&first, &second}) {
        unit->setDestination(walking);
        unit->setCurrentDestination(walking);
        unit->setRemainingTimeToThink(3.0f);
    }
    // This call alone has to reset the units, since nothing is updated between it and the checks.
    red.set_formator(std::make_unique<CTriangleFormator>(1.0f));
    for (CFormationUnit* unit : {&first, &second}) {
        EXPECT_FALSE(unit->getDestination().enabled);
        EXPECT_FALSE(unit->getCurrentDestination().enabled);
        // Only the enabled flag is cleared and the location stays at x 5, so an old location in a
        // record does not mean that the unit is still going there.
        EXPECT_NEAR(unit->getCurrentDestination().loc.x, 5.0f, kDestinationTrackersTolerance) << "a disabled copy of the destination";
        EXPECT_EQ(unit->getRemainingTimeToThink(), 0.0f);
    }
}
