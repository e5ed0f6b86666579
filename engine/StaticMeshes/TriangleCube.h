#pragma once
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"

// Whether the quad of the two triangles (p0, p1, p2) and (p2, p1, p3) touches
// an oriented box, and where. The box matrix's first three rows are the box's
// axes multiplied by `scale`, its fourth row the box's place; `localMin` and
// `localMax` are its corners along those axes. Skinned models find the bone
// box a swept blade touches with it. `contact` is left undefined on false.
bool intersectTriangleCube(const TMatrix& boxMatrix, float scale, const TPoint& localMin, const TPoint& localMax,
                           const TPoint points[4], TPoint& contact);
