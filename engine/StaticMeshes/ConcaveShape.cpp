/*
 * Steers moves round an obstacle whose outline has dents, and answers containment, push-out and
 * overlap queries against that outline. `rebuild` derives the convex hull, then numbers the
 * pockets between hull and outline, then flags the corners worth steering to; each step reads the
 * result of the one before. A route query first asks whether its ends lie in the hull. With both
 * outside, the hull alone answers; otherwise the outline crossings are counted and the move is
 * treated as leaving a pocket, entering one or running between two points within the hull. The
 * answer is a steering point with a direction away from the corner.
 */
#include "engine/StaticMeshes/ConcaveShape.h"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Assertion.h"
#include "engine/math/SpatialElem.h"

namespace {

// How far outside a pocket's corner a route aims to leave or enter it.
constexpr float EXIT_AIM_DISTANCE = 10.0f;

} // namespace

// Copying the start points is enough, because each edge ends where the next one starts. A polygon
// with fewer than three edges leaves the shape without edges, and its route and containment
// queries then answer false.
ConcaveShape::ConcaveShape(const CPolygonShape& polygon)
{
    const std::vector<TOutlineEdge>& source = polygon.getEdges();
    if (!checkAssertion(source.size() >= 3, "ConcaveShape", "polygon->edges.size() >= 3"))
        return;
    edges.reserve(source.size());
    for (const TOutlineEdge& edge : source)
        addVertex(edge.start);
    close(true, true);
    setBotLimiter(polygon.isBotLimiter());
    // Hooks, damage and look-ups by name need what the polygon was.
    name = polygon.getName();
    damages = polygon.isDamaging();
}

float ConcaveShape::rebuild()
{
    const float total = CPolygonShape::rebuild();
    if (edges.size() < 3)
        return total;
    buildHull();
    // `assignExits` writes only to pocket edges and `flagCorners` only adds bits, so marks from an
    // earlier rebuild have to be wiped here first.
    for (TOutlineEdge& edge : edges) {
        edge.exitId = -1;
        edge.cornerFlags = 0;
    }
    assignExits();
    flagCorners();
    return total;
}

// Grows the hull from the triangle of the first three vertices by offering it the remaining ones
// in outline order.
void ConcaveShape::buildHull()
{
    CPolygonShape convex;
    for (size_t i = 0; i < 3; ++i)
        convex.addVertex(edges[i].start);
    convex.close(true, true);
    for (size_t i = 3; i < edges.size(); ++i)
        insertIntoConvex(convex, edges[i].start);
    // `insertIntoConvex` edits the edge list directly, so the finished ring is entered again
    // through `addVertex` and `close` instead of being copied.
    hull = CPolygonShape();
    for (const TOutlineEdge& edge : convex.edges)
        hull.addVertex(edge.start);
    hull.close(true, true);
}

