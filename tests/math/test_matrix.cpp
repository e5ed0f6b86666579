/*
 * Checks TMatrix against results worked out by hand, from element access and products to
 * rotations, projections, the view matrix and inversion. Points are row vectors, so translation
 * sits in row 3 and the left factor of a product acts first. The element access tests run in a
 * fixture that routes warnings into a vector at file level: SetUp empties it and installs the
 * handler, and TearDown removes the handler again. The Euler rotation is checked by a
 * parameterised test that compares it with the single-axis setters.
 */
#include "MathAssertions.h"

#include "engine/math/Angles.h"
#include "engine/math/Matrix.h"
#include "engine/support/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The handler is a free function without captured state, so what it records has to live at
// namespace scope.
std::vector<std::string> warnings;

int recordWarning(const char* text, int)
{
    warnings.push_back(text);
    return 0;
}

class MatrixWarnings : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings.clear();
        setWarningHandler(recordWarning, 0);
    }
    // Without this, later tests in the same process would still append to the vector.
    void TearDown() override { setWarningHandler(nullptr, 0); }
};

TEST_F(MatrixWarnings, GetAndSetAddressRowMajorElements)
{
    TMatrix m = TMatrix();
    m.set(3, 1, 7.0f);
    EXPECT_EQ(m.get(3, 1), 7.0f);
    // Reads the raw storage: with four columns, row 3 and column 1 is float 3 * 4 + 1 = 13. A
    // change to column-major storage would pass the get above but fail here.
    EXPECT_EQ(reinterpret_cast<const float*>(&m)[3 * 4 + 1], 7.0f);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MatrixWarnings, ElementsOutsideTheMatrixAreRefusedWithAWarning)
{
    TMatrix m = TMatrix::identity();
    const TMatrix before = m;
    // Row and column are checked separately: (0, 4) would fold to flat index 4 and (2, -1) to 7,
    // both inside the 16 floats, so a check of the flat index alone would let them through.
    const int outside[][2] = {{4, 0}, {0, 4}, {-1, 2}, {2, -1}, {100000, 100000}};
    for (const auto& index : outside) {
        m.set(index[0], index[1], 5.0f);
        // The reading reports the same text: the channel starts afresh.
        setWarningHandler(recordWarning, 0);
        EXPECT_EQ(m.get(index[0], index[1]), 0.0f);
    }
    EXPECT_TRUE(matricesNear(m, before, 0.0f));
    // Five index pairs with one warning from set and one from get make 10. The assertion is fatal
    // because the next line reads the first entry.
    ASSERT_EQ(warnings.size(), 10u);
    EXPECT_EQ(warnings[0], "TMatrix: element (4, 0) out of range");
}

TEST(Matrix, ValueInitialisedMatrixIsZero)
{
    // The empty parentheses ask for value initialisation, which the language treats differently
    // from a plain declaration without them.
    TMatrix zero = TMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero.get(i / 4, i % 4), 0.0f);
}

TEST(Matrix, ProductAppliesTheLeftMatrixFirst)
{
    TMatrix move, turn;
    move.setTranslation(TPoint(0.0f, 0.0f, 1.0f));
    turn.setRotationY(static_cast<float>(M_PI / 2));
    // Moved to +z first, then turned a quarter yaw: ends on +x.
    EXPECT_TRUE(pointsNear(TPoint().transformed(move * turn), TPoint(1.0f, 0.0f, 0.0f)));
    // In the other order the quarter turn leaves the origin where it is, and the move then carries
    // it to +z.
    EXPECT_TRUE(pointsNear(TPoint().transformed(turn * move), TPoint(0.0f, 0.0f, 1.0f)));
}

TEST(Matrix, RotationAboutYFollowsTheYawConvention)
{
    // Zero must leave +z alone; 1.7 and -2.9 lie beyond a quarter turn, where the cosine is
    // negative, so swapped or wrongly signed terms show up.
    for (float yaw : {0.0f, 0.4f, 1.7f, -2.9f}) {
        TMatrix turn;
        turn.setRotationY(yaw);
        EXPECT_TRUE(pointsNear(TPoint(0.0f, 0.0f, 1.0f).transformed(turn), angle2vector(yaw))) << yaw;
    }
}

// One input triple, with the axis and signed angle of the plain rotation it must equal.
struct EulerCase {
    TPoint angles;
    int axis; // 0 x, 1 y, 2 z
    float angle;
};

class EulerRotation : public ::testing::TestWithParam<EulerCase> {};

// Each lone component of the triple rotates about one axis; the y component
// turns about -z because of the quaternion's negated z.
TEST_P(EulerRotation, SingleComponentMatchesTheAxisRotation)
{
    TMatrix euler, expected;
    euler.setEulerRotation(GetParam().angles);
    switch (GetParam().axis) {
    case 0: expected.setRotationX(GetParam().angle); break;
    case 1: expected.setRotationY(GetParam().angle); break;
    default: expected.setRotationZ(GetParam().angle); break;
    }
    EXPECT_TRUE(matricesNear(euler, expected));
}

INSTANTIATE_TEST_SUITE_P(Components, EulerRotation,
                         ::testing::Values(EulerCase{TPoint(0, 0, 0), 0, 0.0f}, EulerCase{TPoint(0.7f, 0, 0), 0, 0.7f},
                                           EulerCase{TPoint(0, 0, 1.1f), 1, 1.1f},
                                           EulerCase{TPoint(0, 0.9f, 0), 2, -0.9f}));

TEST(Matrix, EulerRotationOfZeroIsIdentity)
{
    TMatrix m;
    m.setEulerRotation(TPoint());
    // The sine and cosine of zero are exact, so equality is asked for without a tolerance.
    EXPECT_TRUE(matricesNear(m, TMatrix::identity(), 0.0f));
}

