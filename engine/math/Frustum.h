#pragma once
#include "engine/math/Matrix.h"

class CVolAABBox;
class CVolSphere;

// A plane a*x + b*y + c*z + d = 0 with (a, b, c) of unit length pointing into
// the frustum, so `distance` is positive on the inner side.
struct TPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    float distance(const TPoint& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// How many volumes the frustum tests have seen since the last reset, and how
// many of them ended inside; the debug overlay shows them once per frame.
struct TVisibilityCounters {
    int tests = 0;
    int visible = 0;
};

const TVisibilityCounters& getVisibilityCounters();
void resetVisibilityCounters();

// The view frustum as six planes taken from a view-projection matrix. Valid
// after the first `updatePlanes`; the camera rebuilds it whenever it is applied.
//
// The near plane is the clip plane z = -w. Under the Direct3D depth range 0..w
// it lies in front of the eye at about half the real near distance, so a volume
// just short of the near plane is still drawn rather than popping out early.
class CFrustum {
public:
    enum EPlane { PLANE_RIGHT = 0, PLANE_LEFT, PLANE_BOTTOM, PLANE_TOP, PLANE_FAR, PLANE_NEAR, PLANE_COUNT };

    void updatePlanes(const TMatrix& viewProjection);
    const TPlane& getPlane(int index) const { return planes[index]; }

    // False when the sphere lies wholly outside one plane (touching counts as outside).
    bool isSphereVisible(const TPoint& centre, float radius) const;
    // False when the point is on or outside a plane.
    bool isPointVisible(const TPoint& point) const;

    // The coherent tests: the plane that rejected a volume last time is tried
    // first, so objects hidden behind the same plane frame after frame cost one
    // plane test. They update the volume's lastCullingPlane.
    bool isSphereVolumeVisible(CVolSphere& sphere) const;
    bool isBoxVisible(CVolAABBox& box) const;

    enum EClassification { OUTSIDE = 0, INSIDE = 1, CROSSING = 2 };
    // For boxes whose corners are already in world space: the box's position
    // is not added. Does not count as visible.
    int classifyBox(const CVolAABBox& box) const;

private:
    TPlane planes[PLANE_COUNT];
};