// Adds `q` to a convex ring. The edges that `q` is outside of form a run; the first of them is
// bent to end at `q`, a new edge leads on from `q`, and the rest of the run is merged into that
// new edge.
void ConcaveShape::insertIntoConvex(CPolygonShape& convex, const TPoint& q)
{
    std::vector<TOutlineEdge>& ring = convex.edges;
    const size_t count = ring.size();
    size_t outside = count;
    for (size_t i = 0; i < count; ++i) {
        // The start of the run is an edge with `q` outside while the edge before it has not. For
        // edge 0 the one before is the last edge of the ring.
        if (ring[i].isOutside(q) && !ring[(i + count - 1) % count].isOutside(q)) {
            outside = i;
            break;
        }
    }
    // No run begins anywhere, so `q` adds nothing to the ring.
    if (outside == count)
        return;
    const TPoint keptEnd = ring[outside].end;
    ring[outside].setSegment(ring[outside].start, q);
    TOutlineEdge added;
    added.setSegment(q, keptEnd);
    const size_t addedIndex = outside + 1;
    ring.insert(ring.begin() + long(addedIndex), added);

    // Absorb the edges whose ends the new edge leaves outside.
    const size_t size = ring.size();
    size_t next = (addedIndex + 1) % size;
    size_t absorbed = 0;
    // The limit on `absorbed` spares at least the two edges that meet at `q`.
    while (absorbed + 2 < size && dotXZ(ring[next].end - q, ring[addedIndex].normal) < 0.0f) {
        ring[addedIndex].setSegment(q, ring[next].end);
        next = (next + 1) % size;
        ++absorbed;
    }
    // Erase from the back so that the indices still to go stay valid; the
    // absorbed run may wrap past the end of the list.
    std::vector<size_t> absorbedIndices;
    // With 6 edges, the new one at index 4 and 2 absorbed, the indices are 5 and 0. Sorted
    // downwards, 5 goes first and 0 is still right afterwards.
    for (size_t j = 0; j < absorbed; ++j)
        absorbedIndices.push_back((addedIndex + 1 + j) % size);
    std::sort(absorbedIndices.rbegin(), absorbedIndices.rend());
    for (size_t index : absorbedIndices)
        ring.erase(ring.begin() + long(index));
}

// Numbers the exits from 0 in hull order; `convex_hull_exits` leads from an exit number back to
// its hull edge. Take the outline (0,0), (4,0), (2,2), (4,4), (0,4): the hull edge between (4,0)
// and (4,4) has no outline edge of its own, so it becomes exit 0, and the two outline edges that
// meet at (2,2) carry that number.
void ConcaveShape::assignExits()
{
    convex_hull_exits.clear();
    int32_t exit = 0;
    const size_t count = edges.size();
    for (size_t i = 0; i < hull.edges.size(); ++i) {
        TOutlineEdge& exitEdge = hull.edges[i];
        if (hasEdge(exitEdge))
            continue;
        exitEdge.exitId = exit;
        convex_hull_exits.push_back(int32_t(i));
        size_t first = 0;
        for (size_t j = 0; j < count; ++j) {
            if (edges[j].start.squaredDistance(exitEdge.start) < SAME_POINT_SQUARED) {
                first = j;
                break;
            }
        }
        // Walks the outline from the exit's start corner to its end corner. The edge that starts
        // at the end corner is past the pocket and keeps its old mark. This relies on hull and
        // outline running the same way round.
        for (size_t step = 0, j = first; step < count; ++step, j = after(j)) {
            if (step > 0 && edges[j].start.squaredDistance(exitEdge.end) < SAME_POINT_SQUARED)
                break;
            edges[j].exitId = exit;
        }
        ++exit;
    }
}

// A flagged corner sets bit 1 on the edge that starts there and bit 2 on the edge that ends there,
// so forward walks test bit 1 and backward walks bit 2. Both mouth corners of a pocket are
// flagged, also where two pockets share one; a corner within a pocket is flagged when the outline
// turns there with a negative `crossY`.
void ConcaveShape::flagCorners()
{
    for (size_t i = 0; i < edges.size(); ++i) {
        TOutlineEdge& current = edges[i];
        TOutlineEdge& previous = edges[before(i)];
        const bool leavesPocket = current.exitId == -1 && previous.exitId != -1;
        const bool entersPocket = current.exitId != -1 && current.exitId != previous.exitId;
        const bool convexInPocket = current.exitId != -1 && current.exitId == previous.exitId &&
                                    crossY(previous.direction, current.direction) < 0.0f;
        if (leavesPocket || entersPocket || convexInPocket) {
            current.cornerFlags |= 1;
            previous.cornerFlags |= 2;
        }
    }
}

