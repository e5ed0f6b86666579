/*
 * Derives six inward-facing planes from a view-projection matrix and tests spheres, points and
 * boxes against them. A volume is rejected at the first plane it lies wholly outside, so one that
 * sits beyond a corner of the frustum without being outside a single plane still passes. The
 * coherent tests remember the rejecting plane in the volume itself, and all tests add to the
 * counters shared across the file, so even these const methods change state.
 */
#include "engine/math/Frustum.h"

#include "engine/math/BoundingVol.h"

#include <cmath>

namespace {

// Plain counters: every test runs on the main thread.
TVisibilityCounters counters;

// Scales d along with the normal, which makes `distance` a true length that can be compared with a
// radius. The normal must not be zero.
TPlane normalizedPlane(float a, float b, float c, float d)
{
    float scale = 1.0f / std::sqrt(a * a + b * b + c * c);
    return {a * scale, b * scale, c * scale, d * scale};
}

// The corner furthest along the plane's normal: if even it is outside, the
// whole box is.
TPoint positiveVertex(const TPlane& plane, const TPoint& lo, const TPoint& hi)
{
    return {plane.a < 0.0f ? lo.x : hi.x, plane.b < 0.0f ? lo.y : hi.y, plane.c < 0.0f ? lo.z : hi.z};
}

// The corner furthest against the normal: if it is outside while the positive one is not, the box
// straddles the plane.
TPoint negativeVertex(const TPlane& plane, const TPoint& lo, const TPoint& hi)
{
    return {plane.a < 0.0f ? hi.x : lo.x, plane.b < 0.0f ? hi.y : lo.y, plane.c < 0.0f ? hi.z : lo.z};
}

// lastCullingPlane is a public field; anything but a plane index means "none".
bool isPlaneIndex(int index)
{
    return index >= 0 && index < CFrustum::PLANE_COUNT;
}

bool isBoxOutside(const TPlane& plane, const TPoint& lo, const TPoint& hi)
{
    // Strictly less than zero, so a box that just touches the plane from outside is kept, unlike a
    // sphere or a point.
    return plane.distance(positiveVertex(plane, lo, hi)) < 0.0f;
}

} // namespace

const TVisibilityCounters& getVisibilityCounters()
{
    return counters;
}

void resetVisibilityCounters()
{
    counters = TVisibilityCounters();
}

void CFrustum::updatePlanes(const TMatrix& viewProjection)
{
    const auto& m = viewProjection.m;
    // Column k of the matrix, combined as clip-space inequalities.
    auto plane = [&m](int column, float sign) {
        // Points are row vectors, so clip w comes from column 3 and clip x, y or z from `column`.
        // A sign of 1 gives w + x >= 0, the left side; -1 gives w - x >= 0, the right.
        return normalizedPlane(m[0][3] + sign * m[0][column], m[1][3] + sign * m[1][column],
                               m[2][3] + sign * m[2][column], m[3][3] + sign * m[3][column]);
    };
    planes[PLANE_RIGHT] = plane(0, -1.0f);
    planes[PLANE_LEFT] = plane(0, 1.0f);
    planes[PLANE_BOTTOM] = plane(1, 1.0f);
    planes[PLANE_TOP] = plane(1, -1.0f);
    planes[PLANE_FAR] = plane(2, -1.0f);
    planes[PLANE_NEAR] = plane(2, 1.0f);
}

bool CFrustum::isSphereVisible(const TPoint& centre, float radius) const
{
    ++counters.tests;
    for (const TPlane& plane : planes)
        if (plane.distance(centre) <= -radius)
            return false;
    ++counters.visible;
    return true;
}

bool CFrustum::isPointVisible(const TPoint& point) const
{
    ++counters.tests;
    for (int i = PLANE_COUNT - 1; i >= 0; --i)
        if (planes[i].distance(point) <= 0.0f)
            return false;
    ++counters.visible;
    return true;
}

bool CFrustum::isSphereVolumeVisible(CVolSphere& sphere) const
{
    ++counters.tests;
    TPoint centre = sphere.centre();
    if (isPlaneIndex(sphere.lastCullingPlane) &&
        planes[sphere.lastCullingPlane].distance(centre) <= -sphere.radius)
        return false;
    // Cleared before the full pass, so a volume that proves visible carries no stale plane into
    // the next call.
    sphere.lastCullingPlane = -1;
    for (int i = PLANE_COUNT - 1; i >= 0; --i) {
        if (planes[i].distance(centre) <= -sphere.radius) {
            sphere.lastCullingPlane = i;
            return false;
        }
    }
    ++counters.visible;
    return true;
}

bool CFrustum::isBoxVisible(CVolAABBox& box) const
{
    ++counters.tests;
    TPoint lo = box.worldMin();
    TPoint hi = box.worldMax();
    if (isPlaneIndex(box.lastCullingPlane) && isBoxOutside(planes[box.lastCullingPlane], lo, hi))
        return false;
    box.lastCullingPlane = -1;
    for (int i = 0; i < PLANE_COUNT; ++i) {
        if (isBoxOutside(planes[i], lo, hi)) {
            box.lastCullingPlane = i;
            return false;
        }
    }
    ++counters.visible;
    return true;
}

int CFrustum::classifyBox(const CVolAABBox& box) const
{
    ++counters.tests;
    bool crossing = false;
    for (const TPlane& plane : planes) {
        if (isBoxOutside(plane, box.min, box.max))
            return OUTSIDE;
        // A straddled plane does not end the loop, as a later one may still reject the box. For a
        // plane x = 0 facing +x, a box from -1 to 1 has corners at distances 1 and -1 and so
        // crosses.
        if (plane.distance(negativeVertex(plane, box.min, box.max)) < 0.0f)
            crossing = true;
    }
    return crossing ? CROSSING : INSIDE;
}
