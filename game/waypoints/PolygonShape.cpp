/*
 * Stops elements at polygon outlines, carries them on walkable ones and finds ways round them,
 * from signed distances to each edge's line. `addVertex` and one final `close` build the ring; the
 * later tests rely on its normals pointing inwards, so that a positive distance means inside.
 * `collide` picks a handler by the blocking flag and by the element's support, which the handlers
 * for walkable tops also change. Outlines joined by `linkEdges` pass an element across a shared
 * edge, one hop at most.
 */
#include "game/waypoints/PolygonShape.h"

#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/math/Random.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/DebugDraw.h"

namespace {

// A vertex this close to the first one closes the ring; shared edges of two
// outlines match within the same distance.
constexpr float CLOSING_DISTANCE = 0.001f;
// A walkable top less than this above an element's feet is stepped onto.
constexpr float STEP_HEIGHT = 0.5f;
// Turns this slight count as straight, so collinear vertices keep an outline convex.
constexpr float CONVEX_EPSILON = 0.0001f;
// Steps out of an outline end here, so a degenerate outline cannot hold its caller.
constexpr int FREE_POSITION_STEPS = 1000;

} // namespace

// The normal is the unit direction turned a quarter: from (0, 0) to (10, 0) in x and z it is (0,
// 1), so a ring going on to (10, 10) has it pointing inwards.
void TOutlineEdge::setSegment(const TPoint& a, const TPoint& b)
{
    start = a;
    end = b;
    direction = TPoint(b.x - a.x, 0.0f, b.z - a.z);
    direction.normalize();
    normal = TPoint(-direction.z, 0.0f, direction.x);
    length = a.distance(b);
}

TPoint TOutlineEdge::cornerDirection(const TOutlineEdge& a, const TOutlineEdge& b)
{
    TPoint direction = (a.normal + b.normal) * -1.0f;
    direction.normalize();
    return direction;
}

bool TOutlineEdge::isOutside(const TPoint& p) const
{
    return dotXZ(p - start, normal) < 0.0f;
}

bool TOutlineEdge::intersectSegment(const TPoint& a, const TPoint& b, float& s, float& t) const
{
    if (std::fmax(a.x, b.x) < std::fmin(start.x, end.x) || std::fmin(a.x, b.x) > std::fmax(start.x, end.x))
        return false;
    if (std::fmax(a.z, b.z) < std::fmin(start.z, end.z) || std::fmin(a.z, b.z) > std::fmax(start.z, end.z))
        return false;
    const float da = dotXZ(a - start, normal);
    const float db = dotXZ(b - start, normal);
    // Ends on one side mean no crossing, and past this test da - db cannot be zero. For a segment
    // (3, -2) to (5, 2) and an edge (0, 0) to (10, 0), da = -2 and db = 2 give t = 0.5 and s = 4.
    if ((da < 0.0f) == (db < 0.0f))
        return false;
    t = da / (da - db);
    const float sa = dotXZ(a - start, direction);
    const float sb = dotXZ(b - start, direction);
    s = sa + t * (sb - sa);
    // A crossing exactly at the end is left to the edge that starts there, so a shared vertex does
    // not count twice.
    return s >= 0.0f && s < length;
}

float CPolygonShape::rebuild()
{
    TPoint sum;
    float total = 0.0f;
    for (TOutlineEdge& edge : edges) {
        sum = sum + edge.start;
        edge.distanceFromStart = total;
        total += edge.length;
    }
    if (!edges.empty())
        centre = sum / float(edges.size());
    totalLength = total;
    return total;
}

// The newest edge has just a start until the next vertex arrives: after A, B, C the third edge is
// open, and a fourth call with A completes it instead of starting another.
void CPolygonShape::addVertex(const TPoint& p)
{
    if (!edges.empty()) {
        TOutlineEdge& last = edges.back();
        last.setSegment(last.start, p);
        last.distanceFromStart = totalLength;
        totalLength += last.length;
        if (p.distance(edges.front().start) <= CLOSING_DISTANCE)
            return;
    }
    TOutlineEdge edge;
    edge.start = p;
    edge.distanceFromStart = totalLength;
    edges.push_back(edge);
    worldBox.addPoint(p);
}