// Counts the edges met by a ray from the point towards larger x; an odd count means inside. In the
// square from (0,0) to (4,4), the point (1,1) meets the side at x = 4 but not the one at x = 0,
// which makes 1 crossing.
bool ConcaveShape::containsPoint(const TPoint& point, float) const
{
    int crossings = 0;
    for (const TOutlineEdge& edge : edges) {
        // An edge parallel to the ray would divide by zero below.
        if (edge.direction.z == 0.0f)
            continue;
        if (point.z < std::fmin(edge.start.z, edge.end.z) || point.z > std::fmax(edge.start.z, edge.end.z))
            continue;
        const float t = (point.z - edge.start.z) / edge.direction.z;
        // The start of an edge counts and its end does not, so a corner shared by two edges is not
        // counted twice.
        if (t >= 0.0f && t < edge.length && edge.start.x + t * edge.direction.x > point.x)
            ++crossings;
    }
    return crossings % 2 == 1;
}

bool ConcaveShape::pushOut(CSpatialElem& element)
{
    if (botLimiter)
        return false;
    const float radius = element.get_radius();
    bool moved = false;
    for (const TOutlineEdge& edge : edges) {
        moved = slideOutOfBand(edge, element, radius) || moved;
        // Read again for each edge, because the slide or an earlier edge may just have moved the
        // element.
        const TPoint current = element.get_position();
        const float d1 = dotXZ(current - edge.start, edge.normal);
        const float along = dotXZ(current - edge.start, edge.direction);
        // What remains is the zone just before the start of an edge whose start corner is flagged,
        // no farther than the radius.
        if (std::fabs(d1) > radius || !(edge.cornerFlags & 1) || along < -radius || along >= 0.0f)
            continue;
        if (d1 >= 0.0f) {
            element.setClippedPosition(edge.start + edge.normal * d1 + edge.direction * along);
        } else {
            // Pushes straight away from the corner to slightly more than the radius. With radius 2
            // and the corner at the origin, an element off in direction (-0.6, -0.8) lands at
            // (-1.26, -1.68), which is 2.1 away.
            TPoint away(current.x - edge.start.x, 0.0f, current.z - edge.start.z);
            away.normalize();
            element.setClippedPosition(edge.start + away * (radius + 0.1f));
        }
        moved = true;
    }
    return moved;
}

// Tests the four sides only, so a rectangle lying within the outline without touching an edge
// gives false.
bool ConcaveShape::overlapsRect(float x0, float z0, float x1, float z1) const
{
    return crossesSegment(TPoint(x0, 0.0f, z0), TPoint(x1, 0.0f, z0)) ||
           crossesSegment(TPoint(x1, 0.0f, z0), TPoint(x1, 0.0f, z1)) ||
           crossesSegment(TPoint(x1, 0.0f, z1), TPoint(x0, 0.0f, z1)) ||
           crossesSegment(TPoint(x0, 0.0f, z1), TPoint(x0, 0.0f, z0));
}

bool ConcaveShape::crossesSegment(const TPoint& a, const TPoint& b) const
{
    // An end within the hull may still stand in a pocket, so the outline's own edges decide. With
    // both ends outside, the hull's answer is taken and no outline edge is tested.
    if (hull.containsPoint(a, 0.0f) || hull.containsPoint(b, 0.0f)) {
        float s = 0.0f;
        float t = 0.0f;
        for (const TOutlineEdge& edge : edges) {
            if (edge.intersectSegment(a, b, s, t))
                return true;
        }
        return false;
    }
    TCollisionHit hit;
    return hull.findRoute(a, b, hit);
}

bool ConcaveShape::findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const
{
    return findExitRoute(from, to, hit, true);
}

// The comparison is strict: a point exactly on the edge's line does not count.
bool ConcaveShape::faces(size_t index, const TPoint& p) const
{
    return dotXZ(p - edges[index].start, edges[index].normal) > 0.0f;
}

TPoint ConcaveShape::cornerDirection(size_t a, size_t b) const
{
    return TOutlineEdge::cornerDirection(edges[a], edges[b]);
}

