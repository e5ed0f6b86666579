/*
 * Pins the edge behaviour of the box and sphere volumes: what counts as touching, which space a
 * point is in, and what is written on a hit. Box corners are local and are shifted by position
 * when a query is made, while addPoint takes local points. A sphere has an offset on top of its
 * position, and some of its queries ignore it. Touching is treated differently from query to
 * query, so the exact-contact cases here are the ones to watch when changing a comparison.
 */
#include "MathAssertions.h"

#include "engine/math/BoundingVol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AABBox, EmptyBoxContainsNothingUntilPointsAreAdded)
{
    CVolAABBox box;
    EXPECT_EQ(box.lastCullingPlane, -1);
    // The origin and two far corners are probed because an empty box set up as zero size or as
    // unlimited size would contain at least one of them.
    for (const TPoint& p : {TPoint(), TPoint(10000, 10000, 10000), TPoint(-10000, -10000, -10000)})
        EXPECT_FALSE(box.contains(p));

    // The first point must replace both corners, leaving a box of zero size that still contains
    // that point.
    box.addPoint(TPoint(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(pointsNear(box.min, TPoint(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(pointsNear(box.max, TPoint(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(box.contains(TPoint(1.0f, 2.0f, 3.0f)));

    box.addPoint(TPoint(-1.0f, 5.0f, 0.0f));
    EXPECT_TRUE(pointsNear(box.min, TPoint(-1.0f, 2.0f, 0.0f)));
    EXPECT_TRUE(pointsNear(box.max, TPoint(1.0f, 5.0f, 3.0f)));
}

TEST(AABBox, AddPointIgnoresThePosition)
{
    CVolAABBox box;
    box.position = TPoint(100.0f, 0.0f, 0.0f);
    box.addPoint(TPoint(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(pointsNear(box.min, TPoint(1.0f, 1.0f, 1.0f)));
    // The local point (1, 1, 1) is found at world x = 100 + 1, because contains applies the
    // position that addPoint left out.
    EXPECT_TRUE(box.contains(TPoint(101.0f, 1.0f, 1.0f)));
}

TEST(AABBox, ContainmentIsInWorldSpaceWithBoundsIncluded)
{
    CVolAABBox box(TPoint(-1.0f, 0.0f, -1.0f), TPoint(1.0f, 2.0f, 1.0f));
    box.position = TPoint(10.0f, 0.0f, 0.0f);
    // The world box is [9, 11] x [0, 2] x [-1, 1], so this is one of its corners. The next point
    // lies inside the local corners but outside the world box.
    EXPECT_TRUE(box.contains(TPoint(11.0f, 2.0f, -1.0f)));
    EXPECT_FALSE(box.contains(TPoint(0.0f, 1.0f, 0.0f)));
    EXPECT_FALSE(box.contains(TPoint(10.0f, 2.5f, 0.0f)));
    // The flat test drops height, so y = 2.5 above the top no longer matters.
    EXPECT_TRUE(box.containsXZ(TPoint(10.0f, 2.5f, 0.0f)));
    EXPECT_FALSE(box.containsXZ(TPoint(10.0f, 1.0f, 1.5f)));
}

TEST(AABBox, TouchingBoxesOverlap)
{
    CVolAABBox a(TPoint(0, 0, 0), TPoint(1, 1, 1));
    CVolAABBox b(TPoint(0, 0, 0), TPoint(1, 1, 1));
    // The faces meet exactly at x = 1, which counts as overlap in both directions.
    b.position = TPoint(1.0f, 0.5f, 0.0f);
    EXPECT_TRUE(a.overlaps(b));
    EXPECT_TRUE(b.overlaps(a));
    b.position = TPoint(1.01f, 0.0f, 0.0f);
    EXPECT_FALSE(a.overlaps(b));
    // Separated in height alone, which the flat test does not see.
    b.position = TPoint(0.5f, 5.0f, 0.5f);
    EXPECT_FALSE(a.overlaps(b));
    EXPECT_TRUE(a.overlapsXZ(b));
}

TEST(AABBox, TouchingSphereOverlapsOnlyInTheFlatTest)
{
    CVolAABBox box(TPoint(0, 0, 0), TPoint(1, 1, 1));
    CVolSphere sphere;
    // The position itself lies on the box face, so a test that forgot the offset would report an
    // overlap.
    sphere.position = TPoint(1.0f, 0.5f, 0.5f);
    sphere.offset = TPoint(1.0f, 0.0f, 0.0f); // centre (2, 0.5, 0.5), one radius from the face
    sphere.radius = 1.0f;
    // The distance equals the radius: the full test needs it to be smaller, the flat test accepts
    // equality. Calls through the sphere must agree with calls through the box.
    EXPECT_FALSE(box.overlapsSphere(sphere));
    EXPECT_TRUE(box.overlapsSphereXZ(sphere));
    EXPECT_FALSE(sphere.overlapsBox(box));
    EXPECT_TRUE(sphere.overlapsBoxXZ(box));
    sphere.radius = 1.01f;
    EXPECT_TRUE(box.overlapsSphere(sphere));
}

TEST(AABBox, ClosestPointClampsIntoTheWorldBox)
{
    CVolAABBox box(TPoint(0, 0, 0), TPoint(1, 1, 1));
    box.position = TPoint(0.0f, 10.0f, 0.0f);
    // In world space the box is [0, 1] x [10, 11] x [0, 1]. Here x is raised to 0, z is lowered to
    // 1 and y is already inside.
    EXPECT_TRUE(pointsNear(box.closestPoint(TPoint(-5.0f, 10.5f, 3.0f)), TPoint(0.0f, 10.5f, 1.0f)));
    EXPECT_TRUE(pointsNear(box.closestPoint(TPoint(0.25f, 10.5f, 0.75f)), TPoint(0.25f, 10.5f, 0.75f)));
}

TEST(AABBox, Measures)
{
    CVolAABBox box(TPoint(-1.0f, 0.0f, 2.0f), TPoint(2.0f, 4.0f, 14.0f));
    EXPECT_FLOAT_EQ(box.getSizeX(), 3.0f);
    EXPECT_FLOAT_EQ(box.getSizeY(), 4.0f);
    EXPECT_FLOAT_EQ(box.getSizeZ(), 12.0f);
    EXPECT_FLOAT_EQ(box.getVolume(), 144.0f);
    // Half the space diagonal: sqrt(9 + 16 + 144) = 13, so 6.5.
    EXPECT_FLOAT_EQ(box.getRadius(), 6.5f);
}

// A segment is a start and a displacement, not two end points. The fraction and normal are
// compared for hits alone.
struct SegmentCase {
    // Becomes part of the test name, so it must be unique and made of letters and digits.
    const char* name;
    TPoint start;
    TPoint delta;
    bool hit;
    float fraction;
    TPoint normal;
};

class BoxSegment : public ::testing::TestWithParam<SegmentCase> {};

// The world box is [9, 11] x [-1, 1] x [-1, 1].
TEST_P(BoxSegment, HitsWhereTheSegmentEntersTheBox)
{
    CVolAABBox box(TPoint(-1, -1, -1), TPoint(1, 1, 1));
    box.position = TPoint(10.0f, 0.0f, 0.0f);
    const SegmentCase& c = GetParam();
    // Values that no hit produces, so an output left unwritten on a hit is noticed.
    float fraction = -5.0f;
    TPoint normal(7.0f, 7.0f, 7.0f);
    ASSERT_EQ(box.intersectSegment(c.start, c.delta, &fraction, &normal), c.hit);
    // Either output may be null, and leaving them out must not change the answer.
    EXPECT_EQ(box.intersectSegment(c.start, c.delta, nullptr, nullptr), c.hit);
    if (!c.hit)
        return;
    EXPECT_FLOAT_EQ(fraction, c.fraction);
    EXPECT_TRUE(pointsNear(normal, c.normal));
}

// The fraction is the share of the displacement used up at entry: from x = 7 moving 4, the face at
// 9 is met at 2 / 4 = 0.5. Passing beside the face fails because y is already 2 at that moment. A
// start inside gives fraction 0 and a normal against the movement, or a zero normal when there is
// no movement to oppose.
INSTANTIATE_TEST_SUITE_P(
    Segments, BoxSegment,
    ::testing::Values(SegmentCase{"EntersTheNearFace", {7, 0, 0}, {4, 0, 0}, true, 0.5f, {-1, 0, 0}},
                      SegmentCase{"EndsExactlyOnTheFace", {7, 0, 0}, {2, 0, 0}, true, 1.0f, {-1, 0, 0}},
                      SegmentCase{"FallsShort", {7, 0, 0}, {1.9f, 0, 0}, false, 0, {}},
                      SegmentCase{"EntersFromAbove", {10, 3, 0}, {0, -4, 0}, true, 0.5f, {0, 1, 0}},
                      // Both x and y are entered at t = 0.5: the earlier axis wins,
                      // and the hit on the edge counts as inside.
                      SegmentCase{"HitsAnEdge", {7, 1.5f, 0}, {4, -1, 0}, true, 0.5f, {-1, 0, 0}},
                      SegmentCase{"ParallelOutsideItsSlab", {10, 5, 0}, {3, 0, 0}, false, 0, {}},
                      SegmentCase{"MovesAway", {12, 0, 0}, {5, 0, 0}, false, 0, {}},
                      SegmentCase{"PassesBesideTheFace", {7, 0, 0}, {4, 4, 0}, false, 0, {}},
                      SegmentCase{"StartsInside", {10, 0, 0}, {0, 0, 2}, true, 0.0f, {0, 0, -1}},
                      SegmentCase{"StartsInsideWithoutMoving", {10, 0.5f, 0}, {0, 0, 0}, true, 0.0f, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

// Gives the tests a unit sphere at the origin, with the offset left at its default of zero.
class Sphere : public ::testing::Test {
protected:
    void SetUp() override
    {
        sphere.position = TPoint(0.0f, 0.0f, 0.0f);
        sphere.radius = 1.0f;
    }
    CVolSphere sphere;
};

TEST_F(Sphere, HasNoRadiusUntilSet)
{
    CVolSphere fresh;
    // A negative radius marks a sphere that was not set up; callers must assign one before
    // testing.
    EXPECT_EQ(fresh.radius, -1.0f);
    EXPECT_EQ(fresh.lastCullingPlane, -1);
    EXPECT_TRUE(pointsNear(fresh.offset, TPoint()));
}

TEST_F(Sphere, ContainsMeasuresFromThePositionNotTheCentre)
{
    sphere.offset = TPoint(5.0f, 0.0f, 0.0f);
    // The centre with offset is at x = 5, yet contains accepts points near the position and
    // refuses the centre itself. Other queries, such as overlapsSphere, do add the offset.
    EXPECT_TRUE(sphere.contains(TPoint(0.5f, 0.0f, 0.0f)));
    EXPECT_FALSE(sphere.contains(TPoint(5.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(sphere.contains(TPoint(1.0f, 0.0f, 0.0f))); // strict
}

TEST_F(Sphere, SegmentHitsWithinTheRadiusInclusive)
{
    // These values must survive the hit below: unlike the box version, this one answers yes or no
    // and leaves both outputs alone.
    float fraction = 42.0f;
    TPoint normal(3.0f, 3.0f, 3.0f);
    EXPECT_TRUE(sphere.intersectSegment(TPoint(-5, 0.5f, 0), TPoint(10, 0, 0), &fraction, &normal));
    // Passing at a distance of exactly one radius still hits, whereas contains refuses a point at
    // that distance.
    EXPECT_TRUE(sphere.intersectSegment(TPoint(-5, 1.0f, 0), TPoint(10, 0, 0), nullptr, nullptr));
    EXPECT_FALSE(sphere.intersectSegment(TPoint(-5, 1.01f, 0), TPoint(10, 0, 0), nullptr, nullptr));
    // This line aims at the centre but ends at x = -2, one unit short of the surface.
    EXPECT_FALSE(sphere.intersectSegment(TPoint(-5, 0, 0), TPoint(3, 0, 0), nullptr, nullptr));
    EXPECT_EQ(fraction, 42.0f);
    EXPECT_TRUE(pointsNear(normal, TPoint(3.0f, 3.0f, 3.0f)));
}

TEST_F(Sphere, StandingSegmentIsTestedAsItsPoint)
{
    // A zero displacement has no length to divide by, so the start point alone decides.
    EXPECT_TRUE(sphere.intersectSegment(TPoint(0.5f, 0, 0), TPoint(), nullptr, nullptr));
    EXPECT_FALSE(sphere.intersectSegment(TPoint(2.0f, 0, 0), TPoint(), nullptr, nullptr));
}

TEST_F(Sphere, StripIsHorizontalAndAsWideAsTheRadius)
{
    const TPoint origin(0.0f, 0.0f, 0.0f);
    const TPoint north(0.0f, 0.0f, 1.0f);
    // The strip runs 10 units from the origin along +Z and one radius to either side, both limits
    // included. The centre decides: at z = -0.1 it is refused although the sphere reaches into the
    // strip. Height is ignored, as the centre at y = 100 shows.
    struct {
        TPoint centre;
        bool within;
    } cases[] = {
        {{0.5f, 100.0f, 5.0f}, true}, {{1.0f, 0.0f, 5.0f}, true},  {{-1.5f, 0.0f, 5.0f}, false},
        {{0.0f, 0.0f, -0.1f}, false}, {{0.0f, 0.0f, 10.0f}, true}, {{0.0f, 0.0f, 10.1f}, false},
    };
    for (const auto& c : cases) {
        sphere.position = c.centre;
        EXPECT_EQ(sphere.isWithinStrip(origin, north, 10.0f), c.within) << c.centre.x << " " << c.centre.z;
        // The two end heights must not count. Measured in space the ends are about 14.1 apart,
        // which would wrongly accept the centre at z = 10.1.
        EXPECT_EQ(sphere.isWithinStripTo(TPoint(0.0f, 7.0f, 0.0f), TPoint(0.0f, -3.0f, 10.0f)), c.within);
    }
}

struct ClosestCase {
    TPoint a, b, p, expected;
};

TEST(ClosestPointOnSegment, ClampsToTheEnds)
{
    // The point is projected and limited to the segment: x = 14 would be 1.4 of the length and is
    // cut to the end at 10. The last case has equal ends, where dividing by the squared length
    // would be 0 / 0.
    const ClosestCase cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {4, 3, 0}, {4, 0, 0}},   {{0, 0, 0}, {10, 0, 0}, {-4, 3, 0}, {0, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {14, 3, 0}, {10, 0, 0}}, {{2, 2, 2}, {2, 2, 2}, {5, 5, 5}, {2, 2, 2}},
    };
    for (const ClosestCase& c : cases) {
        TPoint closest = closestPointOnSegment(c.a, c.b, c.p);
        EXPECT_TRUE(pointsNear(closest, c.expected));
        // Names the failure that a missing zero-length check would cause.
        EXPECT_FALSE(std::isnan(closest.x));
    }
}

} // namespace
