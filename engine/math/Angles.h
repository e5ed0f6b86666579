#pragma once
#include "engine/math/Point.h"

// Yaw and direction helpers. Angles are radians; yaw turns about +y from +z
// toward +x, so yaw 0 faces +z and yaw pi/2 faces +x.

// Single-precision pi and 2pi (3.1415927, 6.2831855).
constexpr float PI_F = 3.14159265358979f;
constexpr float TWO_PI_F = 6.28318530717959f;

// (sin a, 0, cos a)
TPoint angle2vector(float angle);
// The horizontal directions a quarter turn right and left of yaw `angle`.
TPoint sideDirectionFromYaw(float angle);
TPoint oppositeSideDirectionFromYaw(float angle);
// atan2(x, z) in [-pi, pi]; y is ignored.
float vector2angle(const TPoint& direction);
// The unit vector for a yaw and an elevation above the horizontal plane.
TPoint angles2axis(float yaw, float pitch);
void axis2angles(const TPoint& axis, float& yaw, float& pitch);

// Moves an angle by at most one turn toward [-pi, pi]: inputs in (-3pi, 3pi)
// come out in range, inputs further out stay outside.
float wrap_angle(float angle);
// The signed turn from `from` to `to` the shorter way; positive turns toward +x.
float angle_difference(float from, float to);
// Uniform in [-pi, pi], drawn from the game's random sequence.
float random_angle();

// A horizontal vector turned a quarter turn right: (-v.z, 0, v.x).
TPoint right_of(const TPoint& v);
// ... and left: (v.z, 0, -v.x).
TPoint left_of(const TPoint& v);
