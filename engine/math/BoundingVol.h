#pragma once
#include "engine/math/Point.h"

class CFrustum;

// A bounding volume placed at `position`; owners copy their own position here
// when they move. `lastCullingPlane` remembers the frustum plane (0..5) that
// rejected the volume in its latest test, or -1, for the coherent frustum tests.
class CBoundingVol {
public:
    virtual ~CBoundingVol() = default;
    virtual bool isInFrustum(const CFrustum& frustum) = 0;
    virtual bool contains(const TPoint& point) const = 0;

    TPoint position;
    int lastCullingPlane = -1;
};

class CVolSphere;

// An axis-aligned box whose corners are relative to `position`: the world box
// is [position + min, position + max].
class CVolAABBox : public CBoundingVol {
public:
    // An empty box (see `reset`) at the origin.
    CVolAABBox();
    CVolAABBox(const TPoint& min, const TPoint& max);

    // Inverts the corners far beyond any level so that the first `addPoint`
    // makes the box that one point.
    void reset();
    // Grows the box to hold `p`, given in the box's own frame.
    void addPoint(const TPoint& p);

    bool isInFrustum(const CFrustum& frustum) override;
    // Bounds included.
    bool contains(const TPoint& p) const override;
    bool containsXZ(const TPoint& p) const;
    // Touching boxes overlap.
    bool overlaps(const CVolAABBox& other) const;
    bool overlapsXZ(const CVolAABBox& other) const;
    // A sphere that only touches the box does not overlap it in 3D, but does
    // in the XZ test (which stays inclusive, as ground placement expects).
    bool overlapsSphere(const CVolSphere& sphere) const;
    bool overlapsSphereXZ(const CVolSphere& sphere) const;
    TPoint closestPoint(const TPoint& p) const;

    // Whether the segment from `start` to `start + delta` touches the box. On a
    // hit, `fraction` (0..1) is where it enters and `normal` the face it enters
    // through; a start inside gives fraction 0 and the normal opposite to the
    // segment. Either out-pointer may be null.
    bool intersectSegment(const TPoint& start, const TPoint& delta, float* fraction, TPoint* normal) const;

    float getRadius() const;
    float getVolume() const;
    float getSizeX() const { return max.x - min.x; }
    float getSizeY() const { return max.y - min.y; }
    float getSizeZ() const { return max.z - min.z; }

    TPoint worldMin() const { return position + min; }
    TPoint worldMax() const { return position + max; }

    TPoint min;
    TPoint max;
};

// A sphere around position + offset. The radius is -1 until the owner sets it.
class CVolSphere : public CBoundingVol {
public:
    bool isInFrustum(const CFrustum& frustum) override;
    // Measured from `position`, not from the centre.
    bool contains(const TPoint& p) const override;

    // Whether the segment from `start` to `start + delta` comes within the
    // radius of the centre. `fraction` and `normal` are accepted for the
    // shape of the call only and never written.
    bool intersectSegment(const TPoint& start, const TPoint& delta, float* fraction, TPoint* normal) const;

    bool overlapsBox(const CVolAABBox& box) const { return box.overlapsSphere(*this); }
    bool overlapsBoxXZ(const CVolAABBox& box) const { return box.overlapsSphereXZ(*this); }

    // Whether the sphere touches the horizontal strip that starts at `origin`,
    // runs `length` along the unit horizontal direction `dir` and is as wide
    // as the sphere on either side. Heights are ignored.
    bool isWithinStrip(const TPoint& origin, const TPoint& dir, float length) const;
    // The strip from `origin` to `target`.
    bool isWithinStripTo(const TPoint& origin, const TPoint& target) const;

    TPoint centre() const { return position + offset; }

    TPoint offset;
    float radius = -1.0f;
};

// The point of the segment a..b closest to p; a when the segment has no length.
TPoint closestPointOnSegment(const TPoint& a, const TPoint& b, const TPoint& p);