TEST(Matrix, RotationAxisNormalisesTheAxis)
{
    TMatrix axis, expected;
    // The axis has length 3. Used as it is, the y diagonal term y * y * (1 - cos) + cos would be 9
    // * 0.303 + 0.697, about 3.43, instead of 1.
    axis.setRotationAxis(TPoint(0.0f, 3.0f, 0.0f), 0.8f);
    expected.setRotationY(0.8f);
    EXPECT_TRUE(matricesNear(axis, expected));
    axis.setRotationAxis(TPoint(2.0f, 0.0f, 0.0f), -1.3f);
    expected.setRotationX(-1.3f);
    EXPECT_TRUE(matricesNear(axis, expected));
}

TEST(Matrix, PerspectiveMapsNearAndFarToDepthZeroAndOne)
{
    TMatrix projection;
    // Aspect 2, near 1, far 100. For the point (10, 5, -5) below, x is 10 / (2 * 5) = 1, y is 5 /
    // 5 = 1 and depth is 100 / 99 * (1 - 1 / 5) = 0.80808.
    projection.setPerspectiveFovRH(static_cast<float>(M_PI / 2), 2.0f, 1.0f, 100.0f);
    // Right-handed: the camera looks down -z.
    EXPECT_NEAR(projection.transformCoord(TPoint(0.0f, 0.0f, -1.0f)).z, 0.0f, 1e-6f);
    EXPECT_NEAR(projection.transformCoord(TPoint(0.0f, 0.0f, -100.0f)).z, 1.0f, 1e-6f);
    // A 90 degree vertical field: the top edge at distance d is at height d.
    EXPECT_TRUE(pointsNear(projection.transformCoord(TPoint(10.0f, 5.0f, -5.0f)), TPoint(1.0f, 1.0f, 0.80808f)));
}

TEST(Matrix, OrthoOffCenterMapsTheUnitSquareToClipSpace)
{
    TMatrix projection;
    projection.setOrthoOffCenterRH(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(pointsNear(projection.transformCoord(TPoint(0.0f, 0.0f, 0.0f)), TPoint(-1.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(pointsNear(projection.transformCoord(TPoint(1.0f, 1.0f, -1.0f)), TPoint(1.0f, 1.0f, 1.0f)));
    // Between the corners x and y map as 2v - 1 and depth as -z: 0.25 in y gives -0.5, and -0.5 in
    // z gives 0.5.
    EXPECT_TRUE(pointsNear(projection.transformCoord(TPoint(0.5f, 0.25f, -0.5f)), TPoint(0.0f, -0.5f, 0.5f)));
}

TEST(Matrix, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    TPoint eye(3.0f, 4.0f, 5.0f);
    TPoint at(3.0f, 4.0f, -5.0f);
    TMatrix view;
    // This camera already looks along -z with y up, so the view is a pure translation by (-3, -4,
    // -5). The target's z therefore becomes -5 - 5 = -10.
    view.setLookAtRH(eye, at, TPoint(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(pointsNear(eye.transformed(view), TPoint()));
    EXPECT_TRUE(pointsNear(at.transformed(view), TPoint(0.0f, 0.0f, -10.0f)));
    // Looking down -z with y up, +x stays to the right.
    EXPECT_TRUE(pointsNear(TPoint(4.0f, 4.0f, 5.0f).transformed(view), TPoint(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pointsNear(TPoint(3.0f, 6.0f, 5.0f).transformed(view), TPoint(0.0f, 2.0f, 0.0f)));
}

TEST(Matrix, InverseUndoesTheTransform)
{
    TMatrix view, projection;
    view.setLookAtRH(TPoint(10.0f, 20.0f, -3.0f), TPoint(0.0f, 0.0f, 0.0f), TPoint(0.0f, 1.0f, 0.0f));
    projection.setPerspectiveFovRH(0.9f, 1.333f, 0.5f, 500.0f);
    TMatrix viewProjection = view * projection;
    TMatrix inverse;
    ASSERT_TRUE(viewProjection.getInverse(inverse));
    EXPECT_TRUE(matricesNear(viewProjection * inverse, TMatrix::identity(), 1e-4f));
    TPoint world(1.0f, 2.0f, 3.0f);
    // transformCoord divides by w both ways, so the point comes back although the clip-space w is
    // dropped in between.
    EXPECT_TRUE(pointsNear(inverse.transformCoord(viewProjection.transformCoord(world)), world, 1e-3f));
}

TEST(Matrix, SingularMatrixHasNoInverseAndLeavesTheResultAlone)
{
    TMatrix flat;
    // A zero y scale makes the determinant 1 * 0 * 1 = 0.
    flat.setScaling(TPoint(1.0f, 0.0f, 1.0f));
    TMatrix result = TMatrix::identity();
    EXPECT_FALSE(flat.getInverse(result));
    EXPECT_TRUE(matricesNear(result, TMatrix::identity(), 0.0f));
}

TEST(Matrix, TransformNormalIgnoresTranslationAndTransposeSwaps)
{
    TMatrix m;
    m.setTranslation(TPoint(5.0f, 6.0f, 7.0f));
    // A normal has w = 0, which cancels the translation row.
    EXPECT_TRUE(pointsNear(m.transformNormal(TPoint(1.0f, 2.0f, 3.0f)), TPoint(1.0f, 2.0f, 3.0f)));
    TMatrix t = m.transposed();
    // The x translation moves from row 3, column 0 to row 0, column 3.
    EXPECT_EQ(t.get(0, 3), 5.0f);
    EXPECT_EQ(t.get(3, 0), 0.0f);
}

} // namespace
