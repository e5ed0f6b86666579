#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/math/SpatialElem.h"

namespace {

const float kHalf = std::sqrt(0.5f);

CPolygonShape makePolygon(const std::vector<TPoint>& points)
{
    CPolygonShape polygon;
    for (const TPoint& p : points)
        polygon.addVertex(p);
    polygon.close(true, true);
    return polygon;
}

std::vector<TPoint> flat(const std::vector<std::pair<float, float>>& xz)
{
    std::vector<TPoint> points;
    for (const auto& p : xz)
        points.emplace_back(p.first, 0.0f, p.second);
    return points;
}

// A U open towards +z: solid arms x 0..2 and 4..6, base z 0..2, pocket
// x 2..4, z 2..6. Edges 3 to 5 make the pocket of the exit (4,6) -> (2,6).
const std::vector<TPoint> kU = flat({{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}});

// Two pockets (x 2..4 and 6..8, z 2..6) with a prong between them.
const std::vector<TPoint> kE =
    flat({{0, 0}, {10, 0}, {10, 6}, {8, 6}, {8, 2}, {6, 2}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}});

TPoint at(float x, float z)
{
    return TPoint(x, 0.0f, z);
}

void expectPoint(const TPoint& actual, float x, float z, const char* what)
{
    EXPECT_NEAR(actual.x, x, 1e-4f) << what;
    EXPECT_NEAR(actual.z, z, 1e-4f) << what;
}

class CConcaveShapeMover : public CSpatialElem {
public:
    CConcaveShapeMover(const TPoint& from, const TPoint& to, float radius) : radius(radius)
    {
        set_position(from);
        set_position(to);
    }
    float get_radius() const override { return radius; }
    float radius;
};

} // namespace

TEST(ConcaveShape, HullExitsAndCornerFlags)
{
    for (bool reversed : {false, true}) {
        std::vector<TPoint> points = kU;
        if (reversed)
            std::reverse(points.begin() + 1, points.end());
        const ConcaveShape shape(makePolygon(points));
        const std::vector<TOutlineEdge>& edges = shape.getEdges();
        ASSERT_EQ(edges.size(), 8u);
        EXPECT_FALSE(makePolygon(points).isConvex());
        EXPECT_TRUE(shape.hasInwardWinding());

        const CPolygonShape& hull = shape.getHull();
        // The wall tops on the hull's line stay hull vertices.
        ASSERT_EQ(hull.getEdges().size(), 6u);
        ASSERT_EQ(shape.getHullExits().size(), 1u);
        const TOutlineEdge& exit = hull.getEdges()[size_t(shape.getHullExits()[0])];
        EXPECT_EQ(exit.exitId, 0);
        expectPoint(exit.start, 4, 6, "exit start");
        expectPoint(exit.end, 2, 6, "exit end");
        int hullEdgesWithoutExit = 0;
        for (const TOutlineEdge& edge : hull.getEdges())
            hullEdgesWithoutExit += edge.exitId == -1;
        EXPECT_EQ(hullEdgesWithoutExit, 5);

        const int exits[] = {-1, -1, -1, 0, 0, 0, -1, -1};
        // Flagged: the pocket's corners at its mouth, (4,6) and (2,6); never
        // between hull edges, nor at the pocket's inner corners.
        const int flags[] = {0, 0, 2, 1, 0, 2, 1, 0};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(edges[i].exitId, exits[i]) << "edge " << i << (reversed ? " reversed" : "");
            EXPECT_EQ(edges[i].cornerFlags, flags[i]) << "edge " << i << (reversed ? " reversed" : "");
        }
    }
}

TEST(ConcaveShape, KeepsTheNameDamageAndLimiterOfItsPolygon)
{
    CPolygonShape wall = makePolygon(kU);
    wall.setName("spiked_wall");
    wall.setDamaging(true);
    wall.setBlocking(false);
    const ConcaveShape shape(wall);
    EXPECT_EQ(shape.getName(), "spiked_wall");
    EXPECT_TRUE(shape.isDamaging());
    EXPECT_TRUE(shape.isBlocking());
    EXPECT_FALSE(shape.isBotLimiter());
    EXPECT_EQ(shape.getShapeKind(), 3);

    CPolygonShape limiter = makePolygon(kU);
    limiter.setBotLimiter(true);
    EXPECT_TRUE(ConcaveShape(limiter).isBotLimiter());
}

