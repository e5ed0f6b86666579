// Obstacle outlines made from waypoints, walkable tops, and the outlines
// that share edges with a neighbour.

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Random.h"
#include "engine/math/SpatialElem.h"
#include "game/waypoints/PolygonShape.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// With x0 < x1 and z0 < z1 the corners already run in the inward winding, so closing leaves their
// order alone and edge 0 is the side at z0. A non-blocking outline acts as a walkable top at
// `height`, a blocking one as a wall.
CPolygonShape makeOutline(float x0, float z0, float x1, float z1, float height, bool blocking)
{
    CPolygonShape polygon;
    for (const TPoint& p : {TPoint(x0, height, z0), TPoint(x1, height, z0), TPoint(x1, height, z1), TPoint(x0, height, z1)})
        polygon.addVertex(p);
    polygon.close(blocking, true);
    return polygon;
}

// The second set_position turns `from` into the previous position, which gives the collision code
// a step to judge. The walker starts with no support; tests that need it to stand on something
// call setSupport themselves.
class CWalker : public CSpatialElem {
public:
    CWalker(const TPoint& from, const TPoint& to, float walkerRadius = 1.0f) : radius(walkerRadius)
    {
        set_position(from);
        set_position(to);
    }
    float get_radius() const override { return radius; }
    float radius;
};

} // namespace

