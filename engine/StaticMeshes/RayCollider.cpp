/*
 * Finds the triangles a ray meets by walking a tree of bounding boxes with an explicit stack
 * instead of recursion. Boxes the ray misses are dropped with everything below them, and triangles
 * in the leaves go through the exact test. With closest hit on, each accepted hit shortens the
 * search limit, so later boxes and triangles beyond it fall away. Results are appended to the
 * destination, which is not emptied first, and the contact flag keeps the last query's answer.
 */
#include "engine/StaticMeshes/RayCollider.h"

#include <cmath>

#include "engine/StaticMeshes/TriangleTree.h"

namespace {

constexpr float PARALLEL_EPSILON = 1e-12f;
constexpr int STACK_DEPTH = 128;

// The distance along the ray where it enters the box, or a negative value
// when it misses the box within `limit`.
float enterBox(const TPoint& origin, const TPoint& inverse, const TPoint& min, const TPoint& max, float limit)
{
    // Starting at 0 ignores what lies behind the origin; an origin inside the box gives an entry
    // distance of 0.
    float near = 0.0f;
    float far = limit;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float inv[3] = {inverse.x, inverse.y, inverse.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Distances to the axis's two planes: from origin 0 with inverse 2, a slab from 1 to 3 is
        // crossed between 2 and 6.
        float t0 = (lo[axis] - o[axis]) * inv[axis];
        float t1 = (hi[axis] - o[axis]) * inv[axis];
        // Zero times infinity gives NaN: the ray doesn't move along this axis and starts exactly
        // on one of the planes.
        if (std::isnan(t0) || std::isnan(t1)) {
            // A ray along the slab's plane: inside when the origin is.
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return -1.0f;
            continue;
        }
        // A ray running towards lower coordinates meets the upper plane first.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::fmax(near, t0);
        far = std::fmin(far, t1);
        // The ray is inside the box where the three intervals overlap; an empty overlap is a miss.
        if (near > far)
            return -1.0f;
    }
    return near;
}

} // namespace

bool CRayCollider::hitTriangle(const TPoint& origin, const TPoint& direction, const TPoint& q0, const TPoint& q1,
                               const TPoint& q2, TCollisionFace& face) const
{
    const TPoint edge1 = q1 - q0;
    const TPoint edge2 = q2 - q0;
    const TPoint p = direction.cross(edge2);
    const float determinant = edge1 * p;
    // The determinant's sign tells which side the ray sees and its size how far it is from
    // parallel. With culling on, negative values are back faces and are rejected too.
    if (culling ? determinant <= PARALLEL_EPSILON : std::fabs(determinant) <= PARALLEL_EPSILON)
        return false;
    const float inverse = 1.0f / determinant;
    const TPoint fromCorner = origin - q0;
    const float u = (fromCorner * p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const TPoint q = fromCorner.cross(edge1);
    const float v = (direction * q) * inverse;
    // The first corner's weight is 1 - u - v, so the sum may not pass 1: u 0.7 and v 0.4 lie
    // outside.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float distance = (edge2 * q) * inverse;
    if (distance < 0.0f || distance > maxDistance)
        return false;
    face.distance = distance;
    face.u = u;
    face.v = v;
    return true;
}

bool CRayCollider::collide(const TPoint& origin, const TPoint& direction, const CTriangleTree& tree)
{
    contact = false;
    const TMeshInterface* mesh = tree.getMesh();
    const std::vector<CTriangleTree::TNode>& nodes = tree.getNodes();
    if (!mesh || nodes.empty())
        return false;
    // A zero component becomes infinity, which enterBox is written to handle.
    const TPoint inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
    TCollisionFace best;
    float limit = maxDistance;
    uint32_t stack[STACK_DEPTH];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const CTriangleTree::TNode& node = nodes[stack[--depth]];
        // Tested again on leaving the stack, because a hit found since the push may have shortened
        // the limit.
        if (enterBox(origin, inverse, node.min, node.max, limit) < 0.0f)
            continue;
        if (!node.isLeaf()) {
            // An inner node's first child directly follows it in the array, and its `first` field
            // holds the index of the second child. In a leaf the same field is the start of a
            // range in the tree's order.
            const uint32_t self = uint32_t(&node - nodes.data());
            // Visit the nearer child first so that its hits shorten the limit.
            const uint32_t first = self + 1;
            const uint32_t second = node.first;
            const float toFirst = enterBox(origin, inverse, nodes[first].min, nodes[first].max, limit);
            const float toSecond = enterBox(origin, inverse, nodes[second].min, nodes[second].max, limit);
            if (depth + 2 > STACK_DEPTH)
                continue;
            // The nearer child goes on top; a child the ray misses not at all.
            const bool firstNearer = toFirst >= 0.0f && (toSecond < 0.0f || toFirst <= toSecond);
            const uint32_t nearer = firstNearer ? first : second;
            const uint32_t farther = firstNearer ? second : first;
            if ((firstNearer ? toSecond : toFirst) >= 0.0f)
                stack[depth++] = farther;
            if ((firstNearer ? toFirst : toSecond) >= 0.0f)
                stack[depth++] = nearer;
            continue;
        }
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            const uint32_t triangle = tree.getOrder()[i];
            TPoint q0, q1, q2;
            mesh->getTriangle(int(triangle), q0, q1, q2);
            TCollisionFace face;
            // A hit exactly at the limit passes, so that the tie rule below can decide between
            // equal distances.
            if (!hitTriangle(origin, direction, q0, q1, q2, face) || face.distance > limit)
                continue;
            face.faceIndex = triangle;
            // Equal distances keep the lower triangle index, whatever the tree's order.
            if (contact && closestHit && face.distance == best.distance && triangle > best.faceIndex)
                continue;
            contact = true;
            // Without closest hit each touched triangle is recorded as it is found, in tree order
            // rather than by distance, and the limit stays.
            if (!closestHit) {
                if (destination)
                    destination->push_back(face);
                continue;
            }
            best = face;
            limit = face.distance;
        }
    }
    // The closest face is known for certain once the stack is empty, so it is recorded here.
    if (contact && closestHit && destination)
        destination->push_back(best);
    return contact;
}