TEST(ConcaveShape, RefusesFewerThanThreeVertices)
{
    const ConcaveShape shape(makePolygon(flat({{0, 0}, {1, 0}})));
    EXPECT_TRUE(shape.getEdges().empty());
    TCollisionHit hit;
    EXPECT_FALSE(shape.findRoute(at(-1, 0), at(3, 0), hit));
    EXPECT_FALSE(shape.containsPoint(at(0.5f, 0), 0.0f));
}

TEST(ConcaveShape, ContainmentAndCircleOverlap)
{
    const ConcaveShape shape(makePolygon(kU));
    struct Case {
        TPoint p;
        bool inside;
    };
    const Case points[] = {
        {at(1, 3), true},    // left arm
        {at(5, 5), true},    // right arm
        {at(3, 1), true},    // base
        {at(3, 4), false},   // pocket
        {at(7, 3), false},   // beside
        {at(3, 2), true},    // on the pocket's floor, crossing at x = 4 counts
        {at(4, 4), true},    // on the pocket's right wall: the crossing at x = 4 does not count
        {at(2, 4), false},   // on its left wall: those at 4 and 6 do
        {at(-1, 6), false},  // level with the top: horizontal edges never count
    };
    for (const Case& c : points) {
        EXPECT_EQ(shape.containsPoint(c.p, 0.0f), c.inside) << c.p;
        EXPECT_EQ(shape.containsPoint(c.p, 100.0f), c.inside) << c.p; // the radius is ignored
    }
    EXPECT_FALSE(shape.overlapsCircle(at(3, 4), 0.5f));
    EXPECT_FALSE(shape.overlapsCircle(at(3, 4), 1.0f)); // touching both walls
    EXPECT_TRUE(shape.overlapsCircle(at(3, 4), 1.01f));
    EXPECT_FALSE(shape.overlapsCircle(at(7, 6), 1.0f)); // touching the corner (6,6)
    EXPECT_TRUE(shape.overlapsCircle(at(7, 6), 1.01f));
    EXPECT_TRUE(shape.overlapsCircle(at(1, 1), 0.0f));
}

TEST(ConcaveShape, SegmentsAndGridCells)
{
    const ConcaveShape shape(makePolygon(kU));
    EXPECT_FALSE(shape.crossesSegment(at(3, 3), at(3, 10)));  // out through the exit
    EXPECT_TRUE(shape.crossesSegment(at(3, 3), at(5, 3)));    // into the arm
    EXPECT_TRUE(shape.crossesSegment(at(-1, 3), at(8, 3)));   // outside the hull at both ends
    EXPECT_FALSE(shape.crossesSegment(at(-1, 8), at(8, 8)));

    EXPECT_FALSE(shape.overlapsRect(2.5f, 3, 3.5f, 5)); // a cell inside the pocket
    EXPECT_TRUE(shape.overlapsRect(3, 3, 5, 5));        // over the right wall
    EXPECT_FALSE(shape.overlapsRect(7, 0, 9, 2));       // beside
    EXPECT_FALSE(shape.overlapsRect(0.5f, 0.5f, 1.5f, 1.5f)); // wholly inside: the grid asks containsPoint too
    EXPECT_TRUE(shape.containsPoint(at(0.5f, 0.5f), 0.0f));
}

TEST(ConcaveShape, PushOutOfWallsAndFlaggedCorners)
{
    ConcaveShape shape(makePolygon(kU));
    // Walking from the pocket into its right wall: back to r + 0.01 from it.
    CConcaveShapeMover intoWall(at(3, 4), TPoint(3.9f, 0, 4.5f), 0.5f);
    ASSERT_TRUE(shape.pushOut(intoWall));
    expectPoint(intoWall.get_position(), 3.49f, 4.5f, "into the wall");

    // Beyond the flagged wall end (4,6), on the wall's side of its line:
    // kept where it is, at the corner's height.
    CConcaveShapeMover byCorner(TPoint(4.3f, 1, 6.2f), TPoint(4.3f, 1, 6.2f), 0.5f);
    ASSERT_TRUE(shape.pushOut(byCorner));
    expectPoint(byCorner.get_position(), 4.3f, 6.2f, "beside the corner");
    EXPECT_EQ(byCorner.get_position().y, 0.0f);

    // On the pocket's side: r + 0.1 from the corner, in the same direction.
    CConcaveShapeMover pastCorner(TPoint(3.8f, 0, 6.3f), TPoint(3.8f, 0, 6.3f), 0.5f);
    ASSERT_TRUE(shape.pushOut(pastCorner));
    const TPoint pushed = pastCorner.get_position();
    EXPECT_NEAR(pushed.distancexz(at(4, 6)), 0.6f, 1e-5f);
    EXPECT_NEAR((pushed.x - 4.0f) / (pushed.z - 6.0f), -2.0f / 3.0f, 1e-4f);

    CConcaveShapeMover away(at(8, 8), at(9, 9), 0.5f);
    EXPECT_FALSE(shape.pushOut(away));

    CPolygonShape limiterOutline = makePolygon(kU);
    limiterOutline.setBotLimiter(true);
    ConcaveShape limiter(limiterOutline);
    CConcaveShapeMover ignored(at(3, 4), TPoint(3.9f, 0, 4.5f), 0.5f);
    EXPECT_FALSE(limiter.pushOut(ignored));
    expectPoint(ignored.get_position(), 3.9f, 4.5f, "bot limiter");
}