void CPolygonShape::close(bool blockingFlag, bool fixWinding)
{
    blocking = blockingFlag;
    if (edges.empty())
        return;
    const TPoint first = edges.front().start;
    addVertex(first);
    // Blocking outlines get a level plane at their first vertex; walkable ones take their slope
    // from the first three, multiplied in the order that gives an upward normal for an inward
    // winding.
    if (blocking || edges.size() < 2) {
        planeNormal = TPoint(0.0f, 1.0f, 0.0f);
    } else {
        const TPoint e1 = edges[0].end - first;
        const TPoint e2 = edges[1].end - first;
        planeNormal = e2.cross(e1);
        planeNormal.normalize();
    }
    planeDistance = planeNormal * first;
    rebuild();
    if (fixWinding && !hasInwardWinding())
        reverse();
}

// At a vertex of smallest z the ring turns round its inside, so this one corner tells the winding
// even of a concave outline. For (0, 0), (10, 0), (10, 10), (0, 10) it is (10, 0), where the
// product is -1: inward.
bool CPolygonShape::hasInwardWinding() const
{
    if (edges.size() < 2)
        return true;
    size_t lowest = 0;
    for (size_t i = 1; i < edges.size(); ++i) {
        if (edges[i].start.z <= edges[lowest].start.z)
            lowest = i;
    }
    return crossY(previousEdge(lowest).direction, edges[lowest].direction) < 0.0f;
}

TPoint CPolygonShape::randomPoint() const
{
    TPoint sum;
    float total = 0.0f;
    for (const TOutlineEdge& edge : edges) {
        float weight = float(randomNumber()) / float(RANDOM_MAX);
        // A zero weight everywhere would leave nothing to divide by.
        if (weight == 0.0f)
            weight = 0.001f;
        sum = sum + edge.start * weight;
        total += weight;
    }
    return total > 0.0f ? sum / total : sum;
}

// Needs a closed outline, as it reads the ends from the last edge back: A, B, C becomes A, C, B.
// The new edges have no neighbours, corner flags or exit ids, so link outlines after this.
void CPolygonShape::reverse()
{
    const std::vector<TOutlineEdge> old = edges;
    worldBox.reset();
    edges.clear();
    totalLength = 0.0f;
    for (auto edge = old.rbegin(); edge != old.rend(); ++edge)
        addVertex(edge->end);
    // Closed without the winding check, or `close` and `reverse` could call each other on and on.
    close(blocking, false);
}

void CPolygonShape::clearOutline()
{
    edges.clear();
    worldBox.reset();
    totalLength = 0.0f;
}

void CPolygonShape::raiseEdges(float height)
{
    for (TOutlineEdge& edge : edges) {
        edge.start.y += height;
        edge.end.y += height;
    }
}

bool CPolygonShape::hasEdge(const TOutlineEdge& other) const
{
    for (const TOutlineEdge& edge : edges) {
        const bool same = edge.start.squaredDistance(other.start) < SAME_POINT_SQUARED &&
                          edge.end.squaredDistance(other.end) < SAME_POINT_SQUARED;
        const bool reversed = edge.start.squaredDistance(other.end) < SAME_POINT_SQUARED &&
                              edge.end.squaredDistance(other.start) < SAME_POINT_SQUARED;
        if (same || reversed)
            return true;
    }
    return false;
}

// The product is the sine of the turn, positive where the outline bends away from its inside; this
// holds for an inward winding.
bool CPolygonShape::isConvex() const
{
    if (edges.size() < 3)
        return false;
    for (size_t i = 0; i < edges.size(); ++i) {
        if (crossY(edges[i].direction, nextEdge(i).direction) > CONVEX_EPSILON)
            return false;
    }
    return true;
}

