#pragma once
#include "engine/math/Point.h"

// A shape of the collision grid that a placed object can stand on. Placed
// objects only hold a pointer to the shape beneath them; the grid defines the
// kinds of shapes and owns them.
class CCollisionShape {
public:
    virtual ~CCollisionShape() = default;
    // Whether `point` lies over the shape in the x-z plane.
    virtual bool isPointOver(const TPoint& point) const = 0;
    // The height of the shape's top surface below or above `point`.
    virtual float getSurfaceHeight(const TPoint& point) const = 0;
    // The unit normal of the top surface at `point`; a flat top unless the
    // shape says otherwise.
    virtual TPoint getSurfaceNormal(const TPoint&) const { return TPoint(0.0f, 1.0f, 0.0f); }
};
