#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/SameBits.h"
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

// Bone states are computed with the inline turn where Cal3D computes them
// with its own; the two must agree to the bit, or the pose would drift from
// Cal3D's and hits would land differently.
TEST(BoneState, TurnsVectorsToTheBitAsCal3DDoes)
{
    uint32_t seed = 987654321u;
    const auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f) * range;
    };
    for (int i = 0; i < 2000; ++i) {
        // Unit quaternions, and some that are not (blends are not renormalised).
        const float length = i % 4 == 0 ? 1.0f + next(0.2f) : 1.0f;
        CalQuaternion rotation = caltest::turn(CalVector(next(1.0f), next(1.0f), next(1.0f)), next(4.0f));
        rotation = CalQuaternion(rotation.x * length, rotation.y * length, rotation.z * length, rotation.w * length);
        const CalVector vector(next(100.0f), next(1.0f), next(0.01f));
        CalVector theirs = vector;
        theirs *= rotation;
        CalVector ours = vector;
        TBoneState::turn(ours, rotation);
        caltest::expectSameBits(&ours.x, &theirs.x, 3, "vector " + std::to_string(i));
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
