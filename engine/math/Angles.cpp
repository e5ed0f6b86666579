/*
 * Converts between yaw, pitch and direction vectors, and keeps angles and turns short. The
 * conversions share one convention, x from the sine and z from the cosine, so atan2 takes x first
 * to undo them.
 */
#include "engine/math/Angles.h"

#include "engine/math/Random.h"

#include <cmath>

namespace {

constexpr float kHalfPi = PI_F * 0.5f;
// 1/32767 as the float the random formula scales by.
constexpr float kRandomScale = 3.0518509e-05f;

} // namespace

TPoint angle2vector(float angle)
{
    return {std::sin(angle), 0.0f, std::cos(angle)};
}

// Yaw 0 faces +z and gives -x here, the same side as right_of.
TPoint sideDirectionFromYaw(float angle)
{
    return angle2vector(angle - kHalfPi);
}

TPoint oppositeSideDirectionFromYaw(float angle)
{
    return angle2vector(angle + kHalfPi);
}

float vector2angle(const TPoint& direction)
{
    return std::atan2(direction.x, direction.z);
}

TPoint angles2axis(float yaw, float pitch)
{
    // Shrinking the horizontal part by cos(pitch) keeps the vector at unit length.
    float horizontal = std::cos(pitch);
    return {horizontal * std::sin(yaw), std::sin(pitch), horizontal * std::cos(yaw)};
}

void axis2angles(const TPoint& axis, float& yaw, float& pitch)
{
    yaw = std::atan2(axis.x, axis.z);
    // Both angles come from ratios, so the axis need not be normalized.
    pitch = std::atan2(axis.y, std::sqrt(axis.x * axis.x + axis.z * axis.z));
}

float wrap_angle(float angle)
{
    if (angle > PI_F)
        return angle - TWO_PI_F;
    if (angle < -PI_F)
        return angle + TWO_PI_F;
    return angle;
}

// From 3 to -3 the direct turn is -6; going around gives about 0.283, which is shorter and wins.
float angle_difference(float from, float to)
{
    float direct = to - from;
    if (direct > PI_F) {
        float around = (to - TWO_PI_F) - from;
        return std::fabs(direct) > std::fabs(around) ? around : direct;
    }
    if (direct < -PI_F) {
        float around = (to + TWO_PI_F) - from;
        return std::fabs(direct) > std::fabs(around) ? around : direct;
    }
    return direct;
}

float random_angle()
{
    // A draw of 0 gives -pi and 32767 gives about pi.
    return (static_cast<float>(randomNumber()) * kRandomScale - 0.5f) * TWO_PI_F;
}

TPoint right_of(const TPoint& v)
{
    return {-v.z, 0.0f, v.x};
}

TPoint left_of(const TPoint& v)
{
    return {v.z, 0.0f, -v.x};
}
