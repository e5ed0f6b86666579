/*
 * Checks the geometry of outline edges and of the polygons built from them. The polygon tests
 * first pass points through one helper, which adds the vertices in order and then closes the
 * shape, since winding, edges, centre and lengths are read only after closing. The later tests
 * query that closed shape for height, containment and overlap, or let it act on a small moving
 * element that carries a previous and a current position. Nearly all shapes are the same 4 by 4
 * square, so expected values can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/SpatialElem.h"
#include "game/waypoints/PolygonShape.h"

namespace {

// The shape is returned by value, so tests that link two polygons do so only once both sit in
// their final local variables: a linked edge holds the plain address of its neighbour.
CPolygonShape polygonShapeMakePolygon(const std::vector<TPoint>& points, bool blocking = true, bool fixWinding = true)
{
    CPolygonShape polygon;
    for (const TPoint& p : points)
        polygon.addVertex(p);
    polygon.close(blocking, fixWinding);
    return polygon;
}

// A square in x-z, counter-clockwise seen from above with x right and z up.
const std::vector<TPoint> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
const std::vector<TPoint> kSquareReversed = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};

// Takes the dot product of each normal with the vector from the edge's middle to the centre, which
// is positive when both point to the same side. For the edge (0,0)-(4,0) of the square the middle
// is (2,0), the centre (2,2) and the normal (0,1), giving 2. This only suits convex outlines,
// whose centre lies on the inner side of every edge.
void expectNormalsInward(const CPolygonShape& polygon)
{
    for (const TOutlineEdge& edge : polygon.getEdges()) {
        const TPoint middle = (edge.start + edge.end) * 0.5f;
        const TPoint towardsCentre = polygon.getCentre() - middle;
        EXPECT_GT(towardsCentre * edge.normal, 0.0f) << "edge from " << edge.start;
    }
}

// Setting the position twice makes `from` the previous position and `to` the current one, so the
// element looks as if it had just made that step.
class CPolygonShapeMover : public CSpatialElem {
public:
    CPolygonShapeMover(const TPoint& from, const TPoint& to, float radius) : radius(radius)
    {
        set_position(from);
        set_position(to);
    }
    float get_radius() const override { return radius; }
    float radius;
};

} // namespace

TEST(OutlineEdge, SetSegmentKeepsDerivedFieldsApart)
{
    TOutlineEdge edge;
    edge.distanceFromStart = 7.0f;
    edge.cornerFlags = 3;
    edge.exitId = 2;
    // The step is 3 in x, 4 in y and 4 in z. Direction and normal ignore the height: the flat
    // length is 5, so the direction is (3/5, 4/5) and the normal is that turned left, (-4/5, 3/5).
    // The three fields set beforehand must survive the call.
    edge.setSegment(TPoint(1, 0, 1), TPoint(4, 4, 5));
    EXPECT_FLOAT_EQ(edge.length, std::sqrt(9.0f + 16.0f + 16.0f)); // height counts in the length
    EXPECT_FLOAT_EQ(edge.direction.x, 0.6f);
    EXPECT_FLOAT_EQ(edge.direction.y, 0.0f);
    EXPECT_FLOAT_EQ(edge.direction.z, 0.8f);
    EXPECT_FLOAT_EQ(edge.normal.x, -0.8f);
    EXPECT_FLOAT_EQ(edge.normal.z, 0.6f);
    EXPECT_EQ(edge.distanceFromStart, 7.0f);
    EXPECT_EQ(edge.cornerFlags, 3);
    EXPECT_EQ(edge.exitId, 2);
}

// On a crossing, s is the distance along the edge from its start and t the fraction of the way
// from a to b. In the second case z falls from 3 to -1 and reaches 0 at t = 0.75, where x = 3 - 2
// * 0.75 = 1.5.
TEST(OutlineEdge, SegmentCrossingsAndEndsOnTheLine)
{
    TOutlineEdge edge; // along +x at z = 0, inside towards +z
    edge.setSegment(TPoint(0, 0, 0), TPoint(4, 0, 0));
    struct Case {
        TPoint a, b;
        bool crosses;
        float s, t;
    };
    // The edge is half-open: its start counts and its end does not, so a path through a corner is
    // not counted by both edges that meet there.
    const Case cases[] = {
        {{1, 0, -2}, {1, 0, 2}, true, 1.0f, 0.5f},  // outside to inside
        {{3, 0, 3}, {1, 0, -1}, true, 1.5f, 0.75f}, // inside to outside
        {{2, 0, -2}, {2, 0, 0}, true, 2.0f, 1.0f},  // ends on the line: counts as inside
        {{2, 0, 0}, {2, 0, 2}, false, 0, 0},        // from the line inwards: no sign change
        {{5, 0, -1}, {5, 0, 1}, false, 0, 0},       // beyond the end: x ranges apart
        {{4, 0, -1}, {4, 0, 1}, false, 0, 0},       // exactly at the end: s = length
        {{0, 0, -1}, {0, 0, 1}, true, 0.0f, 0.5f},  // exactly at the start
        {{1, 0, 1}, {3, 0, 2}, false, 0, 0},        // stays inside
    };
    for (const Case& c : cases) {
        float s = -1.0f;
        float t = -1.0f;
        EXPECT_EQ(edge.intersectSegment(c.a, c.b, s, t), c.crosses) << c.a << " -> " << c.b;
        if (c.crosses) {
            EXPECT_FLOAT_EQ(s, c.s);
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
    // isOutside looks at the endless line through the edge, so x = 9 is judged although the edge
    // stops at 4. A point on the line is not outside.
    EXPECT_TRUE(edge.isOutside(TPoint(9, 0, -0.1f)));
    EXPECT_FALSE(edge.isOutside(TPoint(9, 0, 0)));
}

TEST(PolygonShape, EitherWindingEndsWithInwardNormals)
{
    for (const auto* points : {&kSquare, &kSquareReversed}) {
        const CPolygonShape polygon = polygonShapeMakePolygon(*points);
        ASSERT_EQ(polygon.getEdges().size(), 4u);
        EXPECT_TRUE(polygon.hasInwardWinding());
        expectNormalsInward(polygon);
        EXPECT_EQ(polygon.getEdges()[0].start.x, 0.0f);
        EXPECT_EQ(polygon.getEdges()[0].start.z, 0.0f);
        EXPECT_EQ(polygon.getEdges().back().end.x, 0.0f); // the ring is closed
        EXPECT_EQ(polygon.getEdges().back().end.z, 0.0f);
    }
    // The first vertex stays first and the others follow in reverse order.
    const CPolygonShape reversed = polygonShapeMakePolygon(kSquareReversed);
    // The reversed input runs (0,0), (0,4), (4,4), (4,0); keeping the first and turning the rest
    // round gives the order expected here.
    const float expectedX[] = {0, 4, 4, 0};
    const float expectedZ[] = {0, 0, 4, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reversed.getEdges()[size_t(i)].start.x, expectedX[i]);
        EXPECT_EQ(reversed.getEdges()[size_t(i)].start.z, expectedZ[i]);
    }
    // Without fixing, the wrong winding stays and is reported.
    const CPolygonShape unfixed = polygonShapeMakePolygon(kSquareReversed, true, false);
    EXPECT_FALSE(unfixed.hasInwardWinding());
}

TEST(PolygonShape, RepeatedFirstPointAddsNoClosingEdge)
{
    std::vector<TPoint> points = kSquare;
    // This point lies 0.0005 from the first vertex, so it is taken as the ring's closing point and
    // not as a fifth corner.
    points.push_back(TPoint(0.0005f, 0, 0));
    const CPolygonShape polygon = polygonShapeMakePolygon(points);
    ASSERT_EQ(polygon.getEdges().size(), 4u);
    EXPECT_FLOAT_EQ(polygon.getTotalLength(), 16.0f);
    const float distances[] = {0, 4, 8, 12};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(polygon.getEdges()[size_t(i)].distanceFromStart, distances[i]);
        EXPECT_GT(polygon.getEdges()[size_t(i)].length, 3.9f);
    }
    // An average that counted the repeated point would give about 8 / 5 = 1.6 here.
    EXPECT_FLOAT_EQ(polygon.getCentre().x, 2.0f);
    EXPECT_FLOAT_EQ(polygon.getCentre().z, 2.0f);
    CVolAABBox box;
    polygon.getBox(box);
    EXPECT_EQ(box.max.x, 4.0f);
    EXPECT_EQ(box.min.z, 0.0f);
}

TEST(PolygonShape, ConvexityEdgesAndFlags)
{
    EXPECT_TRUE(polygonShapeMakePolygon(kSquare).isConvex());
    EXPECT_TRUE(polygonShapeMakePolygon(kSquareReversed).isConvex());
    // The L shape turns the other way at its inner corner (2,2); the two-point outline below
    // encloses no area.
    EXPECT_FALSE(polygonShapeMakePolygon({{0, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2}, {2, 0, 4}, {0, 0, 4}}).isConvex());
    EXPECT_FALSE(polygonShapeMakePolygon({{0, 0, 0}, {4, 0, 0}}).isConvex());

    CPolygonShape polygon = polygonShapeMakePolygon(kSquare);
    TOutlineEdge probe;
    probe.setSegment(TPoint(4.05f, 0, 4), TPoint(4, 0, 0.05f));
    EXPECT_TRUE(polygon.hasEdge(probe)); // reversed and within 0.1
    probe.setSegment(TPoint(4.2f, 0, 4), TPoint(4, 0, 0));
    EXPECT_FALSE(polygon.hasEdge(probe));

    EXPECT_EQ(polygon.getShapeKind(), 3);
    EXPECT_EQ(polygon.getId(), -2);
    EXPECT_TRUE(polygon.enabled);
    EXPECT_FALSE(polygon.isDamaging());
    // The limiter makes the shape report itself as blocking although that was just cleared, and
    // clearing the limiter does not bring the earlier false back.
    polygon.setBlocking(false);
    polygon.setBotLimiter(true);
    EXPECT_TRUE(polygon.isBlocking());
    polygon.setBotLimiter(false);
    EXPECT_TRUE(polygon.isBotLimiter() == false && polygon.isBlocking());
}

TEST(PolygonShape, NeighboursAcrossSharedEdges)
{
    CPolygonShape left = polygonShapeMakePolygon(kSquare);
    CPolygonShape right = polygonShapeMakePolygon({{4, 0, 0}, {8, 0, 0}, {8, 0, 4}, {4, 0, 4}});
    // One call links both polygons. The shared side runs (4,0) to (4,4) in the left one and the
    // opposite way in the right one; edges without a partner keep a null neighbour.
    left.linkEdges(right);
    int linked = 0;
    for (const TOutlineEdge& edge : left.getEdges()) {
        if (edge.neighbour) {
            EXPECT_EQ(edge.neighbour, &right);
            EXPECT_EQ(edge.start.x, 4.0f);
            ++linked;
        }
    }
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(right.getEdges()[3].neighbour, &left); // (4,4) -> (4,0)
}

TEST(PolygonShape, HeightFromThePlane)
{
    const CPolygonShape blocking = polygonShapeMakePolygon({{0, 2, 0}, {4, 3, 0}, {4, 5, 4}});
    // The plane through the three points would give 2 + 3/4 + 1/2 = 3.25 here, but a blocking
    // outline answers with its first vertex's height.
    EXPECT_FLOAT_EQ(blocking.getHeightAt(TPoint(3, 0, 1)), 2.0f); // flat at the first vertex

    // A ramp rising by 1 per unit of x.
    const CPolygonShape ramp = polygonShapeMakePolygon({{0, 0, 0}, {4, 4, 0}, {4, 4, 4}, {0, 0, 4}}, false);
    EXPECT_NEAR(ramp.getHeightAt(TPoint(1, 0, 2)), 1.0f, 1e-5f);
    EXPECT_NEAR(ramp.getHeightAt(TPoint(3, 9, 3)), 3.0f, 1e-5f);

    CPolygonShape limiter = polygonShapeMakePolygon({{0, 2, 0}, {4, 2, 0}, {4, 2, 4}});
    limiter.setBotLimiter(true);
    EXPECT_EQ(limiter.getHeightAt(TPoint(3, 0, 1)), 0.0f);
}

TEST(PolygonShape, ConvexContainmentAndOverlap)
{
    const CPolygonShape square = polygonShapeMakePolygon(kSquare);
    EXPECT_TRUE(square.containsPoint(TPoint(2, 0, 2), 0.0f));
    EXPECT_TRUE(square.containsPoint(TPoint(4, 0, 2), 0.0f)); // on the edge
    EXPECT_FALSE(square.containsPoint(TPoint(4.5f, 0, 2), 1.0f)); // the radius is ignored
    EXPECT_FALSE(square.overlapsCircle(TPoint(5, 0, 2), 1.0f));   // touching only
    EXPECT_TRUE(square.overlapsCircle(TPoint(5, 0, 2), 1.01f));
    // Both nearby edge lines are exactly 1 away and the corner (4,4) is about 1.41 away, so
    // nothing overlaps.
    EXPECT_FALSE(square.overlapsCircle(TPoint(5, 0, 5), 1.0f));
}

TEST(PolygonShape, ConvexRouteSteersToTheSilhouette)
{
    const CPolygonShape square = polygonShapeMakePolygon(kSquare);
    TCollisionHit hit;
    // The 9s are a marker: a query that finds no route must leave the hit as it was.
    hit.point = TPoint(9, 9, 9);
    // A move that passes beside the square, and one that starts inside it.
    EXPECT_FALSE(square.findRoute(TPoint(-1, 0, 5), TPoint(5, 0, 5), hit));
    EXPECT_FALSE(square.findRoute(TPoint(2, 0, 2), TPoint(2, 0, 9), hit));
    EXPECT_EQ(hit.point.x, 9.0f);

    // From the left, a little below the centre: the route goes round the
    // nearer corner, away from the centre.
    ASSERT_TRUE(square.findRoute(TPoint(-2, 0, 1.5f), TPoint(2, 0, 1.5f), hit));
    EXPECT_FLOAT_EQ(hit.point.x, 0.0f);
    EXPECT_FLOAT_EQ(hit.point.z, 1.5f);
    const TPoint corner = hit.steeringPoint;
    EXPECT_EQ(corner.x, 0.0f);
    EXPECT_EQ(corner.z, 0.0f);
    // The normal is the outward diagonal at the corner: from the centre (2,2) to (0,0) is (-2,-2),
    // which has length 1 when scaled to -0.707 each.
    EXPECT_NEAR(hit.normal.x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(hit.normal.z, -std::sqrt(0.5f), 1e-6f);

    ASSERT_TRUE(square.findRoute(TPoint(-2, 0, 2.5f), TPoint(2, 0, 2.5f), hit));
    EXPECT_EQ(hit.steeringPoint.x, 0.0f);
    EXPECT_EQ(hit.steeringPoint.z, 4.0f);
    EXPECT_NEAR(hit.normal.x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(hit.normal.z, std::sqrt(0.5f), 1e-6f);
}

TEST(PolygonShape, PushOutSlidesAlongTheEnteredEdge)
{
    CPolygonShape square = polygonShapeMakePolygon(kSquare);
    CPolygonShapeMover mover(TPoint(-2, 1, 1), TPoint(-0.2f, 1, 2), 0.5f);
    ASSERT_TRUE(square.pushOut(mover));
    EXPECT_NEAR(mover.get_position().x, -0.51f, 1e-5f); // r + 0.01 outside
    EXPECT_NEAR(mover.get_position().z, 2.0f, 1e-5f);   // the step along the edge stays
    EXPECT_EQ(mover.getPreviousPosition().x, -2.0f);

    CPolygonShapeMover far(TPoint(-5, 0, 1), TPoint(-3, 0, 1), 0.5f);
    EXPECT_FALSE(square.pushOut(far));
    EXPECT_EQ(far.get_position().x, -3.0f);
    EXPECT_FALSE(square.clipSegment(mover)); // outlines never clip steps

    square.setBotLimiter(true);
    CPolygonShapeMover limited(TPoint(-2, 1, 1), TPoint(-0.2f, 1, 2), 0.5f);
    EXPECT_FALSE(square.pushOut(limited));
    EXPECT_EQ(limited.get_position().x, -0.2f);
}

TEST(PolygonShape, FreePositionLeavesTheOutline)
{
    const CPolygonShape square = polygonShapeMakePolygon(kSquare);
    TPoint out(7, 7, 7);
    // True means the start was already free, and then `out` is not written. False means a new
    // place had to be found and stored in `out`.
    EXPECT_TRUE(square.findFreePosition(nullptr, TPoint(6, 0, 2), 1.0f, out));
    EXPECT_EQ(out.x, 7.0f);
    for (const TPoint& start : {TPoint(3.5f, 0, 2), TPoint(2, 0, 0.2f), TPoint(2, 0, 2.1f)}) {
        EXPECT_FALSE(square.findFreePosition(nullptr, start, 0.5f, out));
        EXPECT_FALSE(square.overlapsCircle(out, 0.5f)) << start;
        // From (2, 2.1) the shortest way out is to z = 4.5, a move of 2.4, so the bound of 4
        // rejects results that jump far away.
        EXPECT_LT(out.distancexz(start), 4.0f) << start;
    }
}
