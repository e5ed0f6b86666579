#include <cmath>

#include <gtest/gtest.h>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/cal3d/BoneState.h"

namespace {

struct TTurnCase {
    CalVector axis;
    float angle;
    CalVector translation;
};

const TTurnCase turnCases[] = {
    {{0.0f, 0.0f, 1.0f}, 1.5707964f, {0.0f, 0.0f, 0.0f}},
    {{0.0f, 1.0f, 0.0f}, 0.7f, {1.0f, 2.0f, 3.0f}},
    {{1.0f, 0.0f, 0.0f}, -2.1f, {-4.0f, 0.5f, 0.0f}},
    {{0.6f, 0.0f, 0.8f}, 3.0f, {0.0f, -1.0f, 2.5f}},
};

const CalVector samplePoints[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.3f, -2.0f, 5.0f}};

// The matrix forms must move points exactly as Cal3D's own quaternion
// arithmetic does, or the graphics card and the hit tests would disagree with
// the skeleton.
TEST(BoneState, MatricesMovePointsAsCal3DDoes)
{
    for (const TTurnCase& c : turnCases) {
        const TBoneState state{caltest::turn(c.axis, c.angle), c.translation};
        const float scale = 1.5f;
        float plain[16];
        float transposed[12];
        state.asMatrix(plain, scale);
        state.asMatrixTransposed(transposed, scale);
        for (const CalVector& point : samplePoints) {
            CalVector expected = point;
            expected *= state.rotation;
            expected += state.translation;
            expected *= scale;
            for (int axis = 0; axis < 3; ++axis) {
                const float byRows = point.x * plain[axis] + point.y * plain[4 + axis] + point.z * plain[8 + axis] +
                                     plain[12 + axis];
                const float* reg = transposed + axis * 4;
                const float byRegisters = point.x * reg[0] + point.y * reg[1] + point.z * reg[2] + reg[3];
                EXPECT_NEAR(byRows, expected[axis], 1e-5f) << "angle " << c.angle << " axis " << axis;
                EXPECT_NEAR(byRegisters, expected[axis], 1e-5f) << "angle " << c.angle << " axis " << axis;
                EXPECT_NEAR(state.transform(point)[axis] * scale, expected[axis], 1e-5f);
            }
        }
        EXPECT_EQ(plain[3], 0.0f);
        EXPECT_EQ(plain[7], 0.0f);
        EXPECT_EQ(plain[11], 0.0f);
        EXPECT_EQ(plain[15], 1.0f);
    }
}

TEST(BoneState, TurnFollowsTheRightHandRule)
{
    CalVector x(1.0f, 0.0f, 0.0f);
    x *= caltest::turn(CalVector(0.0f, 0.0f, 1.0f), 1.5707964f);
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
}

} // namespace