// Returns true in every case, so callers can end with it. The edge is one past the corner in
// walking direction, which makes the corner its start when going forward and its end when going
// backward.
bool ConcaveShape::fallBack(size_t index, bool forward, TCollisionHit& hit) const
{
    if (forward) {
        hit.steeringPoint = edges[index].start;
        hit.normal = cornerDirection(index, before(index));
    } else {
        hit.steeringPoint = edges[index].end;
        hit.normal = cornerDirection(index, after(index));
    }
    return true;
}

bool ConcaveShape::findExitRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, bool allowRefine) const
{
    if (edges.size() < 3)
        return false;
    const bool fromIn = hull.containsPoint(from, 0.0f);
    const bool toIn = hull.containsPoint(to, 0.0f);
    if (!fromIn && !toIn)
        return hull.findRoute(from, to, hit);

    // Finds the first and last crossing along the move. `t` orders them along the move, while `s`
    // is the distance from the start of the crossed edge.
    int count = 0;
    size_t nearest = 0;
    size_t farthest = 0;
    float nearestS = 0.0f;
    float farthestS = 0.0f;
    float nearestT = 0.0f;
    float farthestT = 0.0f;
    for (size_t i = 0; i < edges.size(); ++i) {
        float s = 0.0f;
        float t = 0.0f;
        if (!edges[i].intersectSegment(from, to, s, t))
            continue;
        if (count == 0 || t < nearestT) {
            nearest = i;
            nearestS = s;
            nearestT = t;
        }
        if (count == 0 || t > farthestT) {
            farthest = i;
            farthestS = s;
            farthestT = t;
        }
        ++count;
    }
    // Within the hull but touching no edge, the way is clear.
    if (count == 0)
        return false;
    hit.point = edges[nearest].start + edges[nearest].direction * nearestS;
    // An odd count means that one end lies inside the outline, so there is no way round to offer.
    // The steering is cleared, but `hit.point` still tells where the outline is first met.
    if (count % 2 == 1) {
        hit.steeringPoint = TPoint();
        hit.normal = TPoint();
        return false;
    }

    // The shorter way round the outline from where the move enters to where
    // it leaves; a tie goes to the earlier candidate, and zero backward.
    const float entered = edges[nearest].distanceFromStart + nearestS;
    const float left = edges[farthest].distanceFromStart + farthestS;
    // The outline is a loop, so the way may also run across its starting point. With a total
    // length of 100, entering at 90 and leaving at 10, the candidates are -80, 20 and -180; 20
    // wins and the route goes forward.
    const float candidates[3] = {left - entered, left - entered + totalLength, left - entered - totalLength};
    float way = candidates[0];
    for (float candidate : candidates) {
        if (std::fabs(candidate) < std::fabs(way))
            way = candidate;
    }
    const bool forward = way > 0.0f;

    // The pocket methods answer false when the edge they start from belongs to no pocket; the
    // hull's route is then used instead.
    if (fromIn && !toIn)
        return leavePocket(nearest, forward, from, hit, allowRefine) || hull.findRoute(from, to, hit);
    if (!fromIn && toIn)
        return enterPocket(nearest, farthest, forward, from, hit) || hull.findRoute(from, to, hit);
    return crossPocket(nearest, forward, from, hit);
}

