#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Point.h"

class CTriangleTree;

// A triangle a ray touched: its index, the distance along the ray and the
// barycentric weights of its second and third corners at the touch point.
struct TCollisionFace {
    uint32_t faceIndex = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Casts rays against triangle trees. The settings stay until changed, so one
// collider serves queries one after another: culling (skip triangles seen
// from their back), the maximum distance along the ray, whether only the
// closest triangle counts, and where touched faces are recorded.
class CRayCollider {
public:
    void setCulling(bool flag) { culling = flag; }
    void setMaxDistance(float distance) { maxDistance = distance; }
    void setClosestHit(bool flag) { closestHit = flag; }
    // Null records nothing. With closest hit on, one face at most.
    void setDestination(std::vector<TCollisionFace>* faces) { destination = faces; }

    // `direction` is a unit vector. Answers the contact status: whether a
    // triangle lies on the ray within the maximum distance.
    bool collide(const TPoint& origin, const TPoint& direction, const CTriangleTree& tree);
    bool getContactStatus() const { return contact; }

    // Möller-Trumbore under the current culling and maximum distance: the
    // distance and weights where the ray meets the triangle. The tree walk
    // uses it for every triangle it reaches.
    bool hitTriangle(const TPoint& origin, const TPoint& direction, const TPoint& q0, const TPoint& q1,
                     const TPoint& q2, TCollisionFace& face) const;

private:

    bool culling = true;
    bool closestHit = false;
    float maxDistance = 1e30f;
    std::vector<TCollisionFace>* destination = nullptr;
    bool contact = false;
};
