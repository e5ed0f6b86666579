/*
 * Tests whether two triangles that share an edge, given as four points, touch a box that may be
 * turned and uniformly scaled. Each point is first classed as below, inside or above the box on
 * each of its three axes, and those codes settle most of the edge tests cheaply. The five edges
 * are tried first, then the box's four diagonals against each triangle, which finds a box pierced
 * by a triangle's interior. The first hit ends the search and fills in the contact; without a hit
 * the contact is left untouched.
 */
#include "engine/StaticMeshes/TriangleCube.h"

#include <algorithm>

namespace {

enum ECode { BELOW, INSIDE, ABOVE };

struct TSlabs {
    TPoint axis[3];
    float lo[3];
    float hi[3];

    float coordinate(const TPoint& p, int k) const { return axis[k] * p; }
    ECode code(const TPoint& p, int k) const
    {
        // The range is open below and closed above: a point exactly on lo counts as BELOW, one
        // exactly on hi as INSIDE.
        const float c = coordinate(p, k);
        if (c > lo[k] && c <= hi[k])
            return INSIDE;
        return c > hi[k] ? ABOVE : BELOW;
    }
    // Meant for BELOW and ABOVE only; clipEdge asks for a bound just where the code is not INSIDE.
    float bound(ECode code, int k) const { return code == BELOW ? lo[k] : hi[k]; }
};

struct TCodes {
    ECode axis[3];
    int insideCount() const { return (axis[0] == INSIDE) + (axis[1] == INSIDE) + (axis[2] == INSIDE); }
};

float component(const TPoint& p, int k)
{
    return k == 0 ? p.x : (k == 1 ? p.y : p.z);
}

enum EEdgeResult { EDGE_SKIPPED, EDGE_MISSED, EDGE_TOUCHES };

// Clips the segment a..b against the three slabs.
EEdgeResult clipEdge(const TSlabs& slabs, const TPoint& a, const TCodes& ca, const TPoint& b, const TCodes& cb,
                     TPoint& contact)
{
    // The divisions need testEdge to have run first: it rules out ends with equal outside codes,
    // so ak and bk differ wherever a bound is used. Each end is also outside on some axis, so both
    // limits get replaced. With a slab from 0 to 10, a at -5 and b at 15, enter is 0.25, exit 0.75
    // and the contact lies at 5.
    float enter = -1e10f;
    float exit = 1e10f;
    for (int k = 0; k < 3; ++k) {
        const float ak = slabs.coordinate(a, k);
        const float bk = slabs.coordinate(b, k);
        if (ca.axis[k] != INSIDE)
            enter = std::max(enter, (slabs.bound(ca.axis[k], k) - ak) / (bk - ak));
        if (cb.axis[k] != INSIDE)
            exit = std::min(exit, (slabs.bound(cb.axis[k], k) - ak) / (bk - ak));
        if (enter > exit)
            return EDGE_MISSED;
    }
    contact = a + (b - a) * ((enter + exit) * 0.5f);
    return EDGE_TOUCHES;
}

EEdgeResult testEdge(const TSlabs& slabs, TPoint a, TCodes ca, TPoint b, TCodes cb, TPoint& contact)
{
    if (ca.insideCount() > 0 && cb.insideCount() == 0) {
        std::swap(a, b);
        std::swap(ca, cb);
    }
    if (cb.insideCount() == 3) {
        contact = b;
        return EDGE_TOUCHES;
    }
    const int inside = ca.insideCount();
    if (inside == 3) {
        contact = a;
        return EDGE_TOUCHES;
    }
    // Both ends beyond the same face of an axis on which a is outside: the
    // edge cannot reach the box.
    bool bothInsideWhereAIs = true;
    for (int k = 0; k < 3; ++k) {
        if (ca.axis[k] == INSIDE) {
            bothInsideWhereAIs = bothInsideWhereAIs && cb.axis[k] == INSIDE;
            continue;
        }
        if (ca.axis[k] == cb.axis[k])
            return EDGE_SKIPPED;
    }
    // Here a is outside on one axis only, and b must lie beyond the opposite face of that axis,
    // since equal codes and an inside b have already returned. The edge therefore runs right
    // through the box and needs no clipping.
    if (inside == 2 && bothInsideWhereAIs) {
        contact = (a + b) * 0.5f;
        return EDGE_TOUCHES;
    }
    return clipEdge(slabs, a, ca, b, cb, contact);
}

// Both outside the same face of the box on some axis.
bool outsideOneFace(const TCodes& a, const TCodes& b, const TCodes& c)
{
    for (int k = 0; k < 3; ++k) {
        if (a.axis[k] != INSIDE && a.axis[k] == b.axis[k] && b.axis[k] == c.axis[k])
            return true;
    }
    return false;
}

bool diagonalCrossesTriangle(const TPoint& a, const TPoint& b, const TPoint& c, const TPoint& start,
                             const TPoint& end, TPoint& contact)
{
    const TPoint n = (b - a).cross(c - a);
    const float d = n * a;
    const float ns = n * start;
    const float ne = n * end;
    // A product of zero or more means both ends lie on one side or an end lies on the plane. It
    // also rejects a triangle without area, whose normal is zero, and keeps ne - ns from being
    // zero below.
    if ((ne - d) * (ns - d) >= 0.0f)
        return false;
    const TPoint h = start + (end - start) * ((d - ns) / (ne - ns));
    // The crossing point must lie on the inner side of all three edges, as seen along n; a point
    // exactly on an edge counts as a hit.
    if ((b - a).cross(h - a) * n >= 0.0f && (c - b).cross(h - b) * n >= 0.0f && (a - c).cross(h - c) * n >= 0.0f) {
        contact = h;
        return true;
    }
    return false;
}

} // namespace