TEST(ConcaveShape, FreePositionNearTheObstacle)
{
    const ConcaveShape shape(makePolygon(kU));
    TPoint out(-9, -9, -9);
    EXPECT_TRUE(shape.findFreePosition(nullptr, at(3, 4), 0.5f, out));
    EXPECT_EQ(out.x, -9.0f);
    struct Case {
        TPoint p;
        float radius;
    };
    // In the base, in each arm, and a circle too wide for the pocket it
    // stands in (no wall lies between it and the far point it looks from).
    const Case cases[] = {{at(3, 0.5f), 0.4f}, {at(1, 4), 0.4f}, {at(5.8f, 3), 0.4f}, {at(3, 4), 1.5f}};
    for (const Case& c : cases) {
        EXPECT_FALSE(shape.findFreePosition(nullptr, c.p, c.radius, out)) << c.p;
        EXPECT_FALSE(shape.overlapsCircle(out, c.radius)) << c.p << " -> " << out;
        EXPECT_LT(out.distancexz(c.p), 6.0f) << c.p << " -> " << out;
    }
}

TEST(ConcaveShape, RoutesOutsideTheHullAreTheHulls)
{
    const ConcaveShape shape(makePolygon(kU));
    TCollisionHit hit;
    hit.point = at(42, 42);
    EXPECT_FALSE(shape.findRoute(at(8, 0), at(8, 9), hit)); // misses everything
    EXPECT_EQ(hit.point.x, 42.0f);

    // Straight across the pocket from outside to outside: the hull answers.
    for (const auto& move : {std::make_pair(at(3, 10), at(3, -10)), std::make_pair(at(-3, 4), at(9, 4.5f))}) {
        TCollisionHit concave;
        TCollisionHit convex;
        ASSERT_TRUE(shape.findRoute(move.first, move.second, concave));
        ASSERT_TRUE(shape.getHull().findRoute(move.first, move.second, convex));
        expectPoint(concave.point, convex.point.x, convex.point.z, "hit");
        expectPoint(concave.steeringPoint, convex.steeringPoint.x, convex.steeringPoint.z, "steering");
        expectPoint(concave.normal, convex.normal.x, convex.normal.z, "normal");
    }
}

TEST(ConcaveShape, RouteFromInsideTheObstacleIsRefused)
{
    const ConcaveShape shape(makePolygon(kU));
    TCollisionHit hit;
    hit.steeringPoint = at(5, 5);
    hit.normal = at(1, 0);
    EXPECT_FALSE(shape.findRoute(at(1, 3), at(-5, 3), hit));
    expectPoint(hit.point, 0, 3, "first crossing");
    expectPoint(hit.steeringPoint, 0, 0, "steering");
    expectPoint(hit.normal, 0, 0, "normal");
}

// Case A: from the pocket out through its wall.
TEST(ConcaveShape, RouteLeavingAPocketSteersToItsWallEnd)
{
    const ConcaveShape shape(makePolygon(kU));
    TCollisionHit hit;
    // Refined: the move towards a point beyond the wall end (4,6) meets the
    // other wall first, and that answer is taken whole.
    ASSERT_TRUE(shape.findRoute(at(3, 4), at(8, 5), hit));
    expectPoint(hit.point, 2, 4 + 9.07107f / 6.07107f, "hit of the refined route");
    expectPoint(hit.steeringPoint, 2, 6, "steering");
    expectPoint(hit.normal, kHalf, kHalf, "normal");

    // Without refinement the flagged wall end itself is the answer.
    TCollisionHit plain;
    ASSERT_TRUE(shape.findExitRoute(at(3, 4), at(8, 5), plain, false));
    expectPoint(plain.point, 4, 4.2f, "hit");
    expectPoint(plain.steeringPoint, 4, 6, "steering");
    expectPoint(plain.normal, -kHalf, kHalf, "normal");
}

