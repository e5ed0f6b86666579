/*
 * Checks TPoint's arithmetic, products, lengths, rotation, matrix transform and text forms against
 * small numbers that can be verified by hand. The transform test writes straight into the matrix
 * elements, so it does not depend on the matrix setters. The text forms are driven by a table of
 * points with both expected strings.
 */
#include "MathAssertions.h"

#include "engine/math/Matrix.h"
#include "engine/math/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

TEST(Point, ArithmeticIsComponentWise)
{
    TPoint a(1.0f, 2.0f, 3.0f);
    TPoint b(4.0f, -5.0f, 6.0f);
    EXPECT_TRUE(pointsNear(a + b, TPoint(5.0f, -3.0f, 9.0f)));
    EXPECT_TRUE(pointsNear(a - b, TPoint(-3.0f, 7.0f, -3.0f)));
    EXPECT_TRUE(pointsNear(a * 2.0f, TPoint(2.0f, 4.0f, 6.0f)));
    EXPECT_TRUE(pointsNear(b / 2.0f, TPoint(2.0f, -2.5f, 3.0f)));
    // Between two points the asterisk is the dot product and gives a single float, unlike the
    // scaling above.
    EXPECT_FLOAT_EQ(a * b, 4.0f - 10.0f + 18.0f);
    a *= -1.0f;
    EXPECT_TRUE(pointsNear(a, TPoint(-1.0f, -2.0f, -3.0f)));
}

TEST(Point, DefaultIsOrigin)
{
    TPoint p;
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    static_assert(sizeof(TPoint) == 3 * sizeof(float), "vertex arrays rely on three packed floats");
}

TEST(Point, CrossProductIsRightHandedInRowVectorTerms)
{
    EXPECT_TRUE(pointsNear(TPoint(1, 0, 0).cross(TPoint(0, 1, 0)), TPoint(0, 0, 1)));
    EXPECT_TRUE(pointsNear(TPoint(0, 1, 0).cross(TPoint(0, 0, 1)), TPoint(1, 0, 0)));
    // The components are 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    EXPECT_TRUE(pointsNear(TPoint(1, 2, 3).cross(TPoint(4, 5, 6)), TPoint(-3, 6, -3)));
}

TEST(Point, DistancesAndLengths)
{
    TPoint a(1.0f, 10.0f, 1.0f);
    TPoint b(4.0f, -2.0f, 5.0f);
    EXPECT_FLOAT_EQ(TPoint(3, 4, 12).length(), 13.0f);
    EXPECT_FLOAT_EQ(TPoint(3, 4, 12).squaredLength(), 169.0f);
    // The differences are 3, -12 and 4, so the square is 169 and the distance 13. The xz forms
    // leave out the -12, giving 25 and 5.
    EXPECT_FLOAT_EQ(a.squaredDistance(b), 9.0f + 144.0f + 16.0f);
    EXPECT_FLOAT_EQ(a.distance(b), 13.0f);
    EXPECT_FLOAT_EQ(a.distancexz(b), 5.0f);
    EXPECT_FLOAT_EQ(a.squaredDistanceXZ(b), 25.0f);
}

TEST(Point, NormalizeGivesUnitLengthAndKeepsZeroVectorZero)
{
    TPoint p(0.0f, 3.0f, -4.0f);
    p.normalize();
    EXPECT_TRUE(pointsNear(p, TPoint(0.0f, 0.6f, -0.8f)));
    TPoint zero;
    // Dividing by a zero length would turn the components into NaN, hence the explicit check
    // below.
    zero.normalize();
    EXPECT_TRUE(pointsNear(zero, TPoint()));
    EXPECT_FALSE(std::isnan(zero.x));
}

TEST(Point, RotateYTurnsPlusZTowardMinusXAndKeepsHeight)
{
    TPoint p(0.0f, 7.0f, 1.0f);
    // This turn runs opposite to TMatrix::setRotationY, whose quarter turn takes +z to +x, so the
    // two cannot be exchanged without negating the angle.
    p.rotateY(static_cast<float>(M_PI / 2));
    EXPECT_TRUE(pointsNear(p, TPoint(-1.0f, 7.0f, 0.0f)));
    TPoint q(1.0f, 0.0f, 0.0f);
    q.rotateY(static_cast<float>(M_PI / 2));
    EXPECT_TRUE(pointsNear(q, TPoint(0.0f, 0.0f, 1.0f)));
}

TEST(Point, TransformUsesRowVectorsWithoutDividingByW)
{
    TMatrix m = TMatrix::identity();
    m.m[3][0] = 10.0f; // translation row
    m.m[0][3] = 5.0f;  // would change w; must be ignored
    m.m[1][1] = 2.0f;
    TPoint p(1.0f, 2.0f, 3.0f);
    // x is 1 + 10 = 11 and y is 2 * 2 = 4. The full product would have w = 1 * 5 + 1 = 6, and
    // dividing by it would shrink x to 11 / 6.
    EXPECT_TRUE(pointsNear(p.transformed(m), TPoint(11.0f, 4.0f, 3.0f)));
    p.transform(m);
    EXPECT_TRUE(pointsNear(p, TPoint(11.0f, 4.0f, 3.0f)));
}

struct PointTextCase {
    TPoint point;
    const char* netCode;
    const char* attributeText;
};

class PointTextForms : public ::testing::TestWithParam<PointTextCase> {};

TEST_P(PointTextForms, MatchTheLuaAndAttributeForms)
{
    EXPECT_EQ(GetParam().point.to_net_code(), GetParam().netCode);
    std::ostringstream stream;
    stream << GetParam().point;
    EXPECT_EQ(stream.str(), GetParam().attributeText);
}

// Both forms keep six significant digits and drop trailing zeros: 1234567 becomes 1.23457e+06, so
// the text does not restore every float exactly.
INSTANTIATE_TEST_SUITE_P(
    Points, PointTextForms,
    ::testing::Values(PointTextCase{TPoint(1.5f, 0.0f, -2.0f), "TPoint(1.5,0,-2)", "1.5 0 -2"},
                      PointTextCase{TPoint(0.1f, 0.0f, 0.0f), "TPoint(0.1,0,0)", "0.1 0 0"},
                      PointTextCase{TPoint(1234567.0f, 0.333333343f, 1e-7f), "TPoint(1.23457e+06,0.333333,1e-07)",
                                    "1.23457e+06 0.333333 1e-07"}));

TEST(Point, AttributeTextIgnoresTheStreamsOwnFormatting)
{
    std::ostringstream stream;
    // If these settings reached the output, 2 would be printed as 2.00 and 1.125 would lose its
    // third decimal.
    stream.precision(2);
    stream.setf(std::ios::fixed);
    stream << TPoint(1.125f, 2.0f, -0.5f);
    EXPECT_EQ(stream.str(), "1.125 2 -0.5");
}

} // namespace
