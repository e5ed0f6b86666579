#include <gtest/gtest.h>

#include <cmath>

#include "engine/StaticMeshes/TriangleCube.h"

namespace {

// A box of half-size `scale` around `centre`, turned about y by `angle`.
TMatrix boxMatrix(const TPoint& centre, float scale, float angle)
{
    TMatrix matrix;
    matrix.setRotationY(angle);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            matrix.m[row][col] *= scale;
    }
    matrix.m[3][0] = centre.x;
    matrix.m[3][1] = centre.y;
    matrix.m[3][2] = centre.z;
    return matrix;
}

const TPoint kMin(-1, -1, -1);
const TPoint kMax(1, 1, 1);

} // namespace

TEST(TriangleCube, PointsInsideAreTheContact)
{
    const TMatrix box = boxMatrix(TPoint(0, 0, 0), 1.0f, 0.0f);
    // Both p0 and p1 inside: the first edge answers with its second end.
    const TPoint both[4] = {{0.5f, 0, 0}, {-0.5f, 0.2f, 0}, {9, 9, 9}, {9, 9, 8}};
    TPoint contact;
    ASSERT_TRUE(intersectTriangleCube(box, 1.0f, kMin, kMax, both, contact));
    EXPECT_EQ(contact.x, -0.5f);
    EXPECT_EQ(contact.y, 0.2f);

    // Only p3 inside: found on the edge (p2, p3).
    const TPoint last[4] = {{5, 0, 5}, {6, 0, 5}, {5, 0, 6}, {0.1f, 0.1f, 0.1f}};
    ASSERT_TRUE(intersectTriangleCube(box, 1.0f, kMin, kMax, last, contact));
    EXPECT_EQ(contact.x, 0.1f);

    // An edge through the box with both ends outside: the middle of its part inside.
    const TPoint through[4] = {{-5, 0.5f, 0}, {5, 0.5f, 0}, {0, 9, 9}, {1, 9, 9}};
    ASSERT_TRUE(intersectTriangleCube(box, 1.0f, kMin, kMax, through, contact));
    EXPECT_NEAR(contact.x, 0.0f, 1e-5f);
    EXPECT_NEAR(contact.y, 0.5f, 1e-5f);
}

TEST(TriangleCube, AQuadCuttingTheBoxReportsTheDiagonalCrossing)
{
    // A large quad in the plane y = 0; the box sits in its second triangle,
    // clear of every edge.
    const TMatrix box = boxMatrix(TPoint(5, 0, 5), 1.0f, 0.0f);
    const TPoint quad[4] = {{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}};
    TPoint contact;
    ASSERT_TRUE(intersectTriangleCube(box, 1.0f, kMin, kMax, quad, contact));
    EXPECT_NEAR(contact.x, 5.0f, 1e-5f);
    EXPECT_NEAR(contact.y, 0.0f, 1e-5f);
    EXPECT_NEAR(contact.z, 5.0f, 1e-5f);

    // Lifted above the box, the same quad misses it.
    const TPoint above[4] = {{-10, 2, -10}, {10, 2, -10}, {-10, 2, 10}, {10, 2, 10}};
    EXPECT_FALSE(intersectTriangleCube(box, 1.0f, kMin, kMax, above, contact));
}

TEST(TriangleCube, TurnedAndScaledBoxes)
{
    // Half-size 2 about (10, 0, 0), turned 45 degrees: its corner reaches
    // 2 * sqrt(2) along x.
    const TMatrix box = boxMatrix(TPoint(10, 0, 0), 2.0f, float(M_PI) / 4.0f);
    struct Case {
        float x;
        bool touches;
    };
    const Case cases[] = {{11.5f, true}, {12.7f, true}, {12.9f, false}, {7.3f, true}, {7.0f, false}};
    for (const Case& c : cases) {
        const TPoint quad[4] = {{c.x, -0.5f, -0.01f}, {c.x, 0.5f, -0.01f}, {c.x, -0.5f, 0.01f}, {c.x, 0.5f, 0.01f}};
        TPoint contact;
        EXPECT_EQ(intersectTriangleCube(box, 2.0f, kMin, kMax, quad, contact), c.touches) << c.x;
    }
}
