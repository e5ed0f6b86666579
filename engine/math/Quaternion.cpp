/*
 * Converts rotations between matrices and quaternions so that orientations can be blended: take
 * quaternionOf both matrices, slerp, then rotationMatrixOf. The element signs match
 * TMatrix::setRotationQuaternion, so a round trip restores the rotation. The source 3 x 3 must be
 * free of scale.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

namespace {
// Below this distance between two orientations the interpolation is linear,
// as sin(theta) would divide by almost nothing.
constexpr float kSlerpLinearThreshold = 0.001f;
} // namespace

// Taken from the largest of the four components, so that no division is small.
TQuaternion quaternionOf(const TMatrix& matrix)
{
    const auto& m = matrix.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        // For a rotation the trace is 4w² - 1, so s is 4w and the differences divided by it give
        // x, y and z. Identity has trace 3, hence s = 4 and w = 1.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    }
    if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        return {0.25f * s, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    }
    if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        return {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    }
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    return {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
}

TQuaternion slerp(const TQuaternion& from, const TQuaternion& to, float s)
{
    float cosTheta = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    // A negative dot product means `to` lies on the far side; negating it gives the same rotation
    // by the shorter way.
    const float sign = cosTheta < 0.0f ? -1.0f : 1.0f;
    cosTheta *= sign;
    float weightFrom = 1.0f - s;
    float weightTo = s;
    // Rounding that lifts the cosine above 1 also falls to the linear weights, so acos never sees
    // it.
    if (1.0f - cosTheta > kSlerpLinearThreshold) {
        const float theta = std::acos(cosTheta);
        weightFrom = std::sin(theta * (1.0f - s)) / std::sin(theta);
        weightTo = std::sin(theta * s) / std::sin(theta);
    }
    weightTo *= sign;
    return {weightFrom * from.x + weightTo * to.x, weightFrom * from.y + weightTo * to.y,
            weightFrom * from.z + weightTo * to.z, weightFrom * from.w + weightTo * to.w};
}

TMatrix rotationMatrixOf(const TQuaternion& q)
{
    TMatrix result;
    result.setRotationQuaternion(q.x, q.y, q.z, q.w);
    return result;
}