TEST(WaypointOutlines, AWallDrawnClockwiseIsReversedAndContainsItsOutline)
{
    CWaypointManager waypoints;
    // The waypoint has to exist before its flags, which find it by name. fillPolygon then takes
    // the flags in the order they were created and also closes the outline, so there is no call to
    // close here.
    waypoints.createWaypoint("pen", "", 0xFFFFFFFFu, true, true, false, false);
    for (const TPoint& p : {TPoint(0, 0, 0), TPoint(0, 0, 1), TPoint(1, 0, 1), TPoint(1, 0, 0)})
        waypoints.createFlag(p, "pen");
    CPolygonShape pen;
    waypoints.fillPolygon("pen", pen);
    ASSERT_EQ(pen.getEdges().size(), 4u);
    const TPoint expected[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(pen.getEdges()[i].start.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(pen.getEdges()[i].start.z, expected[i].z) << i;
    }
    EXPECT_TRUE(pen.isConvex());
    EXPECT_TRUE(pen.hasInwardWinding());

    // Points on an edge or exactly on a corner, such as (1,1), count as inside.
    const struct {
        TPoint at;
        bool inside;
    } cases[] = {{{0.5f, 0, 0.5f}, true}, {{0, 0, 0.5f}, true}, {{1, 0, 1}, true}, {{1.01f, 0, 0.5f}, false},
                 {{0.5f, 0, -0.01f}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(pen.containsPoint(c.at, 0.0f), c.inside) << c.at;
    // A negative radius asks whether the point lies at least that deep inside every edge. The
    // middle of the unit square is 0.5 from each side, so -0.5 holds and -0.51 fails; a point at x
    // = 0.2 is too close to the left side for -0.3.
    EXPECT_TRUE(pen.overlapsCircle(TPoint(0.5f, 0, 0.5f), -0.5f)) << "a circle that just fits lies inside";
    EXPECT_FALSE(pen.overlapsCircle(TPoint(0.5f, 0, 0.5f), -0.51f));
    EXPECT_FALSE(pen.overlapsCircle(TPoint(0.2f, 0, 0.5f), -0.3f));
}

TEST(WalkableTops, ATopWithinAStepIsSteppedOntoAndAHigherOneIsAWall)
{
    const struct {
        float above;
        bool stopped;
        bool standsOnIt;
    } cases[] = {{0.4f, false, true}, {-1.0f, false, true}, {0.6f, true, false}};
    // The walker's feet are at height 2, so the tops lie at 2.4, 1.0 and 2.6. The step limit falls
    // between 0.4 and 0.6 above the feet, while a top below them is accepted too. A false result
    // from collide does not mean nothing happened: the support may have changed.
    for (const auto& c : cases) {
        CPolygonShape top = makeOutline(0, 0, 4, 4, 2.0f + c.above, false);
        CWalker walker(TPoint(-3, 2, 2), TPoint(1, 2, 2));
        EXPECT_EQ(top.collide(walker), c.stopped) << c.above;
        EXPECT_EQ(walker.getSupport() == &top, c.standsOnIt) << c.above;
        EXPECT_EQ(walker.get_position().x < 0.0f, c.stopped) << "pushed back out: " << c.above;
    }
}

TEST(WalkableTops, ARaisedTopKeepsItsWalkerAndALowOneLetsItGo)
{
    // Without an engine the terrain is at height 0.
    CPolygonShape deck = makeOutline(0, 0, 4, 4, 3.0f, false);
    CWalker walker(TPoint(2, 3, 2), TPoint(4.5f, 3, 2.5f), 0.5f);
    // Without this the deck would not know the walker as its own. The step to x = 4.5 leaves the
    // top, whose edge is at 4, and is pulled back to 4 - 0.5 - 0.01 = 3.49.
    walker.setSupport(&deck);
    EXPECT_TRUE(deck.collide(walker));
    EXPECT_NEAR(walker.get_position().x, 3.49f, 1e-4f) << "r + 0.01 inside the edge";
    EXPECT_NEAR(walker.get_position().z, 2.5f, 1e-4f) << "the move along the edge is kept";
    EXPECT_EQ(walker.getSupport(), &deck);

    // The walker's far side reaches only 2.2 + 0.5 = 2.7, short of the edge at 4, so the position
    // stays untouched.
    CWalker wellInside(TPoint(2, 3, 2), TPoint(2.2f, 3, 2), 0.5f);
    wellInside.setSupport(&deck);
    EXPECT_FALSE(deck.collide(wellInside));
    EXPECT_FLOAT_EQ(wellInside.get_position().x, 2.2f);

    // The same kind of step off the edge, but the top is just 0.2 above the terrain, so the walker
    // is released instead of held.
    CPolygonShape mat = makeOutline(0, 0, 4, 4, 0.2f, false);
    CWalker off(TPoint(3, 0.2f, 2), TPoint(4.5f, 0.2f, 2), 0.5f);
    off.setSupport(&mat);
    EXPECT_FALSE(mat.collide(off));
    EXPECT_EQ(off.getSupport(), nullptr) << "a top at the ground's height is walked off";
}

TEST(WalkableTops, SharedEdgesHandTheWalkerOverAndPushOutReachesTheNeighbour)
{
    CPolygonShape west = makeOutline(0, 0, 4, 4, 3.0f, false);
    CPolygonShape east = makeOutline(4, 0, 8, 4, 3.0f, false);
    // Linking must come before the collisions: an unlinked edge of this raised top would hold the
    // walker back, as the deck does in the test above.
    west.linkEdges(east);

    // Across the shared edge the walker is not held, and the neighbour of
    // the same height takes it over.
    CWalker walker(TPoint(3.5f, 3, 2), TPoint(4.5f, 3, 2), 0.5f);
    walker.setSupport(&west);
    EXPECT_FALSE(west.collide(walker));
    EXPECT_FLOAT_EQ(walker.get_position().x, 4.5f);
    EXPECT_FALSE(east.collide(walker));
    EXPECT_EQ(walker.getSupport(), &east);

    // Blocking pieces: a step into the east piece's outer edge is pushed out
    // through the west piece's shared edge.
    CPolygonShape westWall = makeOutline(0, 0, 4, 4, 0.0f, true);
    CPolygonShape eastWall = makeOutline(4, 0, 8, 4, 0.0f, true);
    westWall.linkEdges(eastWall);
    // The walker has the default radius 1 and ends at z = -0.5 beside the edge z = 0, so it
    // overlaps and goes to -1 - 0.01 = -1.01. At x = 6 it is next to the east piece only, yet the
    // call is made on the west one.
    CWalker bumper(TPoint(6, 0, -3), TPoint(6, 0, -0.5f));
    EXPECT_TRUE(westWall.pushOut(bumper));
    EXPECT_NEAR(bumper.get_position().z, -1.01f, 1e-4f);
}

TEST(WaypointOutlines, AWallThatIsAlsoALimiterNeverPushes)
{
    // The step ends well inside the outline, where a plain wall would push back; with both flags
    // set the limiter wins and the position is kept.
    CPolygonShape both = makeOutline(0, 0, 4, 4, 0.0f, true);
    both.setBotLimiter(true);
    CWalker walker(TPoint(-3, 0, 2), TPoint(1, 0, 2));
    EXPECT_FALSE(both.collide(walker));
    EXPECT_FALSE(both.pushOut(walker));
    EXPECT_FLOAT_EQ(walker.get_position().x, 1.0f);
}

TEST(WaypointOutlines, TheSteeringQueryTurnsRoundTheCornerAwayFromTheCentre)
{
    const CPolygonShape square = makeOutline(0, 0, 4, 4, 0.0f, true);
    const float diagonal = std::sqrt(0.5f);
    // The side of the centre (2,2) on which the path runs decides the corner. In the last case z =
    // 3.5 is above the centre and the entry is on the right side, so the route turns at (4,4) with
    // a normal pointing to plus x and plus z.
    const struct {
        TPoint from, to;
        TPoint entry, corner, normal;
    } cases[] = {
        {{-2, 0, 1}, {2, 0, 1}, {0, 0, 1}, {0, 0, 0}, {-diagonal, 0, -diagonal}},
        {{-2, 0, 3}, {2, 0, 3}, {0, 0, 3}, {0, 0, 4}, {-diagonal, 0, diagonal}},
        {{6, 0, 3.5f}, {2, 0, 3.5f}, {4, 0, 3.5f}, {4, 0, 4}, {diagonal, 0, diagonal}},
    };
    for (const auto& c : cases) {
        TCollisionHit hit;
        ASSERT_TRUE(square.findRoute(c.from, c.to, hit)) << c.from;
        EXPECT_NEAR(hit.point.x, c.entry.x, 1e-4f) << c.from;
        EXPECT_NEAR(hit.point.z, c.entry.z, 1e-4f) << c.from;
        EXPECT_NEAR(hit.steeringPoint.x, c.corner.x, 1e-4f) << c.from;
        EXPECT_NEAR(hit.steeringPoint.z, c.corner.z, 1e-4f) << c.from;
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f) << c.from;
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f) << c.from;
    }
    TCollisionHit hit;
    EXPECT_FALSE(square.findRoute(TPoint(-2, 0, 6), TPoint(2, 0, 6), hit)) << "passing by";
}

TEST(WaypointOutlines, RandomPointsFallInsideAndFollowTheGamesSequence)
{
    const CPolygonShape square = makeOutline(0, 0, 4, 4, 0.0f, true);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        seedRandom(seed);
        const TPoint first = square.randomPoint();
        EXPECT_TRUE(square.containsPoint(first, 0.0f)) << seed;
        // The first draw has advanced the shared generator, so it must be seeded again to give the
        // same point.
        seedRandom(seed);
        const TPoint again = square.randomPoint();
        EXPECT_FLOAT_EQ(first.x, again.x) << seed;
        EXPECT_FLOAT_EQ(first.z, again.z) << seed;
    }
}

TEST(WaypointOutlines, TheOutlineDumpsAsAWaypointDefinition)
{
    CPolygonShape triangle;
    for (const TPoint& p : {TPoint(0, 3, 0), TPoint(2.5f, 3, 0), TPoint(0, 3, -1.25f)})
        triangle.addVertex(p);
    // The third point has negative z, which makes the order clockwise, so closing swaps the second
    // and third points.
    triangle.close(true, true);
    std::ostringstream text;
    text << triangle;
    // The heights are written as 0.0 although the vertices were added at height 3.
    EXPECT_EQ(text.str(), "<waypoint_def>\n"
                          "  <waypoint position=\"0 0.0 0\"/>\n"
                          "  <waypoint position=\"0 0.0 -1.25\"/>\n"
                          "  <waypoint position=\"2.5 0.0 0\"/>\n"
                          "</waypoint_def>\n")
        << "reversed to its inward winding first";
}
