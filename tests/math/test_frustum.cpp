/*
 * Checks the visibility tests against planes whose distances are known exactly. updatePlanes must
 * run first, since it derives the six inward planes from a matrix that the later queries read.
 * Queries on volumes also write back the plane that rejected them, to be tried first next time,
 * and they add to shared counters. The last test repeats the basics with a perspective view.
 */
#include "MathAssertions.h"

#include "engine/math/BoundingVol.h"
#include "engine/math/Frustum.h"

#include <gtest/gtest.h>

namespace {

// An orthographic frustum that is exactly the cube [-1, 1]^3, so distances to
// its planes are exact and touching cases can be checked exactly.
class CubeFrustum : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMatrix projection;
        // The depth arguments are 0 and 1, yet the cube reaches from z = -1 to 1. Depth becomes -z
        // here, and the near plane is taken at z = -w, which puts it at z = +1.
        projection.setOrthoOffCenterRH(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
        frustum.updatePlanes(projection);
        // The counters live outside the frustum and would otherwise carry over from earlier tests.
        resetVisibilityCounters();
    }

    static CVolSphere sphereAt(const TPoint& centre, float radius)
    {
        CVolSphere sphere;
        sphere.position = centre;
        sphere.radius = radius;
        return sphere;
    }

    CFrustum frustum;
};

TEST_F(CubeFrustum, PlanesAreNormalisedAndPointInward)
{
    // Listed in plane index order, so this also fixes that order: right, left, bottom, top, far,
    // near.
    const TPoint inwardNormals[] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < CFrustum::PLANE_COUNT; ++i) {
        const TPlane& plane = frustum.getPlane(i);
        EXPECT_TRUE(pointsNear(TPoint(plane.a, plane.b, plane.c), inwardNormals[i])) << "plane " << i;
        // With a unit normal, d is the distance from the origin to the plane, 1 on a cube of this
        // size.
        EXPECT_FLOAT_EQ(plane.d, 1.0f) << "plane " << i;
    }
}

TEST_F(CubeFrustum, SphereTouchingAPlaneFromOutsideIsCulled)
{
    // The centre is 1 outside the right plane, equal to the radius, and that counts as outside. At
    // x = 1.5 it is 0.5 outside and the sphere reaches in.
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(2.0f, 0.0f, 0.0f), 1.0f));
    EXPECT_TRUE(frustum.isSphereVisible(TPoint(1.5f, 0.0f, 0.0f), 1.0f));
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(0.0f, -3.0f, 0.0f), 2.0f));
}