// Looks along the outline, from the edge the move runs into, for a flagged corner before or at the
// pocket's mouth. If there is one, the query is repeated towards a point outside the mouth, which
// may reveal a nearer corner to pass first.
bool ConcaveShape::leavePocket(size_t entered, bool forward, const TPoint& from, TCollisionHit& hit,
                               bool allowRefine) const
{
    const int32_t exit = edges[entered].exitId;
    if (exit == -1)
        return false;
    const size_t count = edges.size();
    // The first edge past the pocket, its corner and the way out there.
    size_t past = entered;
    for (size_t step = 0; step < count; ++step) {
        past = forward ? after(past) : before(past);
        if (edges[past].exitId != exit)
            break;
    }
    const TPoint corner = forward ? edges[past].start : edges[past].end;
    const TPoint outwards = forward ? cornerDirection(past, before(past)) : cornerDirection(past, after(past));

    // A flagged corner on the way that `from` can see.
    const int bit = forward ? 1 : 2;
    size_t found = count;
    for (size_t step = 0, i = entered; step < count; ++step) {
        i = forward ? after(i) : before(i);
        if ((edges[i].cornerFlags & bit) && faces(i, from)) {
            found = i;
            break;
        }
        // Tested after the corner check, so that the mouth corner itself is still considered.
        if (i == past)
            break;
    }
    if (found == count)
        return fallBack(past, forward, hit);
    // This is the nested query: it takes the corner found, which ends the recursion after one
    // level.
    if (!allowRefine)
        return fallBack(found, forward, hit);
    TCollisionHit inner;
    // False here means that no detour is needed or none was found, and the mouth corner is then
    // steered to directly.
    if (findExitRoute(from, corner + outwards * EXIT_AIM_DISTANCE, inner, false)) {
        hit = inner;
    } else {
        hit.steeringPoint = corner;
        hit.normal = outwards;
    }
    return true;
}

// The pocket is the one behind the last edge crossed, as the target lies beyond that edge. How the
// route begins depends on whether `from` stands in front of the pocket's exit.
bool ConcaveShape::enterPocket(size_t entered, size_t left, bool forward, const TPoint& from, TCollisionHit& hit) const
{
    const int32_t exit = edges[left].exitId;
    if (exit == -1)
        return false;
    const size_t count = edges.size();
    const TOutlineEdge& exitEdge = hull.edges[size_t(convex_hull_exits[size_t(exit)])];
    const float along = dotXZ(from - exitEdge.start, exitEdge.direction);
    // In front means outside the exit edge and between its two ends: with an exit 4 long, 1.5
    // along it qualifies and 5 does not.
    if (exitEdge.isOutside(from) && along >= 0.0f && along < exitEdge.length) {
        // Standing in front of the exit: steer along the pocket's wall.
        for (size_t step = 0, i = entered; step < count; ++step) {
            i = forward ? after(i) : before(i);
            if (faces(i, from))
                return fallBack(i, forward, hit);
        }
        return fallBack(entered, forward, hit);
    }
    // The pocket's corner on the side the route goes round.
    size_t past = left;
    // Walks against the route's direction, from the last crossing back out of the pocket, and so
    // arrives at the mouth corner that the route reaches first.
    for (size_t step = 0; step < count; ++step) {
        past = forward ? before(past) : after(past);
        if (edges[past].exitId != exit)
            break;
    }
    const TPoint corner = forward ? edges[past].end : edges[past].start;
    const TPoint outwards = forward ? cornerDirection(past, after(past)) : cornerDirection(past, before(past));
    // The hull may itself stand between `from` and the mouth, in which case its corner comes
    // first. Aiming outside the corner keeps the target off the hull's own edge.
    if (hull.findRoute(from, corner + outwards * EXIT_AIM_DISTANCE, hit))
        return true;
    hit.steeringPoint = corner;
    hit.normal = outwards;
    return true;
}

// Serves moves with both ends in the hull, within one pocket or between two, so exit numbers are
// not looked at. The walk goes once round the outline and falls back on the edge first hit if no
// flagged corner qualifies.
bool ConcaveShape::crossPocket(size_t entered, bool forward, const TPoint& from, TCollisionHit& hit) const
{
    const int bit = forward ? 1 : 2;
    for (size_t i = forward ? after(entered) : before(entered); i != entered; i = forward ? after(i) : before(i)) {
        if ((edges[i].cornerFlags & bit) && faces(i, from))
            return fallBack(i, forward, hit);
    }
    return fallBack(entered, forward, hit);
}
