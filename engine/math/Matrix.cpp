/*
 * Builds, combines, inverts and applies 4 x 4 row-vector transforms. Each builder resets the
 * matrix to identity, directly or through another builder, and then writes just the elements that
 * differ, so builders cannot be chained on one matrix; combine separate matrices with operator*
 * instead. Angles are in radians. Projections rely on transformCoord for the division by w, while
 * TPoint::transformed supplies the part before that division.
 */
#include "engine/math/Matrix.h"

#include "engine/support/Log.h"

#include <cmath>

namespace {

bool isElementIndex(int row, int col)
{
    return row >= 0 && row < 4 && col >= 0 && col < 4;
}

// Determinant of the 3 x 3 minor that leaves out `row` and `col`.
double minorDeterminant(const float (&m)[4][4], int row, int col)
{
    double e[3][3];
    // r and c walk the source while i and j count only what is kept, packing the minor densely.
    // Leaving out row 1 puts rows 0, 2 and 3 into e's rows 0, 1 and 2.
    for (int r = 0, i = 0; r < 4; ++r) {
        if (r == row)
            continue;
        for (int c = 0, j = 0; c < 4; ++c) {
            if (c == col)
                continue;
            e[i][j++] = m[r][c];
        }
        ++i;
    }
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

} // namespace

float TMatrix::get(int row, int col) const
{
    if (!isElementIndex(row, col)) {
        logWarning("TMatrix: element (%d, %d) out of range", row, col);
        return 0.0f;
    }
    return m[row][col];
}

void TMatrix::set(int row, int col, float value)
{
    if (!isElementIndex(row, col)) {
        logWarning("TMatrix: element (%d, %d) out of range", row, col);
        return;
    }
    m[row][col] = value;
}

TMatrix TMatrix::identity()
{
    TMatrix result;
    result.setIdentity();
    return result;
}

TMatrix TMatrix::operator*(const TMatrix& other) const
{
    // Filled apart from both operands, so `a = a * b` reads no element that has already been
    // replaced.
    TMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            result.m[row][col] = m[row][0] * other.m[0][col] + m[row][1] * other.m[1][col] +
                                 m[row][2] * other.m[2][col] + m[row][3] * other.m[3][col];
    return result;
}

TMatrix TMatrix::transposed() const
{
    TMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            result.m[row][col] = m[col][row];
    return result;
}

bool TMatrix::getInverse(TMatrix& result) const
{
    // Adjugate over the determinant, in double so that nearly singular view
    // matrices still invert cleanly.
    double cofactors[4][4];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            cofactors[row][col] = ((row + col) % 2 ? -1.0 : 1.0) * minorDeterminant(m, row, col);
    // Expands along row 0, reusing the cofactors already computed.
    double determinant = 0.0;
    for (int col = 0; col < 4; ++col)
        determinant += m[0][col] * cofactors[0][col];
    // Only an exact zero counts as singular; the finite check also turns away matrices holding NaN
    // or infinity. Nothing has been written to `result` yet.
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            result.m[row][col] = static_cast<float>(cofactors[col][row] / determinant);
    return true;
}

TPoint TMatrix::transformCoord(const TPoint& point) const
{
    // For a matrix whose last column is (0, 0, 0, 1) this is 1 and the division changes nothing.
    // Under a projection the point must not have w = 0.
    float w = point.x * m[0][3] + point.y * m[1][3] + point.z * m[2][3] + m[3][3];
    return point.transformed(*this) / w;
}

TPoint TMatrix::transformNormal(const TPoint& direction) const
{
    // The result is not brought back to unit length, so a scaling matrix also scales the
    // direction.
    return {direction.x * m[0][0] + direction.y * m[1][0] + direction.z * m[2][0],
            direction.x * m[0][1] + direction.y * m[1][1] + direction.z * m[2][1],
            direction.x * m[0][2] + direction.y * m[1][2] + direction.z * m[2][2]};
}

void TMatrix::setIdentity()
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m[row][col] = row == col ? 1.0f : 0.0f;
}

void TMatrix::setTranslation(const TPoint& offset)
{
    setIdentity();
    m[3][0] = offset.x;
    m[3][1] = offset.y;
    m[3][2] = offset.z;
}

void TMatrix::setScaling(const TPoint& scale)
{
    setIdentity();
    m[0][0] = scale.x;
    m[1][1] = scale.y;
    m[2][2] = scale.z;
}