// Matching relies on both outlines being wound alike. The pointers own nothing: linked polygons
// must stay in place while either is used.
void CPolygonShape::linkEdges(CPolygonShape& other)
{
    for (TOutlineEdge& mine : edges) {
        for (TOutlineEdge& theirs : other.edges) {
            if (mine.end.distance(theirs.start) <= CLOSING_DISTANCE &&
                mine.start.distance(theirs.end) <= CLOSING_DISTANCE) {
                mine.neighbour = &other;
                theirs.neighbour = this;
            }
        }
    }
}

// Clearing the flag leaves blocking as it is. `close` overwrites blocking, so call this after it.
void CPolygonShape::setBotLimiter(bool flag)
{
    botLimiter = flag;
    if (flag)
        blocking = true;
}

bool CPolygonShape::overlapsCircle(const TPoint& p, float radius) const
{
    if (radius < 0.0f) {
        for (const TOutlineEdge& edge : edges)
            if (dotXZ(p - edge.start, edge.normal) < -radius)
                return false;
        return !edges.empty();
    }
    if (containsPoint(p, 0.0f))
        return true;
    for (const TOutlineEdge& edge : edges) {
        const TPoint offset = p - edge.start;
        const float along = dotXZ(offset, edge.direction);
        if (along < -radius || along > radius + edge.length)
            continue;
        if (along <= 0.0f) {
            if (dotXZ(offset, offset) < radius * radius)
                return true;
        } else if (std::fabs(dotXZ(offset, edge.normal)) < radius) {
            return true;
        }
    }
    return false;
}

// The radius has no effect here, and a point on an edge's line counts as inside.
bool CPolygonShape::containsPoint(const TPoint& point, float) const
{
    if (edges.empty())
        return false;
    for (const TOutlineEdge& edge : edges) {
        if (dotXZ(point - edge.start, edge.normal) < 0.0f)
            return false;
    }
    return true;
}

// An element that began its step within the band is not moved. With radius 1, d0 = -3 and d1 =
// -0.5 the shift is 1.99, which ends at -1.01.
bool CPolygonShape::slideOutOfBand(const TOutlineEdge& edge, CSpatialElem& element, float radius)
{
    const TPoint& previous = element.getPreviousPosition();
    const TPoint current = element.get_position();
    const float d0 = dotXZ(previous - edge.start, edge.normal);
    const float d1 = dotXZ(current - edge.start, edge.normal);
    const float along = dotXZ(current - edge.start, edge.direction);
    if (!(d0 < -radius && d1 >= -radius && along >= -radius && along <= radius + edge.length))
        return false;
    const TPoint slid = previous + edge.direction * dotXZ(current - previous, edge.direction);
    element.setClippedPosition(slid + edge.normal * (-d0 - radius - 0.01f));
    return true;
}

bool CPolygonShape::pushOut(CSpatialElem& element)
{
    return pushOutEdges(element, true);
}

// A neighbour is asked with `recurse` off, since its link leads back here. The call stands before
// `|| moved` so that one hit does not skip the later edges.
bool CPolygonShape::pushOutEdges(CSpatialElem& element, bool recurse)
{
    if (botLimiter)
        return false;
    const float radius = element.get_radius();
    bool moved = false;
    for (const TOutlineEdge& edge : edges) {
        if (!edge.neighbour)
            moved = slideOutOfBand(edge, element, radius) || moved;
        else if (recurse)
            moved = edge.neighbour->pushOutEdges(element, false) || moved;
    }
    return moved;
}

// The band lies inside the edge here: with radius 1, dp = 3 and dc = 0.4 end at 1.01. Positions
// are read anew for each edge, as a neighbour may have moved the element.
bool CPolygonShape::keepInside(CSpatialElem& element, bool recurse)
{
    const float radius = element.get_radius();
    bool moved = false;
    for (const TOutlineEdge& edge : edges) {
        const TPoint& previous = element.getPreviousPosition();
        const TPoint current = element.get_position();
        const float dp = dotXZ(previous - edge.start, edge.normal);
        const float dc = dotXZ(current - edge.start, edge.normal);
        const float sp = dotXZ(previous - edge.start, edge.direction);
        const float sc = dotXZ(current - edge.start, edge.direction);
        // A step beside the edge, not across it, is left alone.
        const bool beside = (sp > edge.length + 0.1f && sc > edge.length + 0.1f) || (sp < -0.1f && sc < -0.1f);
        if (beside)
            continue;
        if (!edge.neighbour) {
            if (dp > radius && dc < radius) {
                const TPoint slid = previous + edge.direction * dotXZ(current - previous, edge.direction);
                element.setClippedPosition(slid - edge.normal * (dp - radius - 0.01f));
                return true;
            }
        } else if (recurse && dp > 0.0f && dc < 0.0f) {
            moved = edge.neighbour->keepInside(element, false) || moved;
        }
    }
    return moved;
}

