/*
 * Tests boxes and spheres against points, segments, strips and each other. Box tests first shift
 * the corners by the box's position, so moving a box means changing only that position. Sphere
 * against box reduces to the distance from the sphere's centre to the closest point of the box,
 * and sphere against segment to the closest point of the segment. Frustum tests are handed to the
 * frustum itself.
 */
#include "engine/math/BoundingVol.h"

#include "engine/math/Angles.h"
#include "engine/math/Frustum.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any level, so an empty box is inverted everywhere.
constexpr float kEmptyExtent = 10000.0f;

// Returns a reference so that intersectSegment can write one component of the normal by index.
float& axisOf(TPoint& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float axisOf(const TPoint& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

bool within(float value, float lo, float hi)
{
    return value >= lo && value <= hi;
}

bool rangesOverlap(float lo1, float hi1, float lo2, float hi2)
{
    return lo1 <= hi2 && lo2 <= hi1;
}

} // namespace

CVolAABBox::CVolAABBox()
{
    reset();
}

CVolAABBox::CVolAABBox(const TPoint& min, const TPoint& max) : min(min), max(max)
{
}

void CVolAABBox::reset()
{
    // With min above max, the first point added wins each comparison and becomes both corners, as
    // long as its coordinates stay within 10000 of the origin.
    min = TPoint(kEmptyExtent, kEmptyExtent, kEmptyExtent);
    max = TPoint(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent);
}

void CVolAABBox::addPoint(const TPoint& p)
{
    min = TPoint(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max = TPoint(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

bool CVolAABBox::isInFrustum(const CFrustum& frustum)
{
    return frustum.isBoxVisible(*this);
}

bool CVolAABBox::contains(const TPoint& p) const
{
    TPoint lo = worldMin();
    TPoint hi = worldMax();
    return within(p.x, lo.x, hi.x) && within(p.y, lo.y, hi.y) && within(p.z, lo.z, hi.z);
}

bool CVolAABBox::containsXZ(const TPoint& p) const
{
    TPoint lo = worldMin();
    TPoint hi = worldMax();
    return within(p.x, lo.x, hi.x) && within(p.z, lo.z, hi.z);
}

bool CVolAABBox::overlaps(const CVolAABBox& other) const
{
    TPoint lo = worldMin(), hi = worldMax();
    TPoint otherLo = other.worldMin(), otherHi = other.worldMax();
    return rangesOverlap(lo.x, hi.x, otherLo.x, otherHi.x) && rangesOverlap(lo.y, hi.y, otherLo.y, otherHi.y) &&
           rangesOverlap(lo.z, hi.z, otherLo.z, otherHi.z);
}

bool CVolAABBox::overlapsXZ(const CVolAABBox& other) const
{
    TPoint lo = worldMin(), hi = worldMax();
    TPoint otherLo = other.worldMin(), otherHi = other.worldMax();
    return rangesOverlap(lo.x, hi.x, otherLo.x, otherHi.x) && rangesOverlap(lo.z, hi.z, otherLo.z, otherHi.z);
}

bool CVolAABBox::overlapsSphere(const CVolSphere& sphere) const
{
    TPoint centre = sphere.centre();
    // A centre inside the box is its own closest point, so the distance is 0 and any nonzero
    // radius overlaps.
    return closestPoint(centre).squaredDistance(centre) < sphere.radius * sphere.radius;
}

bool CVolAABBox::overlapsSphereXZ(const CVolSphere& sphere) const
{
    TPoint centre = sphere.centre();
    return closestPoint(centre).squaredDistanceXZ(centre) <= sphere.radius * sphere.radius;
}

// Clamps each axis separately; a point inside comes back unchanged. std::clamp needs lo <= hi, so
// the box must hold at least one point.
TPoint CVolAABBox::closestPoint(const TPoint& p) const
{
    TPoint lo = worldMin();
    TPoint hi = worldMax();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

// Finds, per axis, the fraction of the segment at which it reaches the box's slab, takes the
// latest as the entry, then checks that the point there lies within the other two slabs. For a box
// from -1 to 1 on each axis, start (-3,0,0) and delta (4,0,0), the x gap of 2 gives fraction 0.5,
// hit (-1,0,0) and normal (-1,0,0).
bool CVolAABBox::intersectSegment(const TPoint& start, const TPoint& delta, float* fraction, TPoint* normal) const
{
    TPoint lo = worldMin();
    TPoint hi = worldMax();
    float entry[3];
    float normalSign[3] = {0.0f, 0.0f, 0.0f};
    bool startsInside = true;
    for (int axis = 0; axis < 3; ++axis) {
        float o = axisOf(start, axis), d = axisOf(delta, axis);
        float axisLo = axisOf(lo, axis), axisHi = axisOf(hi, axis);
        // The reach tests come before any division, so a segment parallel to
        // a slab it starts outside of never divides by zero.
        if (o < axisLo) {
            // Also rejects a zero or backward delta, since the gap is positive. What passes has d
            // at least as large as the gap, so the fraction stays within 0 to 1.
            if (axisLo - o > d)
                return false;
            entry[axis] = (axisLo - o) / d;
            normalSign[axis] = -1.0f;
            startsInside = false;
        } else if (o > axisHi) {
            if (axisHi - o < d)
                return false;
            entry[axis] = (axisHi - o) / d;
            normalSign[axis] = 1.0f;
            startsInside = false;
        } else {
            // Already inside this slab; -1 lies below any real entry fraction, so this axis cannot
            // be chosen as the hit axis.
            entry[axis] = -1.0f;
        }
    }
    if (startsInside) {
        if (normal) {
            *normal = TPoint() - delta;
            normal->normalize();
        }
        if (fraction)
            *fraction = 0.0f;
        return true;
    }
    // The box is entered only when the last slab is reached, hence the largest fraction.
    int hitAxis = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (entry[axis] > entry[hitAxis])
            hitAxis = axis;
    float t = entry[hitAxis];
    TPoint hit = start + delta * t;
    // The hit axis is left out because rounding could put the point just off the face it was
    // computed from.
    for (int axis = 0; axis < 3; ++axis)
        if (axis != hitAxis && !within(axisOf(hit, axis), axisOf(lo, axis), axisOf(hi, axis)))
            return false;
    if (normal) {
        *normal = TPoint();
        axisOf(*normal, hitAxis) = normalSign[hitAxis];
    }
    if (fraction)
        *fraction = t;
    return true;
}

// Half the diagonal, independent of position: sizes 2, 3 and 6 give 3.5. After a reset the length
// is still positive, so add points before asking.
float CVolAABBox::getRadius() const
{
    return 0.5f * (max - min).length();
}

float CVolAABBox::getVolume() const
{
    return getSizeX() * getSizeY() * getSizeZ();
}

bool CVolSphere::isInFrustum(const CFrustum& frustum)
{
    return frustum.isSphereVolumeVisible(*this);
}

bool CVolSphere::contains(const TPoint& p) const
{
    return position.squaredDistance(p) < radius * radius;
}

bool CVolSphere::intersectSegment(const TPoint& start, const TPoint& delta, float*, TPoint*) const
{
    TPoint c = centre();
    // Inclusive, unlike contains, and measured from the centre with its offset.
    return closestPointOnSegment(start, start + delta, c).squaredDistance(c) <= radius * radius;
}

// Splits the offset from origin to centre into parts across and along dir, which are distances
// only if dir has unit length. The radius widens the sides alone; the ends are tested against the
// centre itself.
bool CVolSphere::isWithinStrip(const TPoint& origin, const TPoint& dir, float length) const
{
    TPoint v = centre() - origin;
    TPoint side = right_of(dir);
    float lateral = v.x * side.x + v.z * side.z;
    float forward = v.x * dir.x + v.z * dir.z;
    return std::abs(lateral) <= radius && forward >= 0.0f && forward <= length;
}

bool CVolSphere::isWithinStripTo(const TPoint& origin, const TPoint& target) const
{
    // Height is dropped before normalizing, so dir is a horizontal unit vector even when the two
    // points differ in height.
    TPoint dir(target.x - origin.x, 0.0f, target.z - origin.z);
    dir.normalize();
    return isWithinStrip(origin, dir, origin.distancexz(target));
}

TPoint closestPointOnSegment(const TPoint& a, const TPoint& b, const TPoint& p)
{
    float length = a.distance(b);
    // A zero-length segment would divide by zero and answer NaN.
    if (length == 0.0f)
        return a;
    TPoint direction = (b - a) / length;
    // The dot product with a unit direction is the distance along the segment, which is why it is
    // compared with length and not with 1. For a (0,0,0), b (10,0,0) and p (4,3,0), s is 4 and the
    // answer (4,0,0).
    float s = (p - a) * direction;
    if (s <= 0.0f)
        return a;
    if (s >= length)
        return b;
    return a + direction * s;
}
