/*
 * Holds the point arithmetic that is not inline, the matrix transform and the two text forms. Both
 * distance pairs take the root of their squared variant, so comparisons can skip the root. Text
 * goes through floatToText, which keeps six significant digits, so a point read back may differ
 * slightly.
 */
#include "engine/math/Point.h"

#include "engine/math/FloatText.h"
#include "engine/math/Matrix.h"

#include <cmath>
#include <ostream>

TPoint& TPoint::operator*=(float factor)
{
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
}

TPoint TPoint::operator/(float divisor) const
{
    float inverse = 1.0f / divisor;
    return {x * inverse, y * inverse, z * inverse};
}

TPoint TPoint::cross(const TPoint& other) const
{
    return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
}

float TPoint::distance(const TPoint& other) const
{
    return std::sqrt(squaredDistance(other));
}

float TPoint::squaredDistance(const TPoint& other) const
{
    return (other - *this).squaredLength();
}

float TPoint::distancexz(const TPoint& other) const
{
    return std::sqrt(squaredDistanceXZ(other));
}

float TPoint::squaredDistanceXZ(const TPoint& other) const
{
    float dx = other.x - x;
    float dz = other.z - z;
    return dx * dx + dz * dz;
}

void TPoint::normalize()
{
    float len = length();
    // Dividing by a zero length would turn the components into NaN.
    if (len == 0.0f) {
        *this = TPoint();
        return;
    }
    *this = *this / len;
}

void TPoint::rotateY(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Held apart because the z line still needs the old x. A quarter turn takes +x to +z.
    float rotatedX = c * x - s * z;
    z = c * z + s * x;
    x = rotatedX;
}

TPoint TPoint::transformed(const TMatrix& matrix) const
{
    const auto& m = matrix.m;
    return {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0],
            x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
            x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]};
}

void TPoint::transform(const TMatrix& matrix)
{
    *this = transformed(matrix);
}

std::string TPoint::to_net_code() const
{
    return "TPoint(" + floatToText(x) + "," + floatToText(y) + "," + floatToText(z) + ")";
}

std::ostream& operator<<(std::ostream& stream, const TPoint& point)
{
    // Joined before insertion, so a field width set on the stream pads the whole triple, not just
    // x.
    return stream << floatToText(point.x) + " " + floatToText(point.y) + " " + floatToText(point.z);
}