bool CPolygonShape::collide(CSpatialElem& element)
{
    if (botLimiter)
        return false;
    if (blocking) {
        if (!overlapsCircle(element.get_position(), element.get_radius()))
            return false;
        pushOut(element);
        return true;
    }
    CCollisionShape* support = element.getSupport();
    if (!support)
        return collideFromGround(element);
    if (support == this)
        return collideOnTop(element);
    return collideFromOther(element, *support);
}

// An element above the top gives a negative difference and is let on too; support waits until its
// centre, not just its rim, is over the top.
bool CPolygonShape::collideFromGround(CSpatialElem& element)
{
    const TPoint& p = element.get_position();
    if (!overlapsCircle(p, element.get_radius()))
        return false;
    if (getHeightAt(p) - p.y < STEP_HEIGHT) {
        if (containsPoint(p, 0.0f))
            element.setSupport(this);
        return false;
    }
    pushOut(element);
    return true;
}

// Once the circle reaches past the rim, the drop decides: a top at 3.0 holds the element over
// ground at 2.0 and lets it go over ground at 2.7.
bool CPolygonShape::collideOnTop(CSpatialElem& element)
{
    const TPoint& p = element.get_position();
    if (overlapsCircle(p, -element.get_radius()))
        return false;
    const CEngine* engine = CEngine::instance();
    const float terrain = engine ? engine->getTerrainHeight(p) : 0.0f;
    if (getHeightAt(p) - terrain >= STEP_HEIGHT) {
        const bool kept = keepInside(element, true);
        if (!kept && !containsPoint(element.get_position(), 0.0f))
            element.setSupport(nullptr);
        return kept;
    }
    // A top about as low as the ground around it is simply walked off.
    if (!containsPoint(p, 0.0f))
        element.setSupport(nullptr);
    return false;
}

// When the heights differ, the top the element stands on holds it back, not this one; a support of
// another kind gives null from the cast and no collision.
bool CPolygonShape::collideFromOther(CSpatialElem& element, CCollisionShape& support)
{
    const TPoint& p = element.get_position();
    if (!overlapsCircle(p, element.get_radius()))
        return false;
    if (std::fabs(getHeightAt(p) - support.getHeightAt(p)) < STEP_HEIGHT) {
        if (containsPoint(p, 0.0f))
            element.setSupport(this);
        return false;
    }
    auto* top = dynamic_cast<CPolygonShape*>(&support);
    return top && top->keepInside(element, true);
}

// Finds the edge where the move enters; a move that starts inside has none. From (4, -5) to (4, 5)
// against a square (0, 0) to (10, 10), startSide 40 and endSide -60 put the hit at 0.4 of the
// edge, (4, 0). The centre lies towards larger x, so the steering point is the corner (0, 0).
bool CPolygonShape::findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const
{
    const TPoint side(-(to.z - from.z), 0.0f, to.x - from.x);
    for (size_t i = 0; i < edges.size(); ++i) {
        const TOutlineEdge& edge = edges[i];
        const float startSide = dotXZ(edge.start - from, side);
        const float endSide = dotXZ(edge.end - from, side);
        if (!(startSide >= 0.0f && endSide < 0.0f))
            continue;
        if (!(dotXZ(from - edge.start, edge.normal) < 0.0f && dotXZ(to - edge.start, edge.normal) >= 0.0f))
            continue;
        hit.point = edge.start + (edge.end - edge.start) * (startSide / (startSide - endSide));
        // Walk towards the side of the move that the outline's centre is not
        // on, to the last edge that `from` still sees.
        const bool backwards = dotXZ(centre - from, side) < 0.0f;
        const size_t count = edges.size();
        size_t current = i;
        for (size_t step = 0; step < count; ++step) {
            const size_t neighbour = backwards ? (current + count - 1) % count : (current + 1) % count;
            const TOutlineEdge& next = edges[neighbour];
            if (dotXZ(from - next.start, next.normal) > 0.0f)
                break;
            current = neighbour;
        }
        const size_t neighbour = backwards ? (current + count - 1) % count : (current + 1) % count;
        hit.steeringPoint = backwards ? edges[current].start : edges[current].end;
        hit.normal = TOutlineEdge::cornerDirection(edges[current], edges[neighbour]);
        return true;
    }
    return false;
}