TEST_F(CubeFrustum, PointOnAPlaneIsNotVisible)
{
    // A point behaves like a sphere of radius 0: a distance of 0 is not enough.
    EXPECT_FALSE(frustum.isPointVisible(TPoint(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(frustum.isPointVisible(TPoint(0.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(frustum.isPointVisible(TPoint(0.999f, 0.0f, -0.999f)));
}

TEST_F(CubeFrustum, BoxWhosePositiveVertexLiesOnAPlaneStaysVisible)
{
    CVolAABBox box(TPoint(0.0f, -0.5f, -0.5f), TPoint(1.0f, 0.5f, 0.5f));
    box.position = TPoint(1.0f, 0.0f, 0.0f); // world x from 1 to 2
    // The corner farthest along the plane's inward normal is at x = 1, a distance of 0. Boxes
    // accept that, unlike spheres and points.
    EXPECT_TRUE(frustum.isBoxVisible(box));
    box.position = TPoint(1.001f, 0.0f, 0.0f);
    EXPECT_FALSE(frustum.isBoxVisible(box));
    EXPECT_EQ(box.lastCullingPlane, CFrustum::PLANE_RIGHT);
}

// Spheres try the planes from near to right, boxes from right to near; each
// remembers the first plane that rejected it.
TEST_F(CubeFrustum, VolumesRememberTheRejectingPlane)
{
    // Outside both the near and the right plane, so the remembered one reveals which was tried
    // first.
    CVolSphere sphere = sphereAt(TPoint(5.0f, 0.0f, 5.0f), 0.1f);
    EXPECT_FALSE(sphere.isInFrustum(frustum));
    EXPECT_EQ(sphere.lastCullingPlane, CFrustum::PLANE_NEAR);

    CVolAABBox box(TPoint(-0.1f, -0.1f, -0.1f), TPoint(0.1f, 0.1f, 0.1f));
    box.position = TPoint(5.0f, 0.0f, 5.0f);
    EXPECT_FALSE(box.isInFrustum(frustum));
    EXPECT_EQ(box.lastCullingPlane, CFrustum::PLANE_RIGHT);
}

TEST_F(CubeFrustum, RememberedPlaneIsDroppedOnceItNoLongerRejects)
{
    // The steps build on each other: the plane stored by one call is the starting point of the
    // next.
    CVolSphere sphere = sphereAt(TPoint(0.0f, 0.0f, 5.0f), 0.1f);
    EXPECT_FALSE(frustum.isSphereVolumeVisible(sphere));
    EXPECT_EQ(sphere.lastCullingPlane, CFrustum::PLANE_NEAR);
    // Now only the right plane rejects it.
    sphere.position = TPoint(5.0f, 0.0f, 0.0f);
    EXPECT_FALSE(frustum.isSphereVolumeVisible(sphere));
    EXPECT_EQ(sphere.lastCullingPlane, CFrustum::PLANE_RIGHT);
    sphere.position = TPoint();
    // Once visible, the volume must forget its plane and return to -1.
    EXPECT_TRUE(frustum.isSphereVolumeVisible(sphere));
    EXPECT_EQ(sphere.lastCullingPlane, -1);
}

TEST_F(CubeFrustum, SphereVolumeIsTestedAtPositionPlusOffset)
{
    CVolSphere sphere = sphereAt(TPoint(5.0f, 0.0f, 0.0f), 0.5f);
    // The offset brings the centre back to the origin; the position alone would be culled.
    sphere.offset = TPoint(-5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(frustum.isSphereVolumeVisible(sphere));
}

TEST_F(CubeFrustum, GarbageInLastCullingPlaneIsTreatedAsNone)
{
    CVolAABBox box(TPoint(-0.1f, -0.1f, -0.1f), TPoint(0.1f, 0.1f, 0.1f));
    // The stored number is used as a plane index, so a value outside the range must be discarded
    // before it is used.
    box.lastCullingPlane = 1000;
    EXPECT_TRUE(frustum.isBoxVisible(box));
    EXPECT_EQ(box.lastCullingPlane, -1);
}

TEST_F(CubeFrustum, ClassifyBoxUsesTheCornersAsWorldSpace)
{
    CVolAABBox inside(TPoint(-0.5f, -0.5f, -0.5f), TPoint(0.5f, 0.5f, 0.5f));
    // At this position the box really spans x from 9.5 to 10.5, so isBoxVisible rejects it while
    // classifyBox still says inside. Pass classifyBox corners that are already in world space.
    inside.position = TPoint(10.0f, 0.0f, 0.0f); // ignored by the classification
    EXPECT_EQ(frustum.classifyBox(inside), CFrustum::INSIDE);
    EXPECT_FALSE(frustum.isBoxVisible(inside));

    EXPECT_EQ(frustum.classifyBox(CVolAABBox(TPoint(0.5f, -0.5f, -0.5f), TPoint(1.5f, 0.5f, 0.5f))),
              CFrustum::CROSSING);
    EXPECT_EQ(frustum.classifyBox(CVolAABBox(TPoint(2.0f, -0.5f, -0.5f), TPoint(3.0f, 0.5f, 0.5f))),
              CFrustum::OUTSIDE);
}

TEST_F(CubeFrustum, CountersCountEveryTestAndTheVisibleOnes)
{
    CVolSphere sphere = sphereAt(TPoint(), 0.5f);
    CVolAABBox box(TPoint(-0.5f, -0.5f, -0.5f), TPoint(0.5f, 0.5f, 0.5f));
    frustum.isSphereVisible(TPoint(), 0.5f);          // visible
    frustum.isSphereVisible(TPoint(9.0f, 0, 0), 0.5f); // not
    frustum.isPointVisible(TPoint());                  // visible
    frustum.isSphereVolumeVisible(sphere);             // visible
    frustum.isBoxVisible(box);                         // visible
    // Counts as a test even though the box is inside, which is why six tests give four visible.
    frustum.classifyBox(box);                          // never counted visible
    EXPECT_EQ(getVisibilityCounters().tests, 6);
    EXPECT_EQ(getVisibilityCounters().visible, 4);
    resetVisibilityCounters();
    EXPECT_EQ(getVisibilityCounters().tests, 0);
    EXPECT_EQ(getVisibilityCounters().visible, 0);
}

// The near plane is the clip plane z = -w, which under the 0..1 depth range
// sits at about half the near distance.
TEST(PerspectiveFrustum, NearCullingStartsAtAboutHalfTheNearDistance)
{
    TMatrix view, projection;
    view.setLookAtRH(TPoint(0.0f, 0.0f, 0.0f), TPoint(0.0f, 0.0f, -1.0f), TPoint(0.0f, 1.0f, 0.0f));
    projection.setPerspectiveFovRH(1.5f, 1.0f, 1.0f, 100.0f);
    CFrustum frustum;
    // The view comes first in the product, so the planes end up in world space and the queries
    // take world positions.
    frustum.updatePlanes(view * projection);

    const TPlane& nearPlane = frustum.getPlane(CFrustum::PLANE_NEAR);
    // Solves c * z + d = 0 on the view axis. With near 1 and far 100, z = -w falls at -100 / 199,
    // about -0.5025.
    EXPECT_NEAR(-nearPlane.d / nearPlane.c, -100.0f / 199.0f, 1e-6f);

    EXPECT_TRUE(frustum.isSphereVisible(TPoint(0.0f, 0.0f, -0.7f), 0.01f));  // short of the near plane
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(0.0f, 0.0f, -0.4f), 0.01f)); // closer than half of it
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(0.0f, 0.0f, 0.5f), 0.01f));  // behind the eye
    EXPECT_TRUE(frustum.isSphereVisible(TPoint(0.0f, 0.0f, -99.0f), 0.01f));
    // One unit beyond the far plane with a radius of 0.5, so it does not reach back in.
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(0.0f, 0.0f, -101.0f), 0.5f)); // beyond far
    // At depth 10 the view is about 10 * tan(0.75) = 9.3 wide to either side, far less than 50.
    EXPECT_FALSE(frustum.isSphereVisible(TPoint(50.0f, 0.0f, -10.0f), 1.0f)); // off to the side
}

} // namespace
