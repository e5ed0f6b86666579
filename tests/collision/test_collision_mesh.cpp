/*
 * Checks segment queries against triangle meshes, first on two small floors whose answers can be
 * worked out by hand, then on a random mesh against an exhaustive search. The fixture creates the
 * ray collider before each test body and destroys it afterwards, so it outlives the meshes local
 * to the body. Index and vertex vectors go through build() into a CollisionableMesh, which is
 * queried directly or through a CollisionableMeshInstance that adds a placement and can clip an
 * element's step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/app/RenderContext.h"
#include "engine/math/SpatialElem.h"

namespace {

// Two unit squares facing up, at heights 0 and 1, over x and z in [0, 1].
// Their triangles are wound the same way, so one of the two directions of
// every vertical ray meets their back sides.
void makeTwoFloors(std::vector<uint16_t>& triangles, std::vector<TPoint>& vertices)
{
    for (float y : {0.0f, 1.0f}) {
        // Taken before the insert, so that each floor's indices start at its own first vertex: 0
        // for the lower floor, 4 for the upper, whose triangles become 4,5,6 and 4,6,7.
        const uint16_t base = uint16_t(vertices.size());
        vertices.insert(vertices.end(), {{0, y, 0}, {0, y, 1}, {1, y, 1}, {1, y, 0}});
        // The casts are required: base + 1 is an int, and a braced list refuses to narrow it to
        // uint16_t.
        triangles.insert(triangles.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
    }
}

// An element that has just taken one step: the second set_position() leaves the first point as the
// previous position.
class CMover : public CSpatialElem {
public:
    CMover(const TPoint& from, const TPoint& to)
    {
        set_position(from);
        set_position(to);
    }
};

// The closest triangle on the segment by testing every triangle, in double
// precision; the distance along the segment, or -1.
double bruteForceDistance(const TMeshInterface& mesh, const TPoint& start, const TPoint& end)
{
    const double ox = start.x, oy = start.y, oz = start.z;
    double dx = end.x - ox, dy = end.y - oy, dz = end.z - oz;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With a unit direction, t below comes out as a distance that can be compared with length. The
    // division needs start and end to differ.
    dx /= length;
    dy /= length;
    dz /= length;
    double best = -1.0;
    for (int i = 0; i < mesh.getTriangleCount(); ++i) {
        TPoint q0, q1, q2;
        mesh.getTriangle(i, q0, q1, q2);
        const double e1x = q1.x - q0.x, e1y = q1.y - q0.y, e1z = q1.z - q0.z;
        const double e2x = q2.x - q0.x, e2y = q2.y - q0.y, e2z = q2.z - q0.z;
        const double px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
        // The sign of det depends on the side the ray comes from: straight down on a floor gives
        // 1, straight up -1. Testing only its size keeps both sides, and dividing by the signed
        // value makes u, v and t right for either. Near 0 the ray is parallel to the triangle, or
        // the triangle has no area.
        const double det = e1x * px + e1y * py + e1z * pz;
        if (std::fabs(det) < 1e-12)
            continue;
        const double tx = ox - q0.x, ty = oy - q0.y, tz = oz - q0.z;
        // From (0.3, 2, 0.6) straight down to triangle 0,1,2 of the lower floor, u = 0.3, v = 0.3
        // and t = 2; u * (0, 0, 1) + v * (1, 0, 1) gives back x 0.3 and z 0.6.
        const double u = (tx * px + ty * py + tz * pz) / det;
        const double qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
        const double v = (dx * qx + dy * qy + dz * qz) / det;
        const double t = (e2x * qx + e2y * qy + e2z * qz) / det;
        // Strict comparisons, so hits on a triangle's edge or at either end of the segment count.
        if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > length)
            continue;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

class CollisionMeshTest : public ::testing::Test {
protected:
    void SetUp() override { CollisionableMesh::createRayCollider(); }
    void TearDown() override { CollisionableMesh::destroyRayCollider(); }

    TRenderContext context; // no device: the debug copy stays in memory
};

} // namespace

TEST_F(CollisionMeshTest, SegmentsHitTheClosestFaceFromEitherSide)
{
    std::vector<uint16_t> triangles;
    std::vector<TPoint> vertices;
    makeTwoFloors(triangles, vertices);
    CollisionableMesh mesh;
    ASSERT_TRUE(mesh.build(triangles, vertices, context));
    EXPECT_EQ(mesh.getTriangleCount(), 4);
    const TMatrix identity = TMatrix::identity();

    struct Case {
        TPoint start, end;
        bool hits;
        float hitY;
    };
    const Case cases[] = {
        {{0.3f, 2, 0.6f}, {0.3f, -1, 0.6f}, true, 1.0f},   // down: the upper floor first
        {{0.3f, -1, 0.6f}, {0.3f, 2, 0.6f}, true, 0.0f},   // up: the lower floor first
        {{0.7f, 0.5f, 0.2f}, {0.7f, -0.5f, 0.2f}, true, 0.0f}, // from between the floors
        {{0.3f, 2, 0.6f}, {0.3f, 1.2f, 0.6f}, false, 0},   // stops short
        {{1.5f, 2, 0.5f}, {1.5f, -1, 0.5f}, false, 0},     // beside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, false, 0},     // between and parallel
        {{-0.2f, 1.5f, 0.5f}, {1.8f, -0.5f, 0.5f}, true, 1.0f}, // slanted
    };
    for (const Case& c : cases) {
        // A value outside all the cases, so a miss that wrote to the output would show. The second
        // call below checks that leaving out the hit point gives the same answer.
        TPoint hit(-7, -7, -7);
        EXPECT_EQ(mesh.intersectRay(c.start, c.end, identity, identity, 1.0f, &hit), c.hits) << c.start;
        EXPECT_EQ(mesh.intersectRay(c.start, c.end, identity, identity, 1.0f), c.hits) << c.start;
        if (c.hits) {
            EXPECT_NEAR(hit.y, c.hitY, 1e-5f) << c.start;
            // The hit lies on the segment.
            const TPoint along = c.end - c.start;
            // The product of two points is their dot product, so f is the fraction of the segment
            // at which the hit projects. Slanted case: (0.5 * 2 + 0.5 * 2) / 8 = 0.25, and start +
            // 0.25 * (2, -2, 0) is (0.3, 1, 0.5).
            const float f = (hit - c.start) * along / along.squaredLength();
            const TPoint expected = c.start + along * f;
            EXPECT_NEAR(hit.distance(expected), 0.0f, 1e-4f) << c.start;
        } else {
            EXPECT_EQ(hit.x, -7.0f);
        }
    }
}

TEST_F(CollisionMeshTest, BadTrianglesAreRefused)
{
    std::vector<uint16_t> triangles;
    std::vector<TPoint> vertices;
    makeTwoFloors(triangles, vertices);
    CollisionableMesh beyond;
    // The eight vertices have indices 0 to 7, so 8 is the first one out of range.
    triangles[4] = 8;
    EXPECT_FALSE(beyond.build(triangles, vertices, context));
    EXPECT_FALSE(beyond.isBuilt());

    CollisionableMesh partial;
    // Puts the valid index back, so that only the incomplete last triangle, 11 indices instead of
    // 12, can cause the refusal.
    triangles[4] = 2;
    triangles.pop_back();
    EXPECT_FALSE(partial.build(triangles, vertices, context));
    EXPECT_FALSE(partial.build({}, vertices, context));

    // Completes the last triangle with vertex 3 instead of the former 7; 4,6,3 is in range, so the
    // list builds as four triangles.
    triangles.push_back(3);
    CollisionableMesh twice;
    ASSERT_TRUE(twice.build(triangles, vertices, context));
    EXPECT_FALSE(twice.build(triangles, vertices, context));
    EXPECT_EQ(twice.getTriangleCount(), 4);

    std::vector<uint16_t> copiedTriangles;
    std::vector<TPoint> copiedVertices;
    twice.getTriangles(copiedTriangles, copiedVertices);
    EXPECT_EQ(copiedTriangles, triangles);
    ASSERT_EQ(copiedVertices.size(), vertices.size());
    EXPECT_EQ(copiedVertices[5].y, 1.0f);
}

TEST_F(CollisionMeshTest, InstancesPlaceTheMesh)
{
    std::vector<uint16_t> triangles;
    std::vector<TPoint> vertices;
    makeTwoFloors(triangles, vertices);
    vertices[3] = TPoint(1, 0, 0);
    CollisionableMesh mesh;
    ASSERT_TRUE(mesh.build(triangles, vertices, context));

    CollisionableMeshInstance scaled(&mesh);
    scaled.setTransform(TMatrix::identity(), 2.0f);
    CVolAABBox box;
    scaled.getBox(box);
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.x, 2.0f);
    EXPECT_EQ(box.max.y, 2.0f);
    TPoint hit;
    // At scale 2 the floors reach from 0 to 2 and stand at heights 0 and 2, so x = 1.9 meets the
    // upper one and x = 2.1 passes beside both.
    ASSERT_TRUE(scaled.intersectSegment(TPoint(1.9f, 3, 1.9f), TPoint(1.9f, -1, 1.9f), &hit));
    EXPECT_NEAR(hit.y, 2.0f, 1e-5f);
    EXPECT_FALSE(scaled.intersectSegment(TPoint(2.1f, 3, 1), TPoint(2.1f, -1, 1)));

    // Turned a quarter about y and moved: mesh x runs along world -z.
    TMatrix placement;
    placement.setRotationY(float(M_PI) / 2.0f);
    placement.m[3][0] = 10.0f;
    placement.m[3][1] = 5.0f;
    CollisionableMeshInstance placed(&mesh);
    placed.setTransform(placement, 1.0f);
    const TPoint corner = TPoint(1, 0, 0).transformed(placement);
    placed.getBox(box);
    // The corner lands at about (10, 5, -1) and mesh z runs along world +x, so 10 is the lowest x.
    EXPECT_NEAR(box.min.x, std::fmin(10.0f, corner.x), 1e-5f);
    EXPECT_NEAR(box.min.y, 5.0f, 1e-5f);
    const TPoint inside = TPoint(0.25f, 0, 0.75f).transformed(placement);
    // The segment spans heights 5.5 to 4.5, so it meets the floor at 5 and not the one at 6.
    ASSERT_TRUE(placed.intersectSegment(inside + TPoint(0, 0.5f, 0), inside - TPoint(0, 0.5f, 0), &hit));
    EXPECT_NEAR(hit.distance(inside), 0.0f, 1e-4f);

    // The given box stands in for the mesh's.
    const CVolAABBox given(TPoint(-1, 0, -1), TPoint(1, 3, 1));
    CollisionableMeshInstance tree(&mesh, TMatrix::identity(), 1.0f, given);
    tree.getBox(box);
    EXPECT_EQ(box.max.y, 3.0f);
    EXPECT_EQ(box.min.x, -1.0f);
}

TEST_F(CollisionMeshTest, ClipSegmentStopsTheStepAtTheHit)
{
    std::vector<uint16_t> triangles;
    std::vector<TPoint> vertices;
    makeTwoFloors(triangles, vertices);
    CollisionableMesh mesh;
    ASSERT_TRUE(mesh.build(triangles, vertices, context));
    CollisionableMeshInstance instance(&mesh);
    EXPECT_EQ(instance.getShapeKind(), 0);
    EXPECT_EQ(instance.getName(), "CollisionableMeshInstance");
    EXPECT_EQ(instance.getId(), -2);
    instance.setId(17);
    EXPECT_EQ(instance.getId(), 17);
    EXPECT_FALSE(instance.containsPoint(TPoint(0.5f, 0, 0.5f), 1.0f));

    // Starting between the floors leaves only the lower one in the way. The point (0.5, 0.5) is on
    // the diagonal that the floor's two triangles share, so a hit on an edge has to count.
    CMover falling(TPoint(0.5f, 0.6f, 0.5f), TPoint(0.5f, -0.4f, 0.5f));
    EXPECT_FALSE(instance.pushOut(falling));
    ASSERT_TRUE(instance.clipSegment(falling));
    EXPECT_NEAR(falling.get_position().y, 0.0f, 1e-5f);
    EXPECT_EQ(falling.getPreviousPosition().y, 0.6f);

    CMover beside(TPoint(3, 0.6f, 0.5f), TPoint(3, -0.4f, 0.5f));
    EXPECT_FALSE(instance.clipSegment(beside));
    EXPECT_EQ(beside.get_position().y, -0.4f);
}

TEST_F(CollisionMeshTest, TreeAnswersAsEveryTriangleWould)
{
    // A crumpled sheet of random triangles and random segments through it.
    std::mt19937 random(16);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    std::vector<TPoint> vertices;
    std::vector<uint16_t> triangles;
    for (int i = 0; i < 3000; ++i)
        vertices.emplace_back(coordinate(random), coordinate(random) * 0.3f, coordinate(random));
    std::uniform_int_distribution<int> pick(0, int(vertices.size()) - 1);
    for (int i = 0; i < 2000; ++i) {
        const int a = pick(random);
        // The offsets from a, 7 + i and 14 + i, differ and stay below 3000, so no triangle uses a
        // vertex twice; the modulo wraps indices past the last vertex.
        for (int corner = 0; corner < 3; ++corner) // small triangles around a
            triangles.push_back(uint16_t(corner == 0 ? a : (a + corner * 7 + i) % int(vertices.size())));
    }
    CollisionableMesh mesh;
    ASSERT_TRUE(mesh.build(triangles, vertices, context));
    const TMatrix identity = TMatrix::identity();
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const TPoint start(coordinate(random), coordinate(random), coordinate(random));
        const TPoint end(coordinate(random), coordinate(random), coordinate(random));
        // The search reads the triangles in mesh space, so the query below needs identity matrices
        // and scale 1 for the two to be comparable.
        const double expected = bruteForceDistance(mesh.getMeshInterface(), start, end);
        TPoint hit;
        const bool found = mesh.intersectRay(start, end, identity, identity, 1.0f, &hit);
        if (expected < 0.0) {
            EXPECT_FALSE(found) << i;
            continue;
        }
        ASSERT_TRUE(found) << i;
        EXPECT_NEAR(hit.distance(start), expected, 2e-3) << i;
        ++hits;
    }
    // Without this, a run in which nearly all segments miss would pass while checking hardly any
    // hit distances.
    EXPECT_GT(hits, 100);
}