bool CPolygonShape::clipSegment(CSpatialElem&)
{
    return false;
}

// Solves the plane for y: a normal along (0, 2, -1) through the origin gives 2 at z = 4. A nearly
// vertical plane has no usable height, so the centre's is taken.
float CPolygonShape::getHeightAt(const TPoint& point) const
{
    if (botLimiter)
        return 0.0f;
    if (std::fabs(planeNormal.y) < 1e-6f)
        return centre.y;
    return (planeDistance - planeNormal.x * point.x - planeNormal.z * point.z) / planeNormal.y;
}

void CPolygonShape::renderDebug(TRenderContext& context)
{
    if (botLimiter) {
        for (const TOutlineEdge& edge : edges)
            drawLine3D(edge.start, edge.end, 0xFF00FFFF, 0.0f);
    } else if (blocking) {
        for (size_t i = 0; i < edges.size(); ++i) {
            const TOutlineEdge& edge = edges[i];
            drawLine3D(edge.start, edge.end, 0xFFFF0000, 0.05f);
            drawLine3D(edge.start, edge.end, 0xFFFF0000, 0.0f);
            const D3DCOLOR colour = (edge.cornerFlags & 1) ? 0xFF7F7FFF : 0xFF7F7F7F;
            drawText3Df(edge.start, context, colour, "%d", int(i));
        }
    } else {
        for (const TOutlineEdge& edge : edges)
            drawLine3D(edge.start, edge.end, 0xFFFF00FF, 0.0f);
    }
}

// True means that the point is free and `out` is untouched; false means that `out` holds the
// result of the search.
bool CPolygonShape::findFreePosition(const CSpatialElem*, const TPoint& point, float radius, TPoint& out) const
{
    if (!overlapsCircle(point, radius))
        return true;
    // Far out on the ray from the centre through the point, so the route back enters where that
    // ray leaves the outline. At the centre itself no edge is found and `away` stays along x.
    const TPoint target = point + (point - centre) * 100.0f;
    TCollisionHit hit;
    TPoint origin = point;
    TPoint away(1.0f, 0.0f, 0.0f);
    if (findRoute(target, centre, hit)) {
        origin = hit.point;
        away = target - hit.point;
    } else if (point.squaredDistanceXZ(centre) > 0.0f) {
        // Nothing met on the way in (a circle too wide for the pocket it
        // stands in): leave straight away from the centre.
        away = point - centre;
    }
    away.normalize();
    // A point circle still needs steps of some length to leave the outline.
    const float step = std::fmax(radius, 0.01f);
    // With radius 0.5 the tries lie 1.0, 1.5, 2.0 and so on from the origin; at the limit `out`
    // keeps the last one.
    for (int k = 2; k < FREE_POSITION_STEPS; ++k) {
        out = origin + away * (step * float(k));
        if (!overlapsCircle(out, radius))
            break;
    }
    return false;
}

std::ostream& operator<<(std::ostream& stream, const CPolygonShape& polygon)
{
    stream << "<waypoint_def>\n";
    for (const TOutlineEdge& edge : polygon.getEdges())
        stream << "  <waypoint position=\"" << edge.start.x << " 0.0 " << edge.start.z << "\"/>\n";
    return stream << "</waypoint_def>\n";
}