TEST(ConcaveShape, RouteLeavingForwardWithoutAVisibleCornerUsesThePocketsEnd)
{
    // From the pocket's mouth no flagged corner faces the start: the first
    // edge past the pocket, (2,6) -> (0,6), gives the corner.
    const ConcaveShape shape(makePolygon(kU));
    TCollisionHit hit;
    ASSERT_TRUE(shape.findRoute(at(2.5f, 6), at(-1, 5.5f), hit));
    expectPoint(hit.point, 2, 6 - 0.5f / 7.0f, "hit");
    expectPoint(hit.steeringPoint, 2, 6, "steering");
    expectPoint(hit.normal, kHalf, kHalf, "normal");
}

// Case B: from outside the hull into the pocket.
TEST(ConcaveShape, RouteIntoAPocket)
{
    const ConcaveShape shape(makePolygon(kU));
    TCollisionHit hit;
    // From the side: to the pocket's corner (4,6); the hull has nothing in
    // the way of a point beyond it.
    ASSERT_TRUE(shape.findRoute(at(8, 5), at(3, 4), hit));
    expectPoint(hit.point, 6, 4.6f, "hit");
    expectPoint(hit.steeringPoint, 4, 6, "steering");
    expectPoint(hit.normal, -kHalf, kHalf, "normal");

    // From in front of the exit, over the wall's top: along the wall.
    ASSERT_TRUE(shape.findRoute(at(5.5f, 7), at(3, 5), hit));
    expectPoint(hit.point, 4.25f, 6, "hit");
    expectPoint(hit.steeringPoint, 4, 6, "steering");
    expectPoint(hit.normal, -kHalf, kHalf, "normal");

    // Straight in through the exit: nothing in the way.
    EXPECT_FALSE(shape.findRoute(at(3, 10), at(3, 4), hit));
}

// Case C: from one pocket to the other, over the prong between them.
TEST(ConcaveShape, RouteBetweenPocketsTakesTheShorterWay)
{
    const ConcaveShape shape(makePolygon(kE));
    ASSERT_EQ(shape.getHullExits().size(), 2u);
    TCollisionHit hit;
    ASSERT_TRUE(shape.findRoute(at(3, 4), at(7, 4), hit));
    expectPoint(hit.point, 4, 4, "hit");
    expectPoint(hit.steeringPoint, 4, 6, "steering");
    expectPoint(hit.normal, -kHalf, kHalf, "normal");

    ASSERT_TRUE(shape.findRoute(at(7, 4), at(3, 4), hit));
    expectPoint(hit.point, 6, 4, "hit");
    expectPoint(hit.steeringPoint, 6, 6, "steering");
    expectPoint(hit.normal, kHalf, kHalf, "normal");
}

TEST(ConcaveShape, HullOfRandomStarOutlines)
{
    // Star-shaped outlines around the origin, half of them given clockwise:
    // the hull must be convex, hold every outline vertex and use only them.
    std::mt19937 random(132);
    std::uniform_real_distribution<float> radius(1.0f, 5.0f);
    std::uniform_real_distribution<float> jitter(0.1f, 0.9f);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 4 + trial % 13;
        std::vector<TPoint> points;
        for (int i = 0; i < count; ++i) {
            const float angle = (float(i) + jitter(random)) * 6.2831853f / float(count);
            const float r = radius(random);
            points.emplace_back(r * std::cos(angle), 0.0f, r * std::sin(angle));
        }
        if (trial % 2)
            std::reverse(points.begin(), points.end());
        const CPolygonShape outline = makePolygon(points);
        const ConcaveShape shape(outline);
        const CPolygonShape& hull = shape.getHull();
        ASSERT_GE(hull.getEdges().size(), 3u) << trial;
        EXPECT_TRUE(hull.isConvex()) << trial;
        EXPECT_TRUE(hull.hasInwardWinding()) << trial;
        for (const TPoint& p : points) {
            for (const TOutlineEdge& edge : hull.getEdges())
                EXPECT_GE((p - edge.start) * edge.normal, -1e-4f) << trial << " " << p;
        }
        for (const TOutlineEdge& edge : hull.getEdges()) {
            bool isVertex = false;
            for (const TPoint& p : points)
                isVertex = isVertex || p.squaredDistance(edge.start) < 1e-8f;
            EXPECT_TRUE(isVertex) << trial << " " << edge.start;
        }
        // Every pocket edge lies behind its exit and inside the hull.
        for (const TOutlineEdge& edge : shape.getEdges()) {
            if (edge.exitId == -1)
                EXPECT_TRUE(hull.hasEdge(edge)) << trial;
            else
                EXPECT_LT(size_t(edge.exitId), shape.getHullExits().size()) << trial;
        }
    }
}