bool intersectTriangleCube(const TMatrix& boxMatrix, float scale, const TPoint& localMin, const TPoint& localMax,
                           const TPoint points[4], TPoint& contact)
{
    TSlabs slabs;
    const TPoint translation(boxMatrix.m[3][0], boxMatrix.m[3][1], boxMatrix.m[3][2]);
    // The axes are matrix rows of length scale, so a dot product with them measures local units
    // times the squared scale. With scale 2, a box from -1 to 1 and its centre at 10, the offset
    // is 20 and the slab 16 to 24; a point at 9 gives 18, inside.
    const float squaredScale = scale * scale;
    for (int k = 0; k < 3; ++k) {
        slabs.axis[k] = TPoint(boxMatrix.m[k][0], boxMatrix.m[k][1], boxMatrix.m[k][2]);
        const float offset = slabs.axis[k] * translation;
        slabs.lo[k] = offset + squaredScale * component(localMin, k);
        slabs.hi[k] = offset + squaredScale * component(localMax, k);
    }
    TCodes codes[4];
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k)
            codes[i].axis[k] = slabs.code(points[i], k);
    }

    static const int kEdges[5][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 1}};
    bool missed = false;
    for (const auto& edge : kEdges) {
        const EEdgeResult result = testEdge(slabs, points[edge[0]], codes[edge[0]], points[edge[1]], codes[edge[1]], contact);
        if (result == EDGE_TOUCHES)
            return true;
        missed = missed || result == EDGE_MISSED;
    }

    static const int kTriangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
    bool examine[2] = {true, true};
    // If every edge was skipped, a triangle can still cut the box, because its edges may lie
    // beyond different faces. For a box from 0 to 10, the corners (-1, 20, -1), (-1, -1, 20) and
    // (20, -1, -1) share a face in pairs only, yet their centre is (6, 6, 6). Only a face common
    // to all three corners rules a triangle out.
    if (!missed) {
        for (int t = 0; t < 2; ++t) {
            const int* v = kTriangles[t];
            examine[t] = !outsideOneFace(codes[v[0]], codes[v[1]], codes[v[2]]);
        }
        if (!examine[0] && !examine[1])
            return false;
    }

    const TPoint& r0 = slabs.axis[0];
    const TPoint& r1 = slabs.axis[1];
    const TPoint& r2 = slabs.axis[2];
    auto corner = [&](float x, float y, float z) { return translation + r0 * x + r1 * y + r2 * z; };
    const TPoint& lo = localMin;
    const TPoint& hi = localMax;
    const TPoint corners[8] = {corner(lo.x, lo.y, lo.z), corner(hi.x, lo.y, lo.z), corner(hi.x, lo.y, hi.z),
                               corner(lo.x, lo.y, hi.z), corner(lo.x, hi.y, lo.z), corner(hi.x, hi.y, lo.z),
                               corner(hi.x, hi.y, hi.z), corner(lo.x, hi.y, hi.z)};
    // Pairs of opposite corners by their index above. A plane that parts the box's corners must
    // part at least one such pair, so four diagonals are enough.
    static const int kDiagonals[4][2] = {{0, 6}, {1, 7}, {2, 4}, {3, 5}};
    for (int t = 0; t < 2; ++t) {
        if (!examine[t])
            continue;
        const int* v = kTriangles[t];
        for (const auto& diagonal : kDiagonals) {
            if (diagonalCrossesTriangle(points[v[0]], points[v[1]], points[v[2]], corners[diagonal[0]],
                                        corners[diagonal[1]], contact))
                return true;
        }
    }
    return false;
}