void TMatrix::setRotationX(float angle)
{
    // A quarter turn takes +y to +z.
    setIdentity();
    float c = std::cos(angle);
    float s = std::sin(angle);
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

void TMatrix::setRotationY(float angle)
{
    // A quarter turn takes +x to -z, the opposite sense to TPoint::rotateY.
    setIdentity();
    float c = std::cos(angle);
    float s = std::sin(angle);
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
}

void TMatrix::setRotationZ(float angle)
{
    // A quarter turn takes +x to +y.
    setIdentity();
    float c = std::cos(angle);
    float s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void TMatrix::setEulerRotation(const TPoint& angles)
{
    // Quaternions use half angles. With one angle set, x alone equals setRotationX(x), y alone
    // equals setRotationZ(-y) and z alone equals setRotationY(z), so the triple's y and z do not
    // turn about the axes they are named after.
    float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    // The negated z component is part of how saved rotation triples are read.
    setRotationQuaternion(sx * cy * cz - cx * sy * sz, cx * cy * sz - sx * sy * cz,
                          -(sx * cy * sz + cx * sy * cz), cx * cy * cz + sx * sy * sz);
}

void TMatrix::setRotationAxis(const TPoint& axis, float angle)
{
    // Normalized in a copy, so the axis may have any length but zero; a zero axis would leave
    // cos(angle) on the diagonal, which is no rotation.
    TPoint n = axis;
    n.normalize();
    float s = std::sin(angle);
    float c = std::cos(angle);
    float t = 1.0f - c;
    setIdentity();
    m[0][0] = t * n.x * n.x + c;
    m[0][1] = t * n.x * n.y + s * n.z;
    m[0][2] = t * n.x * n.z - s * n.y;
    m[1][0] = t * n.y * n.x - s * n.z;
    m[1][1] = t * n.y * n.y + c;
    m[1][2] = t * n.y * n.z + s * n.x;
    m[2][0] = t * n.z * n.x + s * n.y;
    m[2][1] = t * n.z * n.y - s * n.x;
    m[2][2] = t * n.z * n.z + c;
}

void TMatrix::setRotationQuaternion(float qx, float qy, float qz, float qw)
{
    setIdentity();
    // Holds for a unit quaternion; nothing here normalizes it. Each term is a product of two
    // components, so q and -q give the same matrix.
    m[0][0] = 1.0f - 2.0f * (qy * qy + qz * qz);
    m[0][1] = 2.0f * (qx * qy + qz * qw);
    m[0][2] = 2.0f * (qx * qz - qy * qw);
    m[1][0] = 2.0f * (qx * qy - qz * qw);
    m[1][1] = 1.0f - 2.0f * (qx * qx + qz * qz);
    m[1][2] = 2.0f * (qy * qz + qx * qw);
    m[2][0] = 2.0f * (qx * qz + qy * qw);
    m[2][1] = 2.0f * (qy * qz - qx * qw);
    m[2][2] = 1.0f - 2.0f * (qx * qx + qy * qy);
}

void TMatrix::setOrthoOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    setIdentity();
    m[0][0] = 2.0f / (right - left);
    m[1][1] = 2.0f / (top - bottom);
    // Visible points have negative z: z = -zNear maps to depth 0 and z = -zFar to 1. Opposite
    // bounds must differ.
    m[2][2] = 1.0f / (zNear - zFar);
    m[3][0] = (left + right) / (left - right);
    m[3][1] = (top + bottom) / (bottom - top);
    m[3][2] = zNear / (zNear - zFar);
}

void TMatrix::setPerspectiveFovRH(float fovY, float aspect, float zNear, float zFar)
{
    setIdentity();
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    m[0][0] = yScale / aspect;
    m[1][1] = yScale;
    m[2][2] = zFar / (zNear - zFar);
    // Makes w equal to -z, the distance ahead of the eye. With zNear 1 and zFar 101, z = -101
    // gives depth 101 over w 101, which is 1, and z = -1 gives 0.
    m[2][3] = -1.0f;
    m[3][2] = zNear * zFar / (zNear - zFar);
    // Clears the 1 left by setIdentity, which would otherwise add to w.
    m[3][3] = 0.0f;
}

void TMatrix::setLookAtRH(const TPoint& eye, const TPoint& at, const TPoint& up)
{
    // A right-handed view looks down -z, so the third axis points from the target back to the eye.
    // `eye` and `at` must differ, and `up` must not be parallel to this axis, or the cross product
    // vanishes.
    TPoint back = eye - at;
    back.normalize();
    TPoint right = up.cross(back);
    right.normalize();
    TPoint upward = back.cross(right);
    setIdentity();
    const TPoint axes[3] = {right, upward, back};
    for (int col = 0; col < 3; ++col) {
        m[0][col] = axes[col].x;
        m[1][col] = axes[col].y;
        m[2][col] = axes[col].z;
        // The eye's own coordinate along the axis, negated, so that the eye lands on the origin.
        m[3][col] = -(axes[col] * eye);
    }
}
