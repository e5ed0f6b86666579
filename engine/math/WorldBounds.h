#pragma once
#include <cmath>

#include "engine/math/Point.h"

// How far from the origin, on any axis, anything in a level may stand: the
// bounding boxes start empty at +-10000 and no level is that large. A
// coordinate beyond it, or not finite, from a file, a saved game or a script
// is a damaged or hostile one: the readers refuse it, and the broad phase
// never has to place it.
constexpr float kMaxWorldCoordinate = 10000.0f;

inline bool isWorldCoordinate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxWorldCoordinate;
}

inline bool isWorldPosition(const TPoint& point)
{
    return isWorldCoordinate(point.x) && isWorldCoordinate(point.y) && isWorldCoordinate(point.z);
}
